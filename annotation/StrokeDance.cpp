#include "annotation/StrokeDance.h"

StrokeDance::StrokeDance (const AnnotationModel& modelToUse)
    : model (modelToUse)
{
}

juce::Rectangle<int> StrokeDance::boundsOf (const ViewportRange::Mapping& axes)
{
    return { (int) axes.width, (int) axes.height };
}

StrokeDance::StrokePolyState& StrokeDance::polyStateFor (const FreehandStroke& stroke)
{
    auto it = std::find_if (polyStates.begin(), polyStates.end(), [&] (const auto& s) { return s.strokeId == stroke.id; });

    if (it == polyStates.end())
    {
        polyStates.push_back ({ stroke.id, {}, {}, {} });
        it = std::prev (polyStates.end());
    }

    const auto n = stroke.points.size();

    for (auto* rail : { &it->drUpper, &it->drLower, &it->levelEdge })
    {
        if (rail->size() > n)
            rail->resize (n);

        for (auto j = rail->size(); j < n; ++j)
            rail->push_back (stroke.points[j].second);
    }

    return *it;
}

namespace
{
    /** A rail a step towards its target, or onto it once the step would leave it closer than
        the resting distance or would be lost to rounding; true when it moved. */
    bool approach (float& rail, float target)
    {
        const auto before = rail;
        const auto next = rail + StrokeDance::smoothing * (target - rail);
        rail = std::abs (target - next) < StrokeDance::restingDistanceDb || juce::exactlyEqual (next, rail) ? target : next;
        return ! juce::exactlyEqual (rail, before);
    }

    bool settle (float& rail, float target)
    {
        const auto before = rail;
        rail = target;
        return ! juce::exactlyEqual (rail, before);
    }
}

bool StrokeDance::step (const BandDanceData& bandDanceDataAt, const ViewportRange::Mapping& axes, juce::RectangleList<int>* changed)
{
    if (! bandDanceDataAt)
    {
        const auto hadRails = ! polyStates.empty();
        polyStates.clear();

        if (hadRails && changed != nullptr)
            changed->add (boundsOf (axes));

        return hadRails;
    }

    const auto statesBefore = polyStates.size();
    polyStates.erase (std::remove_if (polyStates.begin(), polyStates.end(),
                                      [this] (const auto& s) { return AnnotationModel::findById (model.strokes, s.strokeId) == nullptr; }),
                      polyStates.end());
    auto moved = polyStates.size() != statesBefore;

    // A stroke that lost its rails or got new ones is painted again whole, with the layer.
    auto everything = moved;
    edgeAreas.clear();

    for (auto* stroke : model.strokes)
    {
        if (! stroke->visible || stroke->points.size() < 2)
            continue;

        const auto n = stroke->points.size();
        const auto hadRails = std::any_of (polyStates.begin(), polyStates.end(),
                                           [&] (const auto& s) { return s.strokeId == stroke->id && s.drUpper.size() == n; });
        everything = everything || ! hadRails;

        auto& state = polyStateFor (*stroke);
        moved = stepRails (*stroke, state, bandDanceDataAt) || moved;

        if (changed != nullptr && ! everything)
            addWhereTheDanceMoved (*stroke, state, axes);
    }

    if (changed != nullptr && ! everything && ! edgeAreas.empty())
        addEdgeAreasTo (*changed);

    if (changed != nullptr && moved && everything)
        changed->add (boundsOf (axes));

    return moved;
}

bool StrokeDance::stepRails (const FreehandStroke& stroke, StrokePolyState& state, const BandDanceData& bandDanceDataAt)
{
    const auto n = stroke.points.size();
    std::array<float*, 3> rails { state.drUpper.data(), state.drLower.data(), state.levelEdge.data() };

    for (size_t r = 0; r < rails.size(); ++r)
        railsBefore[r].assign (rails[r], rails[r] + n);

    auto moved = false;

    for (size_t i = 0; i < n; ++i)
    {
        const auto [f, d] = stroke.points[i];
        float level, activity, lo, hi;

        if (bandDanceDataAt (f, level, activity, lo, hi))
        {
            const auto cap = i < stroke.caps.size() ? stroke.caps[i] : d;
            moved = approach (state.drUpper[i], juce::jmax (d, hi)) || moved;
            moved = approach (state.drLower[i], juce::jmin (lo, d)) || moved;
            moved = approach (state.levelEdge[i], d + activity * (level - cap)) || moved;
        }
        else
        {
            moved = settle (state.drUpper[i], d) || moved;
            moved = settle (state.drLower[i], d) || moved;
            moved = settle (state.levelEdge[i], d) || moved;
        }
    }

    return moved;
}

void StrokeDance::addEdgeAreasTo (juce::RectangleList<int>& changed)
{
    // The edges' areas of all strokes, joined where that wastes least down to a few: a window
    // pays for every area it is sent (its own copy to the screen, and waiting for it) beyond
    // the pixels in it.
    std::sort (edgeAreas.begin(), edgeAreas.end(), [] (const auto& a, const auto& b) { return a.getX() < b.getX(); });
    danceAreas.clear();

    for (const auto& area : edgeAreas)
        danceAreas.add (area);

    danceAreas.coalesce (maxDanceAreas);

    for (const auto& area : danceAreas.getAreas())
        changed.add (area);
}

void StrokeDance::addWhereTheDanceMoved (const FreehandStroke& stroke, const StrokePolyState& state, const ViewportRange::Mapping& axes)
{
    // The dance's two polygons are drawn between the DR rails, and between the level rail and the
    // stroke; each has an upper edge (the higher of its two levels at every point) and a lower
    // one. Its pixels change only between where an edge was and where it is now, so each edge is
    // followed on its own, strip by strip of columns: in a strip, the rows its old and new lines
    // pass through over the strip's columns, and a little more for the antialiasing. The still
    // insides of the polygons are left alone.
    const auto n = stroke.points.size();
    const auto width = (int) axes.width;
    const auto numStrips = (size_t) (width + danceStripWidth - 1) / danceStripWidth;
    constexpr auto margin = 2;   // pixels around an edge that its antialiasing may touch

    pointXs.resize (n);

    for (size_t i = 0; i < n; ++i)
        pointXs[i] = axes.xOf (stroke.points[i].first);

    const std::array<const float*, 3> railsNow { state.drUpper.data(), state.drLower.data(), state.levelEdge.data() };

    const auto edgeLevel = [&] (int edge, size_t i, bool before)
    {
        const auto railAt = [&] (size_t rail) { return before ? railsBefore[rail][i] : railsNow[rail][i]; };
        const auto a = edge < 2 ? railAt (0) : railAt (2);
        const auto b = edge < 2 ? railAt (1) : stroke.points[i].second;
        return edge % 2 == 0 ? juce::jmax (a, b) : juce::jmin (a, b);
    };

    // Where the polygons' corners are drawn: held inside the layer, as the painter holds them.
    const auto yOf = [&] (float v) { return axes.clampedYOf (v); };

    for (int edge = 0; edge < 4; ++edge)
    {
        stripRows.assign (numStrips, juce::Range<float>());
        stripTouched.assign (numStrips, 0);

        for (size_t i = 0; i + 1 < n; ++i)
        {
            const std::array<float, 2> was { yOf (edgeLevel (edge, i, true)), yOf (edgeLevel (edge, i + 1, true)) };
            const std::array<float, 2> is { yOf (edgeLevel (edge, i, false)), yOf (edgeLevel (edge, i + 1, false)) };

            if (juce::exactlyEqual (was[0], is[0]) && juce::exactlyEqual (was[1], is[1]))
                continue;

            const auto x0 = pointXs[i], x1 = pointXs[i + 1];
            const auto left = juce::jmin (x0, x1), right = juce::jmax (x0, x1);
            const auto firstColumn = juce::jmax (0, (int) std::floor (left) - margin);
            const auto endColumn = juce::jmin (width, (int) std::ceil (right) + margin + 1);

            // The rows the old and the new line pass through between two columns (the segment's
            // own ends beyond them): a line is straight, so its ends there bound it.
            const auto rowsBetween = [&] (float from, float to)
            {
                if (! (right > left))
                    return juce::Range<float>::between (was[0], was[1]).getUnionWith (juce::Range<float>::between (is[0], is[1]));

                const auto at = [&] (const std::array<float, 2>& ends, float x)
                {
                    return ends[0] + (ends[1] - ends[0]) * (juce::jlimit (left, right, x) - x0) / (x1 - x0);
                };

                return juce::Range<float>::between (at (was, from), at (was, to))
                           .getUnionWith (juce::Range<float>::between (at (is, from), at (is, to)));
            };

            for (auto column = firstColumn; column < endColumn;)
            {
                const auto s = (size_t) (column / danceStripWidth);
                const auto stripEnd = juce::jmin (endColumn, (int) (s + 1) * danceStripWidth);
                const auto rows = rowsBetween ((float) column, (float) stripEnd);
                stripRows[s] = stripTouched[s] != 0 ? stripRows[s].getUnionWith (rows) : rows;
                stripTouched[s] = 1;
                column = stripEnd;
            }
        }

        danceAreas.clear();

        for (size_t s = 0; s < numStrips; ++s)
        {
            if (stripTouched[s] == 0)
                continue;

            const auto top = juce::jmax (0, (int) std::floor (stripRows[s].getStart()) - margin);
            const auto bottom = juce::jmin ((int) axes.height, (int) std::ceil (stripRows[s].getEnd()) + margin + 1);
            danceAreas.addRun ({ (int) s * danceStripWidth, top, danceStripWidth, bottom - top });
        }

        danceAreas.coalesce (danceAreasPerEdge);

        for (const auto& area : danceAreas.getAreas())
            edgeAreas.push_back (area.getIntersection (boundsOf (axes)));
    }
}

void StrokeDance::freezeRailsInto (FreehandStroke& stroke) const
{
    for (const auto& state : polyStates)
    {
        if (state.strokeId == stroke.id && ! state.drUpper.empty())
        {
            stroke.frozenDrUpper = state.drUpper;
            stroke.frozenDrLower = state.drLower;
            stroke.frozenLevelEdge = state.levelEdge;
            return;
        }
    }
}
