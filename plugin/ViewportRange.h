#pragma once

#include <juce_core/juce_core.h>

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

    void addListener (Listener* listener)    { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    float minFreq = 20.0f;
    float maxFreq = 20000.0f;
    float minDB = -90.0f;
    float maxDB = 4.0f;

private:
    juce::ListenerList<Listener> listeners;
};
