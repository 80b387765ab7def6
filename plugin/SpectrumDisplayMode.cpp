/*
 * Keeps the band count on the table of offered resolutions and carries it, with the two layer
 * flags, to and from XML; listeners are told only once the fields hold their new values.
 */
#include "plugin/SpectrumDisplayMode.h"
#include "plugin/AnalyzerOptions.h"

namespace
{
    int snapToBandTable (int n) noexcept
    {
        const auto index = (size_t) AnalyzerOptions::bandResolutionIndexForCount (n);
        return AnalyzerOptions::bandResolutions[index].bandCount;
    }
}

void SpectrumDisplayMode::setBandCount (int n)
{
    // Comparing after the snap keeps a request that lands on the current count silent.
    const auto snapped = snapToBandTable (n);

    if (snapped == bandCount)
        return;

    bandCount = snapped;
    notify();
}

void SpectrumDisplayMode::notify()
{
    listeners.call ([] (Listener& l) { l.spectrumDisplayModeChanged(); });
}

std::unique_ptr<juce::XmlElement> SpectrumDisplayMode::toXml() const
{
    auto element = std::make_unique<juce::XmlElement> ("SpectrumMode");
    element->setAttribute ("bandCount", bandCount);
    element->setAttribute ("bandsVisible", bandsVisible);
    element->setAttribute ("fftVisible", fftVisible);
    return element;
}

void SpectrumDisplayMode::fromXml (const juce::XmlElement& element)
{
    if (! element.hasTagName ("SpectrumMode"))
        return;

    const auto storedCount = element.getIntAttribute ("bandCount", 31);

    if (element.hasAttribute ("bandsVisible"))
    {
        bandsVisible = element.getBoolAttribute ("bandsVisible", true);
        fftVisible = element.getBoolAttribute ("fftVisible", false);
    }
    else
    {
        // The raw count decides here, before the snap below can replace it: a stored 0 shows the
        // FFT alone, 31 the bands alone.
        bandsVisible = storedCount > 0;
        fftVisible = storedCount == 0;
    }

    bandCount = snapToBandTable (storedCount);
    notify();
}
