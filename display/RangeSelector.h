#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "plugin/ViewportRange.h"

/** A ruler beside the spectrum: the visible range as a dark capsule on a fixed overall scale,
    whose ends or whole body can be dragged to change the viewport (double-click resets it),
    and the axis labels, placed on the viewport's own scale so they line up with the spectrum. */
class RangeSelector  : public juce::Component,
                       public ViewportRange::Listener
{
public:
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    enum class Orientation { Horizontal = 0, Vertical = 1 };

    struct LabelEntry
    {
        float value;
        juce::String text;
        float alpha;
    };

    enum DragMode { none = 0, lowEdge = 1, highEdge = 2, wholeRange = 3 };

    RangeSelector (Orientation, ViewportRange&, float scaleMin, float scaleMax, bool logarithmic);
    ~RangeSelector() override;

    void setLabels (const std::vector<LabelEntry>& newLabels);
    const std::vector<LabelEntry>& getLabels() const noexcept  { return labels; }

    float valueToPixel (float value) const;
    float viewportValueToPixel (float value) const;
    float pixelToValue (float pixel) const;
    float getCurrentLow() const;
    float getCurrentHigh() const;
    void setCurrentRange (float low, float high);
    int hitTestEdge (float pos) const;
    void updateCursor (float pos);
    juce::Rectangle<float> computeSelectionRect() const;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void viewportRangeChanged() override  { repaint(); }

    /** The labels drawn on the last paint, after thinning (for the view's own checks). */
    const std::vector<int>& getDrawnLabelIndices() const noexcept  { return drawnLabels; }

private:
    float axisLength() const noexcept;
    float thickness() const noexcept;
    float mapBetween (float value, float a, float b) const noexcept;
    float positionOf (const juce::MouseEvent&) const noexcept;
    void paintRulerLabels (juce::Graphics&);

    const Orientation orientation;
    ViewportRange& viewport;
    const float scaleMin, scaleMax;
    const bool logarithmic;
    int dragMode = none;
    float dragStartLow = 0.0f, dragStartHigh = 0.0f, dragStartPos = 0.0f;
    std::vector<LabelEntry> labels;
    std::vector<float> textWidths;
    std::vector<int> drawnLabels;
    juce::Font labelFont;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RangeSelector)
};
