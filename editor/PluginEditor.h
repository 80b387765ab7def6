#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class QuillviewProcessor;

/** A plain window for the engine alone: the live spectrum of the main analyzer as a line, and
    the host parameters as standard controls. */
class QuillviewEditor  : public juce::AudioProcessorEditor,
                         private juce::Timer
{
public:
    explicit QuillviewEditor (QuillviewProcessor&);
    ~QuillviewEditor() override;

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void timerCallback() override;

    QuillviewProcessor& processor;
    juce::GenericAudioProcessorEditor parameterPanel;
    juce::Path trace;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillviewEditor)
};
