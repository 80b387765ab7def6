#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include "annotation/AnnotationLayer.h"
#include "annotation/MeasurementBubbleLayer.h"
#include "annotation/NotePopover.h"
#include "controls/AnalyzerToolbars.h"
#include "controls/ToolHelpTip.h"
#include "display/FrequencyGrid.h"
#include "display/RangeSelector.h"
#include "display/SpectrumComponent.h"
#include "plugin/PluginProcessor.h"

/** The plug-in window. It owns every view as a member, lays them out around the spectrum area
    (toolbar strips on both sides, the dB ruler on the left, the frequency ruler below), paints
    the background with a faint two-dome glow and keeps the views in step with the processor's
    shared state. Message thread only. */
class QuillviewEditor  : public juce::AudioProcessorEditor,
                         private juce::Timer,
                         private SpectrumDisplayMode::Listener,
                         private ViewportRange::Listener,
                         private QuillviewProcessor::OptionsListener,
                         private AnnotationModel::Listener
{
public:
    explicit QuillviewEditor (QuillviewProcessor&);
    ~QuillviewEditor() override;

    static constexpr int defaultWidth = 900, defaultHeight = 568;
    static constexpr int minimumWidth = 600, minimumHeight = 401;
    static constexpr int maximumWidth = 1800, maximumHeight = 1068;
    static constexpr int helpTipWidth = 240;
    static constexpr int dbRulerWidth = 28;
    static constexpr int frequencyRulerHeight = 34;
    static constexpr int resizeSettleMs = 150;

    void paint (juce::Graphics&) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

    void layoutChrome();
    void rebuildDomeTexture();
    void rebuildHzLabels();
    void rebuildDbLabels();

    AnalyzerToolbars& getToolbars() noexcept            { return toolbars; }
    ToolHelpTip& getHelpTip() noexcept                  { return helpTip; }
    SpectrumComponent& getSpectrumView() noexcept       { return spectrum; }
    AnnotationLayer& getAnnotationLayer() noexcept      { return annotationLayer; }
    MeasurementBubbleLayer& getBubbleLayer() noexcept   { return bubbleLayer; }
    NotePopover& getNotePopover() noexcept              { return notePopover; }

    /** Mirrors the selected stroke, meter or snapshot into the toolbar's options. */
    void syncToolbarToSelection();
    FrequencyGrid& getGrid() noexcept                   { return grid; }
    RangeSelector& getFrequencyRuler() noexcept         { return frequencyRuler; }
    RangeSelector& getDbRuler() noexcept                { return dbRuler; }
    juce::Rectangle<int> getSpectrumArea() const noexcept  { return spectrumArea; }
    const juce::Image& getDomeTexture() const noexcept  { return domeTexture; }
    bool isSettlingAfterResize() const noexcept         { return isTimerRunning(); }

    /** Frequency label text: 20, 31.5, 100, 1k, 1.1k, 12.5k, 20k. */
    static juce::String frequencyLabelText (float hz);
    /** dB label text: +6, 0, -120. */
    static juce::String decibelLabelText (int db);

private:
    void timerCallback() override;
    void spectrumDisplayModeChanged() override;
    void viewportRangeChanged() override {}
    void analyzerOptionsChanged (bool bandResolutionChanged, bool drWindowChanged, bool tiltChanged) override;
    void monitoringChanged() override;
    void annotationsChanged() override;

    void wireToolbars();
    void wireAnnotationEditing();
    void toggleNote();
    void deleteSelected();
    FreehandStroke* selectedStroke() const;
    FrequencyMeasurement* selectedMeasurement() const;
    AnnotationSnapshot* selectedSnapshot() const;
    void showHelpTip (juce::Component& anchor, const juce::String& title, const juce::String& text);
    bool isInputMono() const;

    QuillviewProcessor& processor;
    AnalyzerToolbars toolbars;
    SpectrumComponent spectrum;
    FrequencyGrid grid;
    AnnotationLayer annotationLayer;
    NotePopover notePopover;
    RangeSelector frequencyRuler;
    RangeSelector dbRuler;
    MeasurementBubbleLayer bubbleLayer;

    ToolHelpTip helpTip;

    juce::Rectangle<int> spectrumArea;
    juce::Image domeTexture;
    juce::Image background;   // the colour and the glow composed, at the texture's size

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuillviewEditor)
};
