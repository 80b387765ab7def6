#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "plugin/SpectrumDisplayMode.h"
#include "plugin/ViewportRange.h"

/** A transparent overlay on the spectrum: faint vertical lines at musical pitches (every A and
    the D sharp half an octave below it) while the FFT trace is shown, and a dashed 0 dB line. */
class FrequencyGrid  : public juce::Component,
                       public ViewportRange::Listener,
                       public SpectrumDisplayMode::Listener
{
public:
    FrequencyGrid (ViewportRange& viewport, SpectrumDisplayMode& displayMode);
    ~FrequencyGrid() override;

    void paint (juce::Graphics&) override;
    void viewportRangeChanged() override        { repaint(); }
    void spectrumDisplayModeChanged() override  { repaint(); }

    static constexpr float gridFrequencies[] { 19.45f, 27.5f, 38.89f, 55.0f, 77.78f, 110.0f, 155.56f, 220.0f, 311.13f, 440.0f,
                                               622.25f, 880.0f, 1244.51f, 1760.0f, 2489.02f, 3520.0f, 4978.03f, 7040.0f,
                                               9956.06f, 14080.0f };

    /** The x of every pitch line inside the current view, for a view of the given width. */
    std::vector<int> linePositions (float width) const;

private:
    ViewportRange& viewport;
    SpectrumDisplayMode& displayMode;

    // The picture changes only with the size, the viewport and the FFT's visibility, so the
    // lines and the dashed 0 dB stroke are worked out then, not on each of 30 paints a second.
    struct CacheKey
    {
        int width = -1, height = -1;
        float minFreq = 0.0f, maxFreq = 0.0f, minDB = 0.0f, maxDB = 0.0f;
        bool fftVisible = false;

        bool operator== (const CacheKey&) const = default;
    };

    CacheKey cachedFor;
    std::vector<int> cachedLines;
    juce::Path cachedZeroLine;

    CacheKey currentKey() const;
    void rebuildCache();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FrequencyGrid)
};
