/*
 * Lays annotations over a spectrum display: it turns mouse, keyboard and menu input into edits of
 * a shared model, finds what lies under a point and gathers the state a painter needs. Pixels
 * become frequencies and levels, and back, through one mapping made from the viewport range and
 * the component's current size. Edits push an undo state before they touch the model, and model
 * changes return through annotationsChanged, which prunes the selection, rescales strokes and
 * settles the timer. One timer serves both dancing strokes and the live crosshair read-out, and it
 * rests when nothing moves. Selection is held as ids instead of pointers, so records are looked up
 * again after a callback that might have changed the lists.
 */
#include "annotation/AnnotationLayer.h"
#include "controls/ToolbarTokens.h"
#include "model/BandGrid.h"
#include "model/PointScaling.h"

namespace
{
    // Drawn points are clamped to these limits when a stroke is committed, so a drag beyond the
    // edge of the display still stores bounded values.
    constexpr float lowestStrokeFrequency = 17.0f, highestStrokeFrequency = 24000.0f;
    constexpr float lowestStrokeLevel = -125.0f, highestStrokeLevel = 20.0f;
    // Starting value when hitTestSnapshot looks for the loudest bin of a column, and so the level
    // of a column that lies past the last bin.
    constexpr float floorLevel = -100.0f;
    // Serves as the tick rate and as the number of still ticks before the timer rests: 30 ticks at
    // 30 Hz is about one second.
    constexpr int timerHz = 30;


    // Edge k is the lower side of band k and edge k + 1 its upper side, so callers may pass k from
    // 0 up to and including n.
    float bandEdgeFrequency (int k, int n)   { return (float) BandGrid::edge (k, n); }
    float bandCentreFrequency (int k, int n) { return (float) BandGrid::centre (k, n); }
    int bandOfFrequency (float f, int n)     { return BandGrid::bandOf (f, n); }

    // The sign is chosen from the unrounded value; a negative number keeps the plain hyphen that
    // juce::String writes.
    juce::String signedText (float v, int decimals)
    {
        return (v >= 0.0f ? "+" : "") + juce::String (v, decimals);
    }

    /** A value with a true minus sign (never on a value that rounds to zero), as the reference
        read-out and the display's spoken read-outs are set; with `plus`, "+" before the others. */
    juce::String minusSignedText (float v, int decimals, bool plus = true)
    {
        // The magnitude is rounded before the zero test, so the test sees what will be printed.
        // With one decimal, -0.04 becomes "0.0", nothing is left once zeros and the point are
        // removed, and the result is "+0.0" instead of a negative zero.
        const auto magnitude = juce::String (std::abs (v), decimals);
        const auto isZero = magnitude.removeCharacters ("0.").isEmpty();

        if (v < 0.0f && ! isZero)
            return juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")) + magnitude;

        return (plus ? "+" : "") + magnitude;
    }

    /** Distance of p from the segment a-b, as the stroke simplification measures it. */
    double distanceFromSegment (juce::Point<float> p, juce::Point<float> a, juce::Point<float> b)
    {
        const auto px = (double) p.x, py = (double) p.y;
        const auto ax = (double) a.x, ay = (double) a.y, bx = (double) b.x, by = (double) b.y;
        const auto dx = bx - ax, dy = by - ay;
        const auto lengthSquared = dx * dx + dy * dy;
        const auto distanceTo = [&] (double x, double y) { return std::hypot (px - x, py - y); };

        // Both ends coincide, as when a stroke returns to its starting point; dividing by the
        // squared length below would be a division by zero.
        if (lengthSquared <= 0.0)
            return distanceTo (ax, ay);

        // t is the position of p's projection along the segment, 0 at a and 1 at b. With a (0, 0)
        // and b (10, 0), p (5, 3) gives t = 0.5 and distance 3, while p (13, 4) gives t = 1.3, so
        // the nearer end counts and the distance is 5.
        const auto t = ((px - ax) * dx + (py - ay) * dy) / lengthSquared;

        if (t >= 0.0 && t <= 1.0)
            return distanceTo (ax + t * dx, ay + t * dy);

        return std::min (distanceTo (ax, ay), distanceTo (bx, by));
    }

}

AnnotationLayer::AnnotationLayer (AnnotationModel& m, ViewportRange& r)
    : model (m),
      range (r)
{
    // Both objects must outlive this layer, because the destructor calls them again to unregister.
    model.addListener (this);
    range.addListener (this);
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
    setWantsKeyboardFocus (true);
    setTitle ("Spectrum display");
    setHelpText ("Left and Right move the crosshair a band (a pixel with Shift), Up and Down a dB; "
                 "Return acts there as a click of the current tool.");
    setFocusContainerType (FocusContainerType::focusContainer);   // the items below are its children

    // Strokes that came with the session dance from the first tick, not from the first touch.
    applyTimerPolicy();
}

AnnotationLayer::~AnnotationLayer()
{
    // Stopped before the rest so that no tick can reach the layer while it is being taken down.
    stopTimer();
    model.removeListener (this);
    range.removeListener (this);
}

//==============================================================================
ViewportRange::Mapping AnnotationLayer::mapping() const
{
    // Built anew on each call, so it follows a resize or a range change without any cache to
    // invalidate. Code that converts many points at once can hold one copy, as hitTestSnapshot
    // does.
    return range.mappingFor ((float) getWidth(), (float) getHeight());
}

float AnnotationLayer::xOfFrequency (float f) const   { return mapping().xOf (f); }
float AnnotationLayer::frequencyAtX (float x) const   { return mapping().frequencyAt (x); }
float AnnotationLayer::yOfLevel (float v) const       { return mapping().yOf (v); }
float AnnotationLayer::levelAtY (float y) const       { return mapping().levelAt (y); }

// Adding the component's own position moves the point into the parent's coordinates, which is what
// the note editing callbacks receive.
juce::Point<int> AnnotationLayer::anchorFor (juce::Point<float> local) const
{
    return getPosition() + juce::Point<int> ((int) local.x, (int) local.y);
}

//==============================================================================
void AnnotationLayer::setToolMode (ToolMode mode)
{
    // Choosing the current tool again must not drop the selection or a stroke that is being drawn.
    if (mode == toolMode)
        return;

    toolMode = mode;
    // toolMode is already set here, so an onSelectionChanged handler sees the new tool.
    clearSelection();
    discardPendingStroke();
    mouseIsDown = false;
    mouseInside = false;
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
    applyTimerPolicy();
    repaint();
}

// Takes all four ids at once so that selecting one kind of record clears the others: the select
// methods pass one id and three nulls. An unchanged combination returns early, without a
// notification or a repaint.
void AnnotationLayer::applySelection (const juce::Uuid& band, const juce::Uuid& stroke, const juce::Uuid& snapshot, const juce::Uuid& measurement)
{
    if (band == selectedBandId && stroke == selectedStrokeId && snapshot == selectedSnapshotId && measurement == selectedMeasurementId)
        return;

    selectedBandId = band;
    selectedStrokeId = stroke;
    selectedSnapshotId = snapshot;
    selectedMeasurementId = measurement;

    // Called once all four ids are stored, so the handler reads a consistent selection. It may
    // select something else in turn; the steps after it work from whatever is selected by then.
    if (onSelectionChanged)
        onSelectionChanged();

    // A selected snapshot makes the read-out live in any tool, so gaining or losing one can start
    // or stop the timer.
    applyTimerPolicy();
    repaint();
}

void AnnotationLayer::selectMeasurement (const juce::Uuid& id)
{
    applySelection (juce::Uuid::null(), juce::Uuid::null(), juce::Uuid::null(), id);
}

void AnnotationLayer::selectStroke (const juce::Uuid& id)
{
    applySelection (juce::Uuid::null(), id, juce::Uuid::null(), juce::Uuid::null());
}

void AnnotationLayer::selectSnapshot (const juce::Uuid& id)
{
    applySelection (juce::Uuid::null(), juce::Uuid::null(), id, juce::Uuid::null());
}

void AnnotationLayer::clearSelection()
{
    applySelection (juce::Uuid::null(), juce::Uuid::null(), juce::Uuid::null(), juce::Uuid::null());
}

// Replaces an id by null when its record is gone from the model. If all the selected records still
// exist, the ids come out equal and applySelection does nothing.
void AnnotationLayer::pruneSelection()
{
    const auto keep = [] (const auto& records, const juce::Uuid& id)
    {
        return AnnotationModel::findById (records, id) != nullptr ? id : juce::Uuid::null();
    };

    applySelection (keep (model.bands, selectedBandId), keep (model.strokes, selectedStrokeId),
                    keep (model.snapshots, selectedSnapshotId), keep (model.measurements, selectedMeasurementId));
}

//==============================================================================
void AnnotationLayer::annotationsChanged()
{
    // Has to come before applyTimerPolicy, which only asks whether the snapshot id is null: the id
    // of a removed snapshot would still count as a live read-out and keep the timer going.
    pruneSelection();

    // An undo or a restored session may bring back strokes scaled for another band count.
    lastBandCount = 0;
    reconcilePerBandStrokes();
    applyTimerPolicy();
    refreshAccessibleItems();
    repaint();
}

void AnnotationLayer::timerCallback()
{
    tick();
}

void AnnotationLayer::tick()
{
    // The band count is polled on ticks, so a change in the analysis reaches the strokes while the
    // timer runs.
    reconcilePerBandStrokes();

    // Only what moved is painted again: where the strokes danced, and the crosshair's read-out.
    danceRepaint.clear();
    auto moved = false;

    if (updateStrokePolySmoothing (&danceRepaint))
    {
        moved = true;

        for (const auto& area : danceRepaint)
            repaint (area);
    }

    // Compares with the text of the last paint, not of the last tick, so a change stays pending
    // until it has really been drawn.
    if (isCrosshairShown() && crosshairText() != paintedCrosshairText)
    {
        moved = true;
        // The old and the new text may need boxes of different sizes; the union clears what the
        // old one leaves behind, and the margin takes in its edges.
        repaint (crosshairBoxFor (paintedCrosshairText).getUnion (crosshairBox()).expanded (2));
    }

    if (moved)
    {
        stillTicks = 0;
    }
    else if (++stillTicks >= timerHz && isTimerRunning())
    {
        stopTimer();
        tickResting = true;
    }
}

// Ends a rest when new data may have arrived. The exchange clears the flag as it reads it, so
// repeated calls cost little and the timer policy is consulted only after a real rest.
void AnnotationLayer::wakeTicks()
{
    stillTicks = 0;

    if (std::exchange (tickResting, false))
        applyTimerPolicy();
}

// Starting a running JUCE timer resets its countdown, so the next tick comes a full period from
// now. A stopped timer stays stopped.
void AnnotationLayer::restartTicks()
{
    if (isTimerRunning())
        startTimerHz (timerHz);
}

// Decides whether ticks are needed at all; call it after a change to the strokes, the tool, the
// crosshair's visibility or the selected snapshot.
void AnnotationLayer::applyTimerPolicy()
{
    const auto anyVisibleStroke = std::any_of (model.strokes.begin(), model.strokes.end(), [] (const auto* s) { return s->visible; });

    // The read-out follows the live level in Measure, and whenever it compares with a snapshot.
    const auto liveReadOut = (mouseInside || keyboardCrosshair) && (toolMode == ToolMode::Measure || ! selectedSnapshotId.isNull());

    // Any call counts as activity: the still count starts again, and a resting timer is started
    // below if something still needs it.
    stillTicks = 0;
    tickResting = false;

    if (anyVisibleStroke || liveReadOut)
    {
        // A running timer is left alone. Starting it again on each mouse move would keep pushing
        // the next tick back, and the dance would stall while the pointer moves. onTimerStarted
        // thus fires only when ticks go from stopped to running.
        if (! isTimerRunning())
        {
            startTimerHz (timerHz);

            if (onTimerStarted)
                onTimerStarted();
        }
    }
    else
    {
        stopTimer();
    }
}

// Recomputes the strokes whose point scale depends on the number of bands. lastBandCount keeps
// this cheap enough to run on each tick; annotationsChanged sets it to 0 to force a pass.
void AnnotationLayer::reconcilePerBandStrokes()
{
    if (! getBandCount)
        return;

    const auto count = getBandCount();

    // A count of zero or less is ignored without being remembered, so the first usable count still
    // triggers the pass.
    if (count <= 0 || count == lastBandCount)
        return;

    lastBandCount = count;
    auto changed = false;

    for (auto* stroke : model.strokes)
    {
        // The stored index is clamped to the table, so a value outside it picks the first or last
        // scale instead of reading past the end.
        const auto row = juce::jlimit (0, (int) AnalyzerOptions::pointScales.size() - 1, stroke->pointScale);

        // A positive scale is fixed and does not depend on the band count, so those points stay as
        // they are.
        if (AnalyzerOptions::pointScales[(size_t) row].scale > 0.0f)
            continue;

        // A copy is kept to find out whether scaling moved anything; a repaint is asked for only
        // then.
        const auto before = stroke->points;
        applyPointScale (*stroke, count);
        changed = changed || stroke->points != before;
    }

    if (changed)
        repaint();
}

//==============================================================================
AnnotationLayer::StrokePolyState& AnnotationLayer::polyStateFor (const FreehandStroke& stroke)
{
    return dance.polyStateFor (stroke);
}

// Advances the dance by one step with the mapping of this moment, so the areas put in changed fit
// the current size and range. tick takes a true result to mean that something moved.
bool AnnotationLayer::updateStrokePolySmoothing (juce::RectangleList<int>* changed)
{
    return dance.step (bandDanceDataAt, mapping(), changed);
}

void AnnotationLayer::freezePolygonRailsInto (FreehandStroke& stroke) const
{
    dance.freezeRailsInto (stroke);
}

//==============================================================================
FrequencyMeasurement* AnnotationLayer::hitTestMeasurement (juce::Point<float> p) const
{
    if (! model.layersVisible)
        return nullptr;

    FrequencyMeasurement* best = nullptr;
    // Starts at the hit limit, so a meter must be strictly nearer than that to count. Only the
    // horizontal distance matters, and of two equally near meters the earlier in the list wins.
    auto bestDistance = meterHitDistance;

    for (auto* meter : model.measurements)
    {
        if (! meter->visible)
            continue;

        const auto distance = std::abs (xOfFrequency (meter->freq) - p.x);

        if (distance < bestDistance)
        {
            best = meter;
            bestDistance = distance;
        }
    }

    return best;
}

// Returns the first stroke within reach in list order, not the nearest one. Strokes with fewer
// than two points have no segment and cannot be hit.
juce::Uuid AnnotationLayer::hitTestStroke (juce::Point<float> p) const
{
    if (! model.layersVisible)
        return juce::Uuid::null();

    for (const auto* stroke : model.strokes)
    {
        if (! stroke->visible || stroke->points.size() < 2)
            continue;

        for (size_t i = 1; i < stroke->points.size(); ++i)
        {
            // Distances are measured in pixels after mapping, so the reach of a click is the same
            // at any zoom and on both axes.
            const juce::Line<float> segment (xOfFrequency (stroke->points[i - 1].first), yOfLevel (stroke->points[i - 1].second),
                                             xOfFrequency (stroke->points[i].first), yOfLevel (stroke->points[i].second));

            juce::Point<float> nearest;

            if (segment.getDistanceFromPoint (p, nearest) <= strokeHitDistance)
                return stroke->id;
        }
    }

    return juce::Uuid::null();
}

AnnotationSnapshot* AnnotationLayer::hitTestSnapshot (juce::Point<float> p) const
{
    if (! model.snapshotsVisible)
        return nullptr;

    const auto w = getWidth();
    const auto h = (float) getHeight();
    // A level outside the visible range is pulled to the top or bottom edge, so the snapshot can
    // be hit along that edge.
    const auto clampY = [h] (float y) { return juce::jlimit (0.0f, h, y); };

    const auto axes = mapping();

    for (auto* snapshot : model.snapshots)
    {
        if (! snapshot->visible)
            continue;

        const auto& fft = snapshot->fftMagnitudes;
        const auto column = (int) p.x;

        if (fft.size() >= 2 && snapshot->fftLayerVisible && column >= 0 && column < w && snapshot->sampleRate > 0.0)
        {
            // Converts Hz to a fractional bin index. With an FFT size of 4096 at 48000 Hz this is
            // about 0.085, which puts 1000 Hz near bin 85.3.
            const auto binsPerHz = (double) snapshot->fftSize / snapshot->sampleRate;
            const auto bLo = axes.frequencyAt ((double) column) * binsPerHz;
            const auto bHi = axes.frequencyAt ((double) column + 1) * binsPerHz;
            const auto count = (int) fft.size();
            float value;

            // The column spans at least one whole bin, so its loudest bin counts. For bLo 85.3 and
            // bHi 87.1 the loop reads bins 85, 86 and 87, as the end is rounded up to 88 and left
            // out.
            if (bHi - bLo >= 1.0)
            {
                value = floorLevel;
                const auto end = juce::jmin ((int) std::ceil (bHi), count);

                for (auto i = juce::jmax (0, (int) bLo); i < end; ++i)
                    value = juce::jmax (value, fft[(size_t) i]);
            }
            else
            {
                // Bins are wider than the column here, so the level is interpolated: bLo 2.25
                // gives bin 2 plus a quarter of the step to bin 3. Limiting i to count - 2 keeps i
                // + 1 valid, and past the end t is held at 1, which yields the last bin.
                const auto i = juce::jlimit (0, count - 2, (int) bLo);
                const auto t = (float) juce::jlimit (0.0, 1.0, bLo - i);
                value = fft[(size_t) i] + t * (fft[(size_t) i + 1] - fft[(size_t) i]);
            }

            if (std::abs (p.y - clampY (yOfLevel (value))) <= snapshotHitDistance)
                return snapshot;
        }

        const auto n = snapshot->bandCount;

        if (n > 0 && ! snapshot->bandMagnitudes.empty() && snapshot->rtaLayerVisible)
        {
            // The range is used only if there is a minimum for each of the n bands; the loop below
            // indexes the minimums without a further check.
            const auto withRange = snapshot->bandDrMin.size() >= (size_t) n;

            for (int i = 0; i < juce::jmin (n, (int) snapshot->bandMagnitudes.size()); ++i)
            {
                if (p.x < xOfFrequency (bandEdgeFrequency (i, n)) || p.x > xOfFrequency (bandEdgeFrequency (i + 1, n)))
                    continue;

                const auto top = clampY (yOfLevel (snapshot->bandMagnitudes[(size_t) i]));

                // With minimums the whole bar from the level down to the minimum can be hit, with
                // a margin at both ends; without them only the neighbourhood of the level itself.
                if (! withRange ? std::abs (p.y - top) <= snapshotHitDistance
                                : (p.y >= top - snapshotHitDistance && p.y <= clampY (yOfLevel (snapshot->bandDrMin[(size_t) i])) + snapshotHitDistance))
                    return snapshot;
            }
        }
    }

    return nullptr;
}

// Type 0 is a frequency band and is compared along x; other types are level bands and are compared
// along y. The nearest band within reach is returned, or null.
AnnotationBand* AnnotationLayer::hitTestBand (juce::Point<float> p) const
{
    AnnotationBand* best = nullptr;
    auto bestDistance = std::numeric_limits<float>::max();

    for (auto* band : model.bands)
    {
        const auto volume = band->type != 0;
        const auto position = volume ? p.y : p.x;
        const auto edge = [&] (float v) { return volume ? yOfLevel (v) : xOfFrequency (v); };
        float distance;

        // Two nearly equal values make a line instead of an area, so plain distance to that line
        // decides.
        if (std::abs (band->value1 - band->value2) < 0.01f)
        {
            distance = std::abs (position - edge (band->value1));

            if (distance >= bandHitDistance)
                continue;
        }
        else
        {
            // The two values may be stored in either order, and a higher level has a smaller y, so
            // the pixel edges are sorted after mapping.
            const auto lo = juce::jmin (edge (band->value1), edge (band->value2));
            const auto hi = juce::jmax (edge (band->value1), edge (band->value2));

            if (position < lo - bandHitDistance || position > hi + bandHitDistance)
                continue;

            // Inside the band the distance is 0, so a band that contains the point beats one that
            // is merely close. Where bands overlap, the first in the list wins, since a second 0
            // is not smaller.
            distance = position < lo ? lo - position : position > hi ? position - hi : 0.0f;
        }

        if (distance < bestDistance)
        {
            best = band;
            bestDistance = distance;
        }
    }

    return best;
}

// Returns null when a meter already sits close to the target or the model adds none; callers then
// leave the selection as it is.
FrequencyMeasurement* AnnotationLayer::addMeasurementAt (juce::Point<float> p)
{
    const auto f = frequencyAtX (juce::jlimit (0.0f, (float) getWidth(), p.x));
    const auto bands = getVisibleBandCount ? getVisibleBandCount() : 0;
    float target, tolerance;

    if (bands > 0)
    {
        // With a band grid shown the meter snaps to the centre of its band. The tolerance is half
        // the band's width, so another click in an occupied band adds nothing.
        const auto k = bandOfFrequency (f, bands);
        const auto lo = bandEdgeFrequency (k, bands), hi = bandEdgeFrequency (k + 1, bands);
        target = bandCentreFrequency (k, bands);
        tolerance = (hi - lo) / 2.0f;
    }
    else
    {
        // Without a grid, closeness is relative to frequency: at 1000 Hz the tolerance is 120 Hz,
        // so a meter anywhere from 880 to 1120 Hz blocks a new one.
        target = juce::jlimit (20.0f, 20000.0f, f);
        tolerance = 0.12f * target;
    }

    for (const auto* meter : model.measurements)
        if (std::abs (meter->freq - target) <= tolerance)
            return nullptr;

    // Pushed only after the closeness check, so a refused click leaves no empty undo step.
    model.pushUndoState();
    auto* meter = model.addMeasurement (target, {});

    if (meter != nullptr && getHostTimeSeconds)
        meter->timeline = getHostTimeSeconds();

    return meter;
}

//==============================================================================
std::vector<juce::Point<float>> AnnotationLayer::simplify (const std::vector<juce::Point<float>>& points, float tolerance)
{
    if (points.size() <= 2)
        return points;

    std::vector<bool> keep (points.size(), false);
    keep.front() = keep.back() = true;
    std::vector<std::pair<size_t, size_t>> work { { 0, points.size() - 1 } };

    while (! work.empty())
    {
        // The pair is copied out, because pop_back destroys the element it came from.
        const auto [a, b] = work.back();
        work.pop_back();

        if (b - a < 2)
            continue;

        auto farthest = a + 1;
        // Below any real distance, so the first inner point is always taken, even when it lies
        // exactly on the segment.
        auto largest = -1.0;

        for (auto i = a + 1; i < b; ++i)
        {
            const auto d = distanceFromSegment (points[i], points[a], points[b]);

            if (d > largest)
            {
                largest = d;
                farthest = i;
            }
        }

        // The farthest point stays and splits the range in two. For (0, 0), (5, 0.2), (10, 0) and
        // a tolerance of 1 the largest distance is 0.2, so the middle point is dropped.
        if (largest > (double) tolerance)
        {
            keep[farthest] = true;
            work.push_back ({ a, farthest });
            work.push_back ({ farthest, b });
        }
    }

    std::vector<juce::Point<float>> kept;

    for (size_t i = 0; i < points.size(); ++i)
        if (keep[i])
            kept.push_back (points[i]);

    return kept;
}

// Turns the drawn pixels into a model stroke and selects it. mouseDown has already pushed the undo
// state, so none is pushed here; a second one would take two undos to remove one stroke.
void AnnotationLayer::commitPendingStroke()
{
    // Simplified while still in pixels, where the tolerance means the same on both axes; frequency
    // and level have no common unit.
    const auto kept = simplify (pendingStroke, strokeTolerance);
    std::vector<StrokePoint> points;

    for (const auto& p : kept)
        points.emplace_back (juce::jlimit (lowestStrokeFrequency, highestStrokeFrequency, frequencyAtX (p.x)),
                             juce::jlimit (lowestStrokeLevel, highestStrokeLevel, levelAtY (p.y)));

    auto* stroke = model.addStroke (std::move (points));

    if (stroke == nullptr)
        return;

    // One cap is stored per point, so caps and points keep the same length. Each starts at the
    // live level for its frequency, or at the drawn level when no live data can be had.
    stroke->caps.clear();

    for (const auto& [f, d] : stroke->points)
    {
        float level, activity, lo, hi;
        stroke->caps.push_back (bandDanceDataAt && bandDanceDataAt (f, level, activity, lo, hi) ? level : d);
    }

    stroke->sourceCaps = stroke->caps;

    if (getHostTimeSeconds)
        stroke->timeline = getHostTimeSeconds();

    selectStroke (stroke->id);
}

void AnnotationLayer::discardPendingStroke()
{
    isDrawing = false;
    pendingStroke.clear();
    repaint();
}

//==============================================================================
void AnnotationLayer::mouseMove (const juce::MouseEvent& e)
{
    keyboardCrosshair = false;   // the pointer takes the crosshair back

    // While a button is held the crosshair belongs to mouseDown and mouseDrag.
    if (! mouseIsDown)
    {
        crosshairPos = e.position;
        mouseInside = true;
    }

    applyTimerPolicy();
    repaint();
}

void AnnotationLayer::mouseExit (const juce::MouseEvent&)
{
    // A drag that runs past the edge keeps its crosshair, as mouseInside is cleared only with the
    // button up.
    if (! mouseIsDown)
    {
        mouseInside = false;
        repaint();
    }

    applyTimerPolicy();
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
}

void AnnotationLayer::mouseDown (const juce::MouseEvent& e)
{
    // Comes before any branch, so it runs for popup clicks and double clicks as well.
    if (onAnyMouseDown)
        onAnyMouseDown();

    if (e.mods.isPopupMenu())
    {
        // A popup click in the middle of a drawing abandons the stroke.
        discardPendingStroke();
        showContextMenu (e.position, e.getScreenPosition());
        return;
    }

    switch (toolMode)
    {
        case ToolMode::Measure:
            // The second press of a double click is left to mouseDoubleClick, which opens the note
            // editor.
            if (e.getNumberOfClicks() >= 2)
                return;

            crosshairPos = e.position;
            mouseIsDown = mouseInside = true;

            // Null means a meter is already close by, and then the present selection stays.
            if (auto* meter = addMeasurementAt (e.position))
                selectMeasurement (meter->id);

            repaint();
            break;

        case ToolMode::Pencil:
            model.pushUndoState();
            isDrawing = true;
            pendingStroke = { e.position };
            crosshairPos = e.position;
            mouseIsDown = mouseInside = true;
            repaint();
            break;

        case ToolMode::Select:
            if (e.getNumberOfClicks() >= 2)
                return;

            // Meters are asked before strokes, so a meter line that crosses a drawing can still be
            // picked.
            if (auto* meter = hitTestMeasurement (e.position))
                selectMeasurement (meter->id);
            else if (const auto stroke = hitTestStroke (e.position); ! stroke.isNull())
                selectStroke (stroke);
            else
                clearSelection();

            break;
    }
}

void AnnotationLayer::mouseDrag (const juce::MouseEvent& e)
{
    if (toolMode == ToolMode::Measure)
    {
        crosshairPos = e.position;
        mouseInside = true;
        repaint();
    }
    else if (toolMode == ToolMode::Pencil && isDrawing)
    {
        // Points nearer to the last one than the tolerance are skipped, which keeps slow drags
        // from piling up points.
        if (pendingStroke.empty() || pendingStroke.back().getDistanceFrom (e.position) >= strokeTolerance)
            pendingStroke.push_back (e.position);

        crosshairPos = e.position;
        repaint();
    }
}

void AnnotationLayer::mouseUp (const juce::MouseEvent&)
{
    mouseIsDown = false;

    if (toolMode == ToolMode::Pencil && isDrawing)
    {
        // Cleared before the commit, so callbacks set off by the model no longer find a stroke in
        // progress.
        isDrawing = false;

        // A press without enough movement leaves a single point, which makes no line.
        if (pendingStroke.size() >= 2)
            commitPendingStroke();

        pendingStroke.clear();
        repaint();
    }
}

// Opens the note editor of the topmost match in a fixed order: snapshot, then stroke, then meter.
// Snapshots and strokes answer in any tool, meters only in Measure and Select.
void AnnotationLayer::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto anchor = anchorFor (e.position);

    if (auto* snapshot = hitTestSnapshot (e.position))
    {
        // The id is copied and the record looked up again after selecting, because
        // onSelectionChanged may change the model and leave the first pointer dangling.
        const auto id = snapshot->id;
        selectSnapshot (id);

        if (auto* still = AnnotationModel::findById (model.snapshots, id); still != nullptr && onEditSnapshotNote)
            onEditSnapshotNote (still, anchor);

        return;
    }

    if (const auto strokeId = hitTestStroke (e.position); ! strokeId.isNull())
    {
        selectStroke (strokeId);

        if (auto* stroke = AnnotationModel::findById (model.strokes, strokeId); stroke != nullptr && onEditStrokeNote)
            onEditStrokeNote (stroke, anchor);

        return;
    }

    if (toolMode == ToolMode::Measure || toolMode == ToolMode::Select)
    {
        if (auto* meter = hitTestMeasurement (e.position))
        {
            const auto id = meter->id;
            selectMeasurement (id);

            if (auto* still = AnnotationModel::findById (model.measurements, id); still != nullptr && onEditMeasurementNote)
                onEditMeasurementNote (still, anchor);
        }
    }
}

void AnnotationLayer::focusGained (FocusChangeType cause)
{
    // Focus set directly by code counts as keyboard focus too. The flag also decides whether paint
    // draws the focus ring.
    focusFromKeyboard = cause != focusChangedByMouseClick;

    // The keyboard's crosshair starts where the pointer last was, or in the middle.
    if (focusFromKeyboard && ! mouseInside && ! mouseIsDown)
    {
        if (! getLocalBounds().toFloat().contains (crosshairPos))
            crosshairPos = getLocalBounds().toFloat().getCentre();

        keyboardCrosshair = true;
    }

    applyTimerPolicy();
    repaint();
}

void AnnotationLayer::focusLost (FocusChangeType)
{
    keyboardCrosshair = focusFromKeyboard = false;
    applyTimerPolicy();
    repaint();
}

// Moves the crosshair by bands, pixels and decibels from its present place, or from the middle if
// that lies outside the component, and hands it to the keyboard until the pointer moves or focus
// goes.
void AnnotationLayer::moveKeyboardCrosshair (int bandSteps, int pixelSteps, int decibelSteps)
{
    auto p = getLocalBounds().toFloat().contains (crosshairPos) ? crosshairPos : getLocalBounds().toFloat().getCentre();

    if (bandSteps != 0)
    {
        // From band centre to band centre of the grid shown (or of the analysis when hidden).
        const auto visible = getVisibleBandCount ? getVisibleBandCount() : 0;
        // Falls back to 31 bands when no count can be asked for; the lower limit of 1 keeps n - 1
        // from going negative when the analysis reports none.
        const auto n = visible > 0 ? visible : juce::jmax (1, getBandCount ? getBandCount() : 31);
        // Steps stop at the outermost bands: with 31 bands, Right in band 30 stays in band 30, at
        // its centre.
        const auto band = juce::jlimit (0, n - 1, bandOfFrequency (frequencyAtX (p.x), n) + bandSteps);
        p.x = xOfFrequency (bandCentreFrequency (band, n));
    }

    p.x += (float) pixelSteps;

    // Rounding first makes the steps land on whole decibels: from -37.4, Up goes to -36 and Down
    // to -38.
    if (decibelSteps != 0)
        p.y = yOfLevel (std::round (levelAtY (p.y)) + (float) decibelSteps);

    const auto area = getLocalBounds().toFloat();
    // The far limit is one pixel inside, because contains excludes the right and bottom edges and
    // the next key press would otherwise jump to the middle. The inner limit of 0 keeps the range
    // valid for an empty component.
    crosshairPos = { juce::jlimit (0.0f, juce::jmax (0.0f, area.getWidth() - 1.0f), p.x),
                     juce::jlimit (0.0f, juce::jmax (0.0f, area.getHeight() - 1.0f), p.y) };
    keyboardCrosshair = focusFromKeyboard = true;
    applyTimerPolicy();
    refreshAccessibleItems();
    repaint();
}

// Does what a single click does in Measure and Select. It needs the keyboard's crosshair, so
// Return cannot act at a place the pointer left behind, and it adds nothing with the pencil.
void AnnotationLayer::clickAtCrosshair()
{
    if (! keyboardCrosshair || ! getLocalBounds().toFloat().contains (crosshairPos))
        return;

    if (toolMode == ToolMode::Measure)
    {
        if (auto* meter = addMeasurementAt (crosshairPos))
            selectMeasurement (meter->id);
    }
    else if (toolMode == ToolMode::Select)
    {
        if (auto* meter = hitTestMeasurement (crosshairPos))
            selectMeasurement (meter->id);
        else if (const auto stroke = hitTestStroke (crosshairPos); ! stroke.isNull())
            selectStroke (stroke);
        else
            clearSelection();
    }

    repaint();
}

bool AnnotationLayer::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();

    // Arrows and Return are taken only without Command, Alt or Ctrl, so shortcuts that combine
    // them reach other handlers.
    if (! mods.isCommandDown() && ! mods.isAltDown() && ! mods.isCtrlDown())
    {
        const auto fine = mods.isShiftDown();

        if (key.isKeyCode (juce::KeyPress::leftKey))   { moveKeyboardCrosshair (fine ? 0 : -1, fine ? -1 : 0, 0); return true; }
        if (key.isKeyCode (juce::KeyPress::rightKey))  { moveKeyboardCrosshair (fine ? 0 : 1, fine ? 1 : 0, 0); return true; }
        if (key.isKeyCode (juce::KeyPress::upKey))     { moveKeyboardCrosshair (0, 0, 1); return true; }
        if (key.isKeyCode (juce::KeyPress::downKey))   { moveKeyboardCrosshair (0, 0, -1); return true; }

        if (key.isKeyCode (juce::KeyPress::returnKey) && ! fine)
        {
            clickAtCrosshair();
            return true;
        }
    }

    // Both the key code and the text character are checked, since with a modifier held the text
    // can be a control character instead of the letter.
    const auto isZ = juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) key.getKeyCode()) == 'z'
                  || juce::CharacterFunctions::toLowerCase (key.getTextCharacter()) == 'z';

    if (! mods.isCommandDown() || ! isZ)
        return false;

    if (mods.isShiftDown())
    {
        if (model.canRedo())
            model.redo();
    }
    else if (model.canUndo())
    {
        model.undo();
    }

    // The shortcut counts as handled even with nothing to undo or redo, so it does not travel on
    // to a parent component.
    return true;
}

//==============================================================================
AnnotationLayer::MenuTargets AnnotationLayer::menuTargetsAt (juce::Point<float> p) const
{
    MenuTargets targets;
    targets.position = p;

    if (auto* band = hitTestBand (p))
        targets.band = band->id;
    else
        targets.band = juce::Uuid::null();

    targets.stroke = hitTestStroke (p);

    if (auto* snapshot = hitTestSnapshot (p))
        targets.snapshot = snapshot->id;
    else
        targets.snapshot = juce::Uuid::null();

    return targets;
}

juce::PopupMenu AnnotationLayer::buildContextMenu (juce::Point<float> p)
{
    const auto targets = menuTargetsAt (p);
    juce::PopupMenu menu;

    if (! targets.band.isNull())
    {
        menu.addItem (editBand, "Edit Band...");
        menu.addItem (deleteBand, "Delete Band");
        menu.addSeparator();
    }

    if (! targets.stroke.isNull())
    {
        menu.addItem (editDrawing, "Edit Drawing...");
        menu.addItem (deleteDrawing, "Delete Drawing");
        menu.addSeparator();
    }

    if (! targets.snapshot.isNull())
    {
        menu.addItem (editSnapshot, "Edit Snapshot...");
        menu.addItem (deleteSnapshot, "Delete Snapshot");
        menu.addSeparator();
    }

    menu.addItem (undoItem, "Undo", model.canUndo());
    menu.addItem (redoItem, "Redo", model.canRedo());
    menu.addSeparator();
    menu.addItem (clearAllItem, "Clear All Annotations");
    return menu;
}

std::function<void (int)> AnnotationLayer::contextMenuResult (juce::Point<float> position)
{
    // The safe pointer covers a layer deleted while its menu is open. The targets are fixed when
    // the callback is made, so the chosen item acts on what was under the click, wherever the
    // pointer is by then.
    return [safeThis = juce::Component::SafePointer<AnnotationLayer> (this), targets = menuTargetsAt (position)] (int item)
    {
        if (auto* layer = safeThis.getComponent())
            layer->performMenuItem (item, targets);
    };
}

void AnnotationLayer::showContextMenu (juce::Point<float> position, juce::Point<int> screenPosition)
{
    buildContextMenu (position).showMenuAsync (juce::PopupMenu::Options().withTargetScreenArea ({ screenPosition.x, screenPosition.y, 1, 1 }),
                                               contextMenuResult (position));
}

// Looks each target up again before acting, because an undo or another edit may have removed it
// while the menu was open. Undo states are pushed only once the record is known to exist.
void AnnotationLayer::performMenuItem (int item, const MenuTargets& targets)
{
    switch (item)
    {
        case editBand:
            if (auto* band = AnnotationModel::findById (model.bands, targets.band); band != nullptr && onEditBandNote)
            {
                const auto id = band->id;
                applySelection (id, juce::Uuid::null(), juce::Uuid::null(), juce::Uuid::null());

                if (auto* still = AnnotationModel::findById (model.bands, id))
                {
                    // The editor is anchored at the band's middle along its own axis and at half
                    // the component across the other. A level band with edges at y 100 and 200
                    // gets y 150 and half the width.
                    const auto centre = still->type != 0
                        ? juce::Point<int> (getWidth() / 2, (int) ((yOfLevel (still->value1) + yOfLevel (still->value2)) / 2.0f))
                        : juce::Point<int> ((int) ((xOfFrequency (still->value1) + xOfFrequency (still->value2)) / 2.0f), getHeight() / 2);
                    onEditBandNote (still, getPosition() + centre);
                }
            }
            break;

        case deleteBand:
            if (AnnotationModel::findById (model.bands, targets.band) != nullptr)
            {
                model.pushUndoState();
                model.removeBand (targets.band);
            }
            break;

        case editDrawing:
            if (AnnotationModel::findById (model.strokes, targets.stroke) != nullptr && onEditStrokeNote)
            {
                selectStroke (targets.stroke);

                if (auto* stroke = AnnotationModel::findById (model.strokes, targets.stroke))
                    onEditStrokeNote (stroke, anchorFor (targets.position));
            }
            break;

        case deleteDrawing:
            if (AnnotationModel::findById (model.strokes, targets.stroke) != nullptr)
            {
                model.pushUndoState();
                model.removeStroke (targets.stroke);
            }
            break;

        case editSnapshot:
            if (AnnotationModel::findById (model.snapshots, targets.snapshot) != nullptr && onEditSnapshotNote)
            {
                selectSnapshot (targets.snapshot);

                if (auto* snapshot = AnnotationModel::findById (model.snapshots, targets.snapshot))
                    onEditSnapshotNote (snapshot, anchorFor (targets.position));
            }
            break;

        case deleteSnapshot:
            if (AnnotationModel::findById (model.snapshots, targets.snapshot) != nullptr)
            {
                model.pushUndoState();
                model.removeSnapshot (targets.snapshot);
            }
            break;

        case undoItem:
            model.undo();
            break;

        case redoItem:
            model.redo();
            break;

        case clearAllItem:
            // Pushed before the selection and the records go, so that clearing can be undone as a
            // single step.
            model.pushUndoState();
            clearSelection();
            model.clearAll();
            break;

        // A menu closed without a choice reports 0, which JUCE does not allow as an item id, so it
        // ends here.
        default:
            break;
    }
}

//==============================================================================
AnnotationPainter::State AnnotationLayer::paintState() const
{
    AnnotationPainter::State s;
    s.width = getWidth();
    s.height = getHeight();
    s.selectedBand = selectedBandId;
    s.selectedStroke = selectedStrokeId;
    s.selectedSnapshot = selectedSnapshotId;
    s.selectedMeasurement = selectedMeasurementId;
    s.polyStates = &dance.getPolyStates();
    // A null pointer tells the painter that no stroke is being drawn.
    s.pendingStroke = isDrawing ? &pendingStroke : nullptr;
    s.crosshair = crosshairPos;
    s.crosshairShown = isCrosshairShown();
    s.mouseDown = mouseIsDown;

    // The read-out asks the spectrum for the meter's values once per paint.
    if (s.crosshairShown)
        s.crosshairText = crosshairText();

    return s;
}

void AnnotationLayer::paint (juce::Graphics& g)
{
    const auto s = paintState();
    // Remembered so that tick can tell whether the text on screen is out of date and which area it
    // covers.
    paintedCrosshairText = s.crosshairText;
    painter.paint (g, s);

    // The ring is shown only for focus that did not come from a click; the false argument leaves
    // out focus held by a child.
    if (focusFromKeyboard && hasKeyboardFocus (false))
        ToolbarTokens::drawFocusRing (g, getLocalBounds().toFloat());
}

juce::Rectangle<int> AnnotationLayer::crosshairBoxFor (const juce::String& text) const
{
    return painter.crosshairBoxFor (text, crosshairPos, getWidth(), getHeight());
}

juce::Rectangle<int> AnnotationLayer::capturedStrokesArea (const AnnotationSnapshot& snapshot) const
{
    return painter.capturedStrokesArea (snapshot, getWidth(), getHeight());
}

void AnnotationLayer::paintCapturedStrokes (juce::Graphics& g, const AnnotationSnapshot& snapshot, int width, int height) const
{
    painter.paintCapturedStrokes (g, snapshot, width, height);
}

// Builds the read-out in parts: frequency and level, an optional collision text, then an optional
// comparison with the selected snapshot. tick compares the result with the painted text, so any
// visible change of a value leads to a repaint.
juce::String AnnotationLayer::crosshairText() const
{
    const auto f = frequencyAtX (crosshairPos.x);
    const auto frequency = f >= 1000.0f ? juce::String (f / 1000.0f, 2) + " kHz" : juce::String (f, 2) + " Hz";
    float level, drMin, drMax;

    // The three values are filled only when the meter answers, so each later use of them depends
    // on live. The meter is asked in any tool, as the snapshot comparison needs its level too.
    const auto live = readMeterAt && readMeterAt (f, level, drMin, drMax);
    // Measure shows the meter's level and range; otherwise the level is that of the crosshair's
    // own height, as in "440.00 Hz,  -37.50 dB".
    auto text = toolMode == ToolMode::Measure && live
                    ? frequency + "   Lvl " + signedText (level, 1) + " dB   DR " + signedText (drMin, 1) + " to " + signedText (drMax, 1) + " dB"
                    : frequency + ",  " + signedText (levelAtY (crosshairPos.y), 2) + " dB";

    if (const auto collision = collisionAt ? collisionAt (f) : juce::String(); collision.isNotEmpty())
        text << "   " << collision;

    // With a snapshot selected, its level here and the live level's difference to it.
    const auto* reference = selectedSnapshotId.isNull() ? nullptr : AnnotationModel::findById (model.snapshots, selectedSnapshotId);
    // Stays empty when no snapshot is selected, its record is gone, or no level can be read at
    // this frequency; the text then ends without a comparison.
    const auto referenceLevel = reference != nullptr && readSnapshotAt ? readSnapshotAt (*reference, f) : std::nullopt;

    if (! referenceLevel.has_value())
        return text;

    auto comparison = "   Ref " + minusSignedText (*referenceLevel, 1) + " dB";

    // Positive when the live level is above the snapshot: live -20.0 against a reference of -23.5
    // reads +3.5.
    if (live)
        comparison << juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 \xce\x94 ")) << minusSignedText (level - *referenceLevel, 1) << " dB";

    return text + comparison;
}


//==============================================================================
namespace
{
    // Shorter than the crosshair's text, for titles that are read aloud: 440.4 gives "440 Hz" and
    // 1250 gives "1.25 kHz". The unit is chosen before rounding, so 999.7 reads "1000 Hz".
    juce::String frequencyText (float hz)
    {
        return hz >= 1000.0f ? juce::String (hz / 1000.0f, 2) + " kHz" : juce::String (juce::roundToInt (hz)) + " Hz";
    }

    juce::String levelText (float db)
    {
        return minusSignedText (db, 1, false) + " dB";
    }

    // Only the first line of a note is added, which keeps titles short; an empty or blank first
    // line adds nothing, not even the colon.
    juce::String withNote (const juce::String& text, const juce::String& note)
    {
        const auto firstLine = note.upToFirstOccurrenceOf ("\n", false, false).trim();
        return firstLine.isEmpty() ? text : text + ": " + firstLine;
    }
}

// Rebuilds the whole list of accessible children from the model and hands it over in one update.
// Meters and drawings follow the same visibility rules as their hit tests, so a hidden one is not
// announced.
void AnnotationLayer::refreshAccessibleItems()
{
    std::vector<AccessibleItems::Entry> items;
    const auto h = getHeight();

    if (model.layersVisible)
    {
        for (const auto* meter : model.measurements)
        {
            if (! meter->visible)
                continue;

            AccessibleItems::Entry item;
            float level = 0.0f, drMin = 0.0f, drMax = 0.0f;
            item.title = frequencyText (meter->freq);

            // The dynamic range is spoken as one span instead of two limits: -30 to -12 gives 18.0
            // dB. It is held at 0 or above in case the limits arrive reversed.
            if (readMeterAt && readMeterAt (meter->freq, level, drMin, drMax))
                item.title << ", " << levelText (level) << ", DR " << juce::String (juce::jmax (0.0f, drMax - drMin), 1) << " dB";

            item.title = withNote (item.title, meter->note);
            // A meter is only a line, so its item gets a strip 8 pixels wide around it: a line at
            // x 100 covers 96 to 104.
            item.bounds = { juce::roundToInt (xOfFrequency (meter->freq)) - 4, 0, 8, h };
            items.push_back (std::move (item));
        }

        for (const auto* stroke : model.strokes)
        {
            if (! stroke->visible || stroke->points.size() < 2)
                continue;

            // A stroke may run in either direction or double back, so its ends need not be its
            // lowest and highest frequencies.
            auto lo = stroke->points.front().first, hi = lo;

            for (const auto& p : stroke->points)
            {
                lo = juce::jmin (lo, p.first);
                hi = juce::jmax (hi, p.first);
            }

            AccessibleItems::Entry item;
            item.title = withNote ("Drawing " + frequencyText (lo) + juce::String (juce::CharPointer_UTF8 (" \xe2\x80\x93 ")) + frequencyText (hi),
                                   stroke->note);
            const auto left = juce::roundToInt (xOfFrequency (lo)), right = juce::roundToInt (xOfFrequency (hi));
            // A vertical stroke has no width; one pixel keeps its bounds from being empty.
            item.bounds = { left, 0, juce::jmax (1, right - left), h };
            items.push_back (std::move (item));
        }
    }

    for (const auto* band : model.bands)
    {
        AccessibleItems::Entry item;
        const auto lo = juce::jmin (band->value1, band->value2), hi = juce::jmax (band->value1, band->value2);
        const auto dash = juce::String (juce::CharPointer_UTF8 (" \xe2\x80\x93 "));
        item.title = withNote (band->type == 0 ? "Band " + frequencyText (lo) + dash + frequencyText (hi)
                                               : "Band " + levelText (lo) + dash + levelText (hi),
                               band->note);
        item.bounds = getLocalBounds();
        items.push_back (std::move (item));
    }

    if (isCrosshairShown())
    {
        AccessibleItems::Entry item;
        // Marked as static text because the read-out only informs and cannot be acted on.
        item.role = juce::AccessibilityRole::staticText;
        item.title = crosshairText();
        item.bounds = crosshairBox();
        items.push_back (std::move (item));
    }

    accessibleItems.update (items);
}

std::unique_ptr<juce::AccessibilityHandler> AnnotationLayer::createAccessibilityHandler()
{
    // The group role presents the layer as the container of its items; its title and help text
    // come from the constructor.
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}
