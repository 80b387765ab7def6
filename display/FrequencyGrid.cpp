/*
 * Draws faint pitch lines and a dashed 0 dB line from geometry worked out ahead of painting. The
 * viewport and display mode listeners ask for a repaint, and paint() compares the stored key with
 * the current one, running rebuildCache() first when they differ.
 */
#include "display/FrequencyGrid.h"

FrequencyGrid::FrequencyGrid (ViewportRange& viewportToUse, SpectrumDisplayMode& displayModeToUse)
    : viewport (viewportToUse), displayMode (displayModeToUse)
{
    setAccessible (false);   // lines and labels; the display speaks for the view
    setInterceptsMouseClicks (false, false);
    viewport.addListener (this);
    displayMode.addListener (this);
}

FrequencyGrid::~FrequencyGrid()
{
    viewport.removeListener (this);
    displayMode.removeListener (this);
}

std::vector<int> FrequencyGrid::linePositions (float width) const
{
    std::vector<int> positions;

    // With only the bars shown, the bars carry the frequency structure.
    if (! displayMode.fftVisible)
        return positions;

    const auto axes = viewport.mappingFor (width, (float) getHeight());

    for (const auto f : gridFrequencies)
        if (f >= viewport.minFreq && f <= viewport.maxFreq)
            positions.push_back ((int) axes.xOf (f));

    return positions;
}

FrequencyGrid::CacheKey FrequencyGrid::currentKey() const
{
    return { getWidth(), getHeight(), viewport.minFreq, viewport.maxFreq, viewport.minDB, viewport.maxDB, displayMode.fftVisible };
}

void FrequencyGrid::rebuildCache()
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();

    cachedLines = linePositions (w);
    cachedZeroLine.clear();

    // Strictly inside the range: a view from -90 to 10 dB puts the line at (1 - 90/100) * h, a
    // tenth of the way down. Otherwise the path stays cleared and paint() skips it.
    if (viewport.minDB < 0.0f && viewport.maxDB > 0.0f)
    {
        const auto y = (1.0f - (0.0f - viewport.minDB) / (viewport.maxDB - viewport.minDB)) * h;

        juce::Path line;
        line.startNewSubPath (0.0f, y);
        line.lineTo (w, y);

        const float dashes[] { 4.0f, 4.0f };
        juce::PathStrokeType (0.25f).createDashedStroke (cachedZeroLine, line, dashes, 2);
    }

    // Stored once the geometry matches it. The default key has width -1, which paint() never
    // compares against because it returns early on an empty size, so the first real paint
    // rebuilds.
    cachedFor = currentKey();
}

void FrequencyGrid::paint (juce::Graphics& g)
{
    const auto h = (float) getHeight();

    if (getWidth() <= 0 || h <= 0.0f)
        return;

    if (! (cachedFor == currentKey()))
        rebuildCache();

    g.setColour (juce::Colour (0x042fe3f5));

    for (const auto x : cachedLines)
        g.fillRect ((float) x, 0.0f, 1.0f, h);

    if (! cachedZeroLine.isEmpty())
    {
        g.setColour (juce::Colour (0x772fe3f5));
        g.fillPath (cachedZeroLine);
    }
}
