#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "annotation/WordLayoutCache.h"
#include "model/AnnotationModel.h"
#include "plugin/ViewportRange.h"

/** How the annotation layer paints: the bands with their modifications, the freehand strokes
    with the polygons of their dance, the strokes frozen in the shown snapshots (composed once
    into a picture and copied while nothing they depend on changes), the stroke being drawn and
    the crosshair with its read-out. What the layer shows at the moment comes in a `State`.
    Message thread only. */
class AnnotationPainter
{
public:
    /** The dance state of one stroke: two rails around the band's DR range and a dancing line,
        one value per stroke point, in dB. */
    struct StrokePolyState
    {
        juce::Uuid strokeId;
        std::vector<float> drUpper, drLower, levelEdge;
    };

    /** What the layer shows besides the document: its size, the selection, the dance, the
        stroke being drawn and the crosshair. */
    struct State
    {
        int width = 0, height = 0;
        juce::Uuid selectedBand, selectedStroke, selectedSnapshot, selectedMeasurement;
        const std::vector<StrokePolyState>* polyStates = nullptr;
        const std::vector<juce::Point<float>>* pendingStroke = nullptr;   // while one is drawn
        juce::Point<float> crosshair { -1.0f, -1.0f };
        bool crosshairShown = false, mouseDown = false;
        juce::String crosshairText;
    };

    AnnotationPainter (const AnnotationModel&, const ViewportRange&);

    void paint (juce::Graphics&, const State&);

    /** Where a snapshot's visible captured strokes draw, in whole pixels within a layer of
        width x height; empty when there is nothing to draw. */
    juce::Rectangle<int> capturedStrokesArea (const AnnotationSnapshot&, int width, int height);
    /** Draws a snapshot's visible captured strokes at full strength, with no clip of its own. */
    void paintCapturedStrokes (juce::Graphics&, const AnnotationSnapshot&, int width, int height);
    /** The read-out's box for this text at the crosshair, in a layer of width x height. */
    juce::Rectangle<int> crosshairBoxFor (const juce::String& text, juce::Point<float> crosshair, int width, int height);

private:
    float xOfFrequency (float f) const;
    float yOfLevel (float v) const;

    void paintBands (juce::Graphics&) const;
    void paintModifications (juce::Graphics&) const;
    void paintStrokes (juce::Graphics&) const;
    void paintSnapshotStrokes (juce::Graphics&);
    void paintCrosshair (juce::Graphics&) const;
    juce::Rectangle<int> crosshairBoxFor (const juce::String& text) const;
    /** The crosshair's read-out of this text, laid out once: its width, and its line as
        `drawText` lays it out in its box, at the box's corner. The read-out changes with every
        tick while the spectrum moves, and a tick and the paint after it ask for it four times. */
    struct CrosshairLine
    {
        juce::String text;
        float width = 0.0f;
        juce::GlyphArrangement line;
    };

    const CrosshairLine& crosshairLineFor (const juce::String& text) const;
    void paintStrokePoly (juce::Graphics&, const FreehandStroke&, const std::vector<float>& a, const std::vector<float>& b, float alpha) const;
    void paintStrokeLine (juce::Graphics&, const FreehandStroke&, juce::Colour) const;
    void paintLabel (juce::Graphics&, const juce::String&, juce::Rectangle<int> box, juce::Justification) const;
    juce::Rectangle<int> capturedStrokesArea (const AnnotationSnapshot&) const;
    void paintCapturedStrokes (juce::Graphics&, const AnnotationSnapshot&) const;

    /** The strokes frozen in the shown snapshots, composed once into one picture that covers
        them all (in physical pixels), and drawn again only when the document, the view or the
        pixel scale changes: they never dance. */
    struct FrozenStrokesPicture
    {
        std::array<float, 4> viewport {};
        juce::uint64 revision = 0;
        float scale = 0.0f;
        int width = 0, height = 0;
        juce::Rectangle<int> area;
        juce::Image image;

        bool isFor (const FrozenStrokesPicture& other) const
        {
            return revision == other.revision && juce::approximatelyEqual (scale, other.scale)
                && width == other.width && height == other.height && viewport == other.viewport;
        }
    };

    void composeFrozenStrokes (FrozenStrokesPicture&) const;

    const AnnotationModel& model;
    const ViewportRange& range;
    State state;
    FrozenStrokesPicture frozenStrokes;

    mutable std::array<CrosshairLine, 2> crosshairLines;   // the text painted and the one after it
    mutable size_t nextCrosshairLine = 0;
    mutable WordLayoutCache crosshairWords { juce::Font (juce::FontOptions (11.0f)) };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AnnotationPainter)
};
