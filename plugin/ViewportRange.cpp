/*
 * Holds the display's visible range. Both setters work out a clamped and widened pair in their
 * parameters, compare it with the stored edges, and only then store it and tell the listeners.
 * fromXml goes through the same setters, so a restored range obeys the same limits; writing the
 * public fields directly skips both the limits and the callback.
 */
#include "plugin/ViewportRange.h"

namespace
{
    bool nearlyEqual (float a, float b) noexcept { return std::abs (a - b) <= 1.0e-6f; }

    // Non-finite requests would poison every coordinate mapping downstream: they keep the
    // edge as it is.
    float finiteOr (float value, float fallback) noexcept { return std::isfinite (value) ? value : fallback; }
}

void ViewportRange::setFrequencyRange (float lo, float hi)
{
    hi = juce::jlimit (lowestFrequency, highestFrequency, finiteOr (hi, maxFreq));
    lo = juce::jlimit (lowestFrequency, highestFrequency, finiteOr (lo, minFreq));

    // At least an octave: 300 to 400 Hz becomes 300 to 600. Near the top there is no room above,
    // so lo drops instead: 15000 to 16000 becomes 10000 to 20000. Crossed edges end up here too:
    // 1000 to 500 gives 1000 to 2000.
    if (hi < 2.0f * lo)
    {
        if (2.0f * lo > highestFrequency)
        {
            lo = juce::jlimit (lowestFrequency, highestFrequency * 0.5f, lo);
            hi = highestFrequency;
        }
        else
        {
            hi = 2.0f * lo;
        }
    }

    if (nearlyEqual (minFreq, lo) && nearlyEqual (maxFreq, hi))
        return;

    minFreq = lo;
    maxFreq = hi;
    listeners.call ([] (Listener& l) { l.viewportRangeChanged(); });
}

void ViewportRange::setDBRange (float lo, float hi)
{
    lo = juce::jlimit (lowestDB, highestDB, finiteOr (lo, minDB));
    hi = juce::jlimit (lowestDB, highestDB, finiteOr (hi, maxDB));

    if (hi - lo < minimumDBSpan)
        hi = lo + minimumDBSpan;

    // The minimum span can push hi past the top; the range then slides down: 10 to 11 dB becomes
    // 10 to 16, then 6 to 12.
    if (hi > highestDB)
    {
        lo = juce::jlimit (lowestDB, highestDB - minimumDBSpan, lo);
        hi = highestDB;
    }

    if (nearlyEqual (minDB, lo) && nearlyEqual (maxDB, hi))
        return;

    minDB = lo;
    maxDB = hi;
    listeners.call ([] (Listener& l) { l.viewportRangeChanged(); });
}

std::unique_ptr<juce::XmlElement> ViewportRange::toXml() const
{
    auto element = std::make_unique<juce::XmlElement> ("Viewport");
    element->setAttribute ("minFreq", minFreq);
    element->setAttribute ("maxFreq", maxFreq);
    element->setAttribute ("minDB", minDB);
    element->setAttribute ("maxDB", maxDB);
    return element;
}

void ViewportRange::fromXml (const juce::XmlElement& element)
{
    if (! element.hasTagName ("Viewport"))
        return;

    // A saved value that is not a finite number takes its default.
    const auto read = [&element] (const char* name, float fallback)
    {
        const auto value = (float) element.getDoubleAttribute (name, fallback);
        return std::isfinite (value) ? value : fallback;
    };

    setFrequencyRange (read ("minFreq", 20.0f), read ("maxFreq", 20000.0f));
    setDBRange (read ("minDB", -90.0f), read ("maxDB", 4.0f));
}
