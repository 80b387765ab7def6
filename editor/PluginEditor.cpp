#include "editor/PluginEditor.h"
#include "plugin/PluginProcessor.h"

namespace
{
    constexpr int panelHeight = 176;
}

QuillviewEditor::QuillviewEditor (QuillviewProcessor& p)
    : AudioProcessorEditor (p), processor (p), parameterPanel (p)
{
    addAndMakeVisible (parameterPanel);
    setResizable (true, true);
    setResizeLimits (600, 401, 1800, 1068);
    setSize (900, 568);
    startTimerHz (30);
}

QuillviewEditor::~QuillviewEditor() = default;

void QuillviewEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0e1111));
    g.setColour (juce::Colour (0xff2fe3f5));
    g.strokePath (trace, juce::PathStrokeType (1.5f));
}

void QuillviewEditor::resized()
{
    parameterPanel.setBounds (getLocalBounds().removeFromBottom (panelHeight));
}

void QuillviewEditor::timerCallback()
{
    const auto spectrum = processor.mainAnalyzer.readNewest();
    const auto area = getLocalBounds().withTrimmedBottom (panelHeight).reduced (8).toFloat();

    trace.clear();

    if (spectrum.numBins < 2 || spectrum.fftSize <= 0 || area.isEmpty())
        return repaint();

    const auto binWidth = spectrum.sampleRate / spectrum.fftSize;
    const auto logSpan = std::log (20000.0 / 20.0);

    for (int x = 0; x < (int) area.getWidth(); ++x)
    {
        const auto freq = 20.0 * std::exp (logSpan * x / area.getWidth());
        const auto bin = juce::jlimit (0, spectrum.numBins - 1, (int) std::lround (freq / binWidth));
        const auto level = juce::jlimit (-100.0f, 0.0f, spectrum.db[bin]);
        const auto y = area.getY() + area.getHeight() * (level / -100.0f);

        if (x == 0) trace.startNewSubPath (area.getX(), y);
        else        trace.lineTo (area.getX() + (float) x, y);
    }

    repaint();
}
