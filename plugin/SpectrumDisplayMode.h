#pragma once

#include <juce_core/juce_core.h>

/** Which layers the display draws, and with how many RTA bands.

    `bandCount` is always one of the band counts of AnalyzerOptions::bandResolutions.
    Writers of `bandsVisible` and `fftVisible` change a flag only when it differs and then call
    notify(). Message thread only.
*/
class SpectrumDisplayMode
{
public:
    struct Listener
    {
        virtual ~Listener() = default;
        virtual void spectrumDisplayModeChanged() = 0;
    };

    /** Snaps n to the band table (unknown counts become 31); notifies when the count changed. */
    void setBandCount (int n);
    void notify();

    std::unique_ptr<juce::XmlElement> toXml() const;

    /** Reads a "SpectrumMode" element and always notifies; any other element changes nothing.
        States without "bandsVisible" are of the older kind where a band count of 0 meant FFT only. */
    void fromXml (const juce::XmlElement& element);

    void addListener (Listener* listener)    { listeners.add (listener); }
    void removeListener (Listener* listener) { listeners.remove (listener); }

    int bandCount = 31;
    bool bandsVisible = true;
    bool fftVisible = false;

private:
    juce::ListenerList<Listener> listeners;
};
