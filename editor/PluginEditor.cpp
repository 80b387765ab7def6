#include "editor/PluginEditor.h"

QuillviewEditor::QuillviewEditor (QuillviewProcessor& p)
    : AudioProcessorEditor (p),
      processor (p),
      spectrum (p.mainAnalyzer, p.viewport, p.displayMode, p.annotations, p.rightAnalyzer, p.analysisSource, p.tiltDbPerOctave)
{
    addAndMakeVisible (spectrum);
    processor.optionsListeners.add (this);
    analyzerOptionsChanged (false, false, false);

    setOpaque (true);
    setResizable (true, true);
    setResizeLimits (600, 401, 1800, 1068);
    setSize (900, 568);
}

QuillviewEditor::~QuillviewEditor()
{
    processor.optionsListeners.remove (this);
}

void QuillviewEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff0e1111));
}

void QuillviewEditor::resized()
{
    spectrum.setBounds (getLocalBounds());
}

void QuillviewEditor::analyzerOptionsChanged (bool, bool, bool)
{
    const auto index = (size_t) processor.getDrWindowIndex();
    spectrum.setEnvelopeDecaySeconds (AnalyzerOptions::drWindows[index].seconds);
}
