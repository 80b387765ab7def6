#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "model/AnnotationModel.h"
#include "plugin/SpectrumDisplayMode.h"
#include "plugin/ViewportRange.h"

/** The meters' bubbles on the frequency ruler: a small pill per visible meter showing its
    frequency in the meter's colour. A press on a bubble selects its meter, a drag moves it along
    the ruler (in whole bands while the bars are shown), a right-click deletes it and a
    double-click opens its note. Outside the bubbles the layer lets every click through to the
    ruler underneath. Message thread only. */
class MeasurementBubbleLayer  : public juce::Component,
                                private AnnotationModel::Listener,
                                private ViewportRange::Listener,
                                private SpectrumDisplayMode::Listener
{
public:
    MeasurementBubbleLayer (AnnotationModel&, ViewportRange&, SpectrumDisplayMode&);
    ~MeasurementBubbleLayer() override;

    struct Bubble
    {
        juce::Uuid measurementId;
        juce::Rectangle<float> bounds;
    };

    std::function<void (FrequencyMeasurement*, juce::Point<int>)> onEditMeasurementNote;
    std::function<void (const juce::Uuid&)> onSelectMeasurement;

    float snapFrequency (float f) const;
    static juce::String readoutFor (float f);
    const std::vector<Bubble>& getBubbles() const noexcept   { return bubbles; }

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    juce::MouseCursor getMouseCursor() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    static constexpr float margin = 42.0f;   // the ruler's track starts this far in on each side
    static constexpr float bubbleWidth = 77.0f, bubbleHeight = 33.0f;

private:
    void annotationsChanged() override          { rebuildBubbles(); }
    void viewportRangeChanged() override        { rebuildBubbles(); }
    void spectrumDisplayModeChanged() override  { rebuildBubbles(); }

    void rebuildBubbles();
    void rebuildShadow();
    float trackSpan() const;
    const Bubble* bubbleAt (juce::Point<float>) const;
    FrequencyMeasurement* meterById (const juce::Uuid&) const;

    AnnotationModel& model;
    ViewportRange& range;
    SpectrumDisplayMode& displayMode;
    std::vector<Bubble> bubbles;
    juce::Image shadow;
    juce::Uuid draggingId = juce::Uuid::null();
    bool undoPushedForDrag = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeasurementBubbleLayer)
};
