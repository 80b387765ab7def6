#pragma once

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

/** The visible frequency and level range of the display.

    The setters clamp rather than refuse: the frequency range stays within 20 Hz to 20 kHz and
    spans at least an octave, the level range stays within -118 to +12 dB and spans at least
    6 dB. Listeners hear of every change that moves an edge by more than 1e-6.
    Message thread only.
*/
class ViewportRange
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void viewportRangeChanged() = 0;
    };

    static constexpr float lowestFrequency = 20.0f;
    static constexpr float highestFrequency = 20000.0f;
    static constexpr float lowestDB = -118.0f;
    static constexpr float highestDB = 12.0f;
    static constexpr float minimumDBSpan = 6.0f;

    void setFrequencyRange (float lo, float hi);
    void setDBRange (float lo, float hi);

    std::unique_ptr<juce::XmlElement> toXml() const;
    void fromXml (const juce::XmlElement& element);

    /** The range laid over a rectangle: frequency to x on a log scale, level to y, and back.
        Every view on the display's axes maps its coordinates through one of these. */
    struct Mapping
    {
        float xOf (float freq) const noexcept          { return left + width * std::log (freq / minFreq) / logSpan; }
        /** How far along the range a frequency lies: 0 at its low edge, 1 at its high edge. */
        float proportionOf (float freq) const noexcept { return std::log (freq / minFreq) / logSpan; }
        // Back from a position, a rectangle narrower or lower than a pixel counts as one pixel.
        float frequencyAt (float x) const noexcept     { return minFreq * std::pow (maxFreq / minFreq, (x - left) / std::max (width, 1.0f)); }
        /** The same in double precision, for the edges of pixel columns that pick bins. */
        double frequencyAt (double x) const noexcept   { return (double) minFreq * std::pow ((double) maxFreq / (double) minFreq, (x - left) / std::max (width, 1.0f)); }
        float yOf (float level) const noexcept         { return top + height * (1.0f - (level - minDB) / (maxDB - minDB)); }
        /** `yOf` held inside the rectangle. */
        float clampedYOf (float level) const noexcept  { return juce::jlimit (top, top + height, yOf (level)); }
        float levelAt (float y) const noexcept         { return minDB + (1.0f - (y - top) / std::max (height, 1.0f)) * (maxDB - minDB); }

        float minFreq, maxFreq, minDB, maxDB;
        float left, top, width, height;
        float logSpan;   // ln (maxFreq / minFreq)
    };

    /** The mapping onto a rectangle of width x height whose corner is at (left, top). */
    Mapping mappingFor (float width, float height, float left = 0.0f, float top = 0.0f) const noexcept
    {
        return { minFreq, maxFreq, minDB, maxDB, left, top, width, height, std::log (maxFreq / minFreq) };
    }

    void addListener (Listener* listener)    { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    float minFreq = 20.0f;
    float maxFreq = 20000.0f;
    float minDB = -90.0f;
    float maxDB = 4.0f;

private:
    juce::ListenerList<Listener> listeners;
};
