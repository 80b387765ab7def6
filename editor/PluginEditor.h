#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "display/SpectrumComponent.h"
#include "plugin/PluginProcessor.h"

/** The plug-in window: for now the live spectrum view filling it. */
class QuillviewEditor  : public juce::AudioProcessorEditor,
                         private QuillviewProcessor::OptionsListener
{
public:
    explicit QuillviewEditor (QuillviewProcessor&);
    ~QuillviewEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

    SpectrumComponent& getSpectrumView() noexcept  { return spectrum; }

private:
    void analyzerOptionsChanged (bool bandResolutionChanged, bool drWindowChanged, bool tiltChanged) override;
    void monitoringChanged() override {}

    QuillviewProcessor& processor;
    SpectrumComponent spectrum;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillviewEditor)
};
