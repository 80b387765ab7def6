#pragma once

#include <juce_graphics/juce_graphics.h>

#include "annotation/AnnotationPainter.h"
#include "model/AnnotationModel.h"
#include "plugin/ViewportRange.h"
#include "render/RepaintAreas.h"

#include <array>
#include <functional>
#include <vector>

/** The strokes' dance with the live bands: for each visible stroke, two rails around the DR
    range of the band under each of its points and a line that follows the band's level, each
    easing a step towards where the band is at every tick. The painter draws the polygons
    between them; here they move, and the areas are found where a step changed their pixels.

    A rail this close to where it is heading is put there, so a still spectrum leaves the
    strokes still. Message thread only; a step allocates nothing once the strokes have settled.
*/
class StrokeDance
{
public:
    using StrokePolyState = AnnotationPainter::StrokePolyState;
    /** The band under a frequency: its level, how much it moves, and its DR range; false where
        there is none. */
    using BandDanceData = std::function<bool (float freq, float& level, float& activity, float& drMin, float& drMax)>;

    static constexpr float smoothing = 0.18f;
    static constexpr float restingDistanceDb = 1.0e-3f;

    explicit StrokeDance (const AnnotationModel&);

    /** One step of every visible stroke's rails towards the bands under it (with no band data,
        the rails are dropped); true when a rail moved. With `changed`, the areas where the dance
        drew before or draws now, in a view mapped by `axes`, are added to it. */
    bool step (const BandDanceData&, const ViewportRange::Mapping& axes, juce::RectangleList<int>* changed);

    /** A stroke's rails, made (at the stroke's own levels) or fitted to its points as needed. */
    StrokePolyState& polyStateFor (const FreehandStroke&);
    const std::vector<StrokePolyState>& getPolyStates() const noexcept  { return polyStates; }

    /** Copies a stroke's rails into it, as a snapshot keeps them. */
    void freezeRailsInto (FreehandStroke&) const;

private:
    /** One step of a stroke's rails, each point's towards the band under it (onto the stroke
        where there is none); their levels before it go to `railsBefore`. True when one moved. */
    bool stepRails (const FreehandStroke&, StrokePolyState&, const BandDanceData&);
    /** The edges' areas of the step, joined down to a few, added to `changed`. */
    void addEdgeAreasTo (juce::RectangleList<int>& changed);
    /** Adds to `edgeAreas` where a stroke's polygons changed in the step just taken (its rails
        before the step are in `railsBefore`). */
    void addWhereTheDanceMoved (const FreehandStroke&, const StrokePolyState&, const ViewportRange::Mapping&);
    static juce::Rectangle<int> boundsOf (const ViewportRange::Mapping&);

    const AnnotationModel& model;
    std::vector<StrokePolyState> polyStates;

    // Scratch: per rail and stroke point, the level the rail held before a step; the points' x;
    // per strip of columns, the rows an edge's move passed through; an edge's areas.
    std::array<std::vector<float>, 3> railsBefore;
    std::vector<float> pointXs;
    std::vector<juce::Range<float>> stripRows;
    std::vector<char> stripTouched;
    RepaintAreas danceAreas;
    std::vector<juce::Rectangle<int>> edgeAreas;
    static constexpr int danceStripWidth = 16;
    static constexpr size_t danceAreasPerEdge = 4, maxDanceAreas = 16;
};
