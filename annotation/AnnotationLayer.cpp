#include "annotation/AnnotationLayer.h"
#include "model/PointScaling.h"

namespace
{
    constexpr float lowestStrokeFrequency = 17.0f, highestStrokeFrequency = 24000.0f;
    constexpr float lowestStrokeLevel = -125.0f, highestStrokeLevel = 20.0f;
    constexpr float floorLevel = -100.0f;
    constexpr int timerHz = 30;

    const juce::Colour accent { 0xff00c9db };
    const juce::Colour arrowColour { 0xffff6b6b };
    const juce::Colour labelShadow { 0xaa000000 };

    float bandEdgeFrequency (int k, int n)
    {
        return 20.0f * std::pow (1000.0f, (float) k / (float) n);
    }

    int bandOfFrequency (float f, int n)
    {
        if (f < 20.0f)
            return 0;

        const auto k = (int) std::floor (std::log (juce::jmin (f, 20000.0f) / 20.0f) / std::log (1000.0f) * (float) n);
        return juce::jlimit (0, n - 1, k);
    }

    juce::String signedText (float v, int decimals)
    {
        return (v >= 0.0f ? "+" : "") + juce::String (v, decimals);
    }

    /** Distance of p from the segment a-b, as the stroke simplification measures it. */
    double distanceFromSegment (juce::Point<float> p, juce::Point<float> a, juce::Point<float> b)
    {
        const auto px = (double) p.x, py = (double) p.y;
        const auto ax = (double) a.x, ay = (double) a.y, bx = (double) b.x, by = (double) b.y;
        const auto dx = bx - ax, dy = by - ay;
        const auto lengthSquared = dx * dx + dy * dy;
        const auto distanceTo = [&] (double x, double y) { return std::hypot (px - x, py - y); };

        if (lengthSquared <= 0.0)
            return distanceTo (ax, ay);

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
    model.addListener (this);
    range.addListener (this);
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
    setWantsKeyboardFocus (true);
}

AnnotationLayer::~AnnotationLayer()
{
    stopTimer();
    model.removeListener (this);
    range.removeListener (this);
}

//==============================================================================
float AnnotationLayer::xOfFrequency (float f) const
{
    return (float) getWidth() * std::log (f / range.minFreq) / std::log (range.maxFreq / range.minFreq);
}

float AnnotationLayer::frequencyAtX (float x) const
{
    const auto w = juce::jmax (1.0f, (float) getWidth());
    return range.minFreq * std::pow (range.maxFreq / range.minFreq, x / w);
}

float AnnotationLayer::yOfLevel (float v) const
{
    return (float) getHeight() * (1.0f - (v - range.minDB) / (range.maxDB - range.minDB));
}

float AnnotationLayer::levelAtY (float y) const
{
    const auto h = juce::jmax (1.0f, (float) getHeight());
    return range.minDB + (1.0f - y / h) * (range.maxDB - range.minDB);
}

juce::Point<int> AnnotationLayer::anchorFor (juce::Point<float> local) const
{
    return getPosition() + juce::Point<int> ((int) local.x, (int) local.y);
}

//==============================================================================
void AnnotationLayer::setToolMode (ToolMode mode)
{
    if (mode == toolMode)
        return;

    toolMode = mode;
    clearSelection();
    discardPendingStroke();
    mouseIsDown = false;
    mouseInside = false;
    setMouseCursor (juce::MouseCursor::CrosshairCursor);
    applyTimerPolicy();
    repaint();
}

void AnnotationLayer::applySelection (const juce::Uuid& band, const juce::Uuid& stroke, const juce::Uuid& snapshot, const juce::Uuid& measurement)
{
    if (band == selectedBandId && stroke == selectedStrokeId && snapshot == selectedSnapshotId && measurement == selectedMeasurementId)
        return;

    selectedBandId = band;
    selectedStrokeId = stroke;
    selectedSnapshotId = snapshot;
    selectedMeasurementId = measurement;

    if (onSelectionChanged)
        onSelectionChanged();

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
    pruneSelection();

    // An undo or a restored session may bring back strokes scaled for another band count.
    lastBandCount = 0;
    reconcilePerBandStrokes();
    applyTimerPolicy();
    repaint();
}

void AnnotationLayer::timerCallback()
{
    reconcilePerBandStrokes();

    // Only what moved is painted again: the dancing strokes, or the crosshair's read-out.
    if (updateStrokePolySmoothing())
        repaint();
    else if (isCrosshairShown() && crosshairText() != paintedCrosshairText)
        repaint (crosshairBoxFor (paintedCrosshairText).getUnion (crosshairBox()).expanded (2));
}

void AnnotationLayer::applyTimerPolicy()
{
    const auto anyVisibleStroke = std::any_of (model.strokes.begin(), model.strokes.end(), [] (const auto* s) { return s->visible; });

    if (anyVisibleStroke || (toolMode == ToolMode::Measure && mouseInside))
    {
        if (! isTimerRunning())
            startTimerHz (timerHz);
    }
    else
    {
        stopTimer();
    }
}

void AnnotationLayer::reconcilePerBandStrokes()
{
    if (! getBandCount)
        return;

    const auto count = getBandCount();

    if (count <= 0 || count == lastBandCount)
        return;

    lastBandCount = count;
    auto changed = false;

    for (auto* stroke : model.strokes)
    {
        const auto row = juce::jlimit (0, (int) AnalyzerOptions::pointScales.size() - 1, stroke->pointScale);

        if (AnalyzerOptions::pointScales[(size_t) row].scale > 0.0f)
            continue;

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

bool AnnotationLayer::updateStrokePolySmoothing()
{
    if (! bandDanceDataAt)
    {
        const auto hadRails = ! polyStates.empty();
        polyStates.clear();
        return hadRails;
    }

    const auto approach = [] (float& rail, float target)
    {
        const auto before = rail;
        const auto next = rail + danceSmoothing * (target - rail);
        rail = std::abs (target - next) < danceRestingDistanceDb || juce::exactlyEqual (next, rail) ? target : next;
        return ! juce::exactlyEqual (rail, before);
    };

    const auto settle = [] (float& rail, float target)
    {
        const auto before = rail;
        rail = target;
        return ! juce::exactlyEqual (rail, before);
    };

    auto moved = false;
    const auto statesBefore = polyStates.size();

    polyStates.erase (std::remove_if (polyStates.begin(), polyStates.end(),
                                      [this] (const auto& s) { return AnnotationModel::findById (model.strokes, s.strokeId) == nullptr; }),
                      polyStates.end());
    moved = polyStates.size() != statesBefore;

    for (auto* stroke : model.strokes)
    {
        if (! stroke->visible || stroke->points.size() < 2)
            continue;

        auto& state = polyStateFor (*stroke);

        for (size_t i = 0; i < stroke->points.size(); ++i)
        {
            const auto [f, d] = stroke->points[i];
            float level, activity, lo, hi;

            if (bandDanceDataAt (f, level, activity, lo, hi))
            {
                const auto cap = i < stroke->caps.size() ? stroke->caps[i] : d;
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
    }

    return moved;
}

void AnnotationLayer::freezePolygonRailsInto (FreehandStroke& stroke) const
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

//==============================================================================
FrequencyMeasurement* AnnotationLayer::hitTestMeasurement (juce::Point<float> p) const
{
    if (! model.layersVisible)
        return nullptr;

    FrequencyMeasurement* best = nullptr;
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
    const auto clampY = [h] (float y) { return juce::jlimit (0.0f, h, y); };

    for (auto* snapshot : model.snapshots)
    {
        if (! snapshot->visible)
            continue;

        const auto& fft = snapshot->fftMagnitudes;
        const auto column = (int) p.x;

        if (fft.size() >= 2 && snapshot->fftLayerVisible && column >= 0 && column < w && snapshot->sampleRate > 0.0)
        {
            const auto ratio = (double) range.maxFreq / range.minFreq;
            const auto binsPerHz = (double) snapshot->fftSize / snapshot->sampleRate;
            const auto bLo = range.minFreq * std::pow (ratio, column / (double) w) * binsPerHz;
            const auto bHi = range.minFreq * std::pow (ratio, (column + 1) / (double) w) * binsPerHz;
            const auto count = (int) fft.size();
            float value;

            if (bHi - bLo >= 1.0)
            {
                value = floorLevel;
                const auto end = juce::jmin ((int) std::ceil (bHi), count);

                for (auto i = juce::jmax (0, (int) bLo); i < end; ++i)
                    value = juce::jmax (value, fft[(size_t) i]);
            }
            else
            {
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
            const auto withRange = snapshot->bandDrMin.size() >= (size_t) n;

            for (int i = 0; i < juce::jmin (n, (int) snapshot->bandMagnitudes.size()); ++i)
            {
                if (p.x < xOfFrequency (bandEdgeFrequency (i, n)) || p.x > xOfFrequency (bandEdgeFrequency (i + 1, n)))
                    continue;

                const auto top = clampY (yOfLevel (snapshot->bandMagnitudes[(size_t) i]));

                if (! withRange ? std::abs (p.y - top) <= snapshotHitDistance
                                : (p.y >= top - snapshotHitDistance && p.y <= clampY (yOfLevel (snapshot->bandDrMin[(size_t) i])) + snapshotHitDistance))
                    return snapshot;
            }
        }
    }

    return nullptr;
}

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

        if (std::abs (band->value1 - band->value2) < 0.01f)
        {
            distance = std::abs (position - edge (band->value1));

            if (distance >= bandHitDistance)
                continue;
        }
        else
        {
            const auto lo = juce::jmin (edge (band->value1), edge (band->value2));
            const auto hi = juce::jmax (edge (band->value1), edge (band->value2));

            if (position < lo - bandHitDistance || position > hi + bandHitDistance)
                continue;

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

FrequencyMeasurement* AnnotationLayer::addMeasurementAt (juce::Point<float> p)
{
    const auto f = frequencyAtX (juce::jlimit (0.0f, (float) getWidth(), p.x));
    const auto bands = getVisibleBandCount ? getVisibleBandCount() : 0;
    float target, tolerance;

    if (bands > 0)
    {
        const auto k = bandOfFrequency (f, bands);
        const auto lo = bandEdgeFrequency (k, bands), hi = bandEdgeFrequency (k + 1, bands);
        target = std::sqrt (lo * hi);
        tolerance = (hi - lo) / 2.0f;
    }
    else
    {
        target = juce::jlimit (20.0f, 20000.0f, f);
        tolerance = 0.12f * target;
    }

    for (const auto* meter : model.measurements)
        if (std::abs (meter->freq - target) <= tolerance)
            return nullptr;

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
        const auto [a, b] = work.back();
        work.pop_back();

        if (b - a < 2)
            continue;

        auto farthest = a + 1;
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

void AnnotationLayer::commitPendingStroke()
{
    const auto kept = simplify (pendingStroke, strokeTolerance);
    std::vector<StrokePoint> points;

    for (const auto& p : kept)
        points.emplace_back (juce::jlimit (lowestStrokeFrequency, highestStrokeFrequency, frequencyAtX (p.x)),
                             juce::jlimit (lowestStrokeLevel, highestStrokeLevel, levelAtY (p.y)));

    auto* stroke = model.addStroke (std::move (points));

    if (stroke == nullptr)
        return;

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
    if (onAnyMouseDown)
        onAnyMouseDown();

    if (e.mods.isPopupMenu())
    {
        discardPendingStroke();
        showContextMenu (e.position, e.getScreenPosition());
        return;
    }

    switch (toolMode)
    {
        case ToolMode::Measure:
            if (e.getNumberOfClicks() >= 2)
                return;

            crosshairPos = e.position;
            mouseIsDown = mouseInside = true;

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
        isDrawing = false;

        if (pendingStroke.size() >= 2)
            commitPendingStroke();

        pendingStroke.clear();
        repaint();
    }
}

void AnnotationLayer::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto anchor = anchorFor (e.position);

    if (auto* snapshot = hitTestSnapshot (e.position))
    {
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

bool AnnotationLayer::keyPressed (const juce::KeyPress& key)
{
    const auto mods = key.getModifiers();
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
            model.pushUndoState();
            clearSelection();
            model.clearAll();
            break;

        default:
            break;
    }
}

//==============================================================================
void AnnotationLayer::paint (juce::Graphics& g)
{
    if (getWidth() < 1 || getHeight() < 1)
        return;

    paintBands (g);
    paintModifications (g);
    paintStrokes (g);
    paintSnapshotStrokes (g);
    paintCrosshair (g);
}

void AnnotationLayer::paintLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box, juce::Justification justification) const
{
    g.setFont (10.0f);
    g.setColour (labelShadow);
    g.drawText (text, box.translated (1, 1), justification, false);
    g.setColour (juce::Colours::white.withAlpha (0.9f));
    g.drawText (text, box, justification, false);
}

void AnnotationLayer::paintBands (juce::Graphics& g) const
{
    const auto w = (float) getWidth(), h = (float) getHeight();

    for (const auto* band : model.bands)
    {
        const auto selected = band->id == selectedBandId;
        const auto single = std::abs (band->value1 - band->value2) < 0.01f;
        const auto volume = band->type != 0;
        const auto a = volume ? yOfLevel (band->value1) : xOfFrequency (band->value1);
        const auto b = volume ? yOfLevel (band->value2) : xOfFrequency (band->value2);
        const auto lo = juce::jmin (a, b), hi = juce::jmax (a, b);

        if (! single)
        {
            g.setColour (band->colour.withAlpha (selected ? 0.12f : 0.06f));
            g.fillRect (volume ? juce::Rectangle<float> (0.0f, lo, w, hi - lo) : juce::Rectangle<float> (lo, 0.0f, hi - lo, h));
        }

        g.setColour (band->colour.withAlpha (selected ? 0.7f : 0.4f));
        const auto thickness = selected ? 2.0f : 1.0f;

        for (const auto edge : { a, b })
        {
            if (volume)
                g.drawLine (0.0f, edge, w, edge, thickness);
            else
                g.drawLine (edge, 0.0f, edge, h, thickness);

            if (single)
                break;
        }

        if (band->note.isNotEmpty())
        {
            const auto start = band->note.substring (0, 25);   // never measures the whole note
            const auto text = start.length() > 24 ? start.substring (0, 24) + "..." : start;

            if (volume)
                paintLabel (g, text, { 12, (int) ((lo + hi) / 2.0f - 7.0f), 160, 14 }, juce::Justification::centredLeft);
            else
                paintLabel (g, text, { (int) ((lo + hi) / 2.0f - 40.0f), 12, 160, 14 }, juce::Justification::centred);
        }
    }
}

void AnnotationLayer::paintModifications (juce::Graphics& g) const
{
    if (model.modifications.isEmpty() || model.bands.isEmpty())
        return;

    const auto w = (float) getWidth(), h = (float) getHeight();

    for (const auto* mod : model.modifications)
    {
        const auto* band = AnnotationModel::findById (model.bands, mod->bandId);

        if (band == nullptr)
            continue;

        const auto volume = band->type != 0;
        const auto single = std::abs (band->value1 - band->value2) < 0.01f;
        const auto nearValue = mod->nearIsValue1 ? band->value1 : band->value2;
        const auto farValue = mod->nearIsValue1 ? band->value2 : band->value1;
        const auto clampTarget = [volume] (float v)
        {
            return volume ? juce::jlimit (lowestStrokeLevel, highestStrokeLevel, v) : juce::jlimit (lowestStrokeFrequency, highestStrokeFrequency, v);
        };
        const auto position = [&] (float v) { return volume ? yOfLevel (v) : xOfFrequency (v); };

        struct MovedEdge { float from, to; const juce::String& text; };
        const MovedEdge edges[] { { nearValue, clampTarget (nearValue + mod->delta), mod->nearText },
                                  { farValue, clampTarget (farValue - mod->delta), mod->farText } };

        for (int e = 0; e < (single ? 1 : 2); ++e)
        {
            const auto edge = position (edges[e].from), target = position (edges[e].to);

            juce::Path line;
            line.startNewSubPath (volume ? juce::Point<float> (0.0f, target) : juce::Point<float> (target, 0.0f));
            line.lineTo (volume ? juce::Point<float> (w, target) : juce::Point<float> (target, h));
            juce::Path dashed;
            const float dashes[] { 4.0f, 4.0f };
            juce::PathStrokeType (1.0f).createDashedStroke (dashed, line, dashes, 2);
            g.setColour (accent.withAlpha (0.25f));
            g.fillPath (dashed);

            const auto shaftStart = volume ? juce::Point<float> (w / 2.0f, edge) : juce::Point<float> (edge, h / 2.0f);
            const auto shaftEnd = volume ? juce::Point<float> (w / 2.0f, target) : juce::Point<float> (target, h / 2.0f);
            g.setColour (arrowColour.withAlpha (0.7f));
            g.drawLine ({ shaftStart, shaftEnd }, 1.5f);

            const auto angle = volume ? (target > edge ? juce::MathConstants<float>::halfPi : -juce::MathConstants<float>::halfPi)
                                      : (target > edge ? 0.0f : juce::MathConstants<float>::pi);
            juce::Path head;
            const auto corner = [&] (float a) { return shaftEnd + juce::Point<float> (std::cos (a), std::sin (a)) * 6.0f; };
            constexpr auto third = juce::MathConstants<float>::twoPi / 3.0f;
            head.addTriangle (corner (angle), corner (angle + third), corner (angle - third));
            g.fillPath (head);

            if (edges[e].text.isNotEmpty())
            {
                if (volume)
                    paintLabel (g, edges[e].text, { (int) (w / 2.0f) + 8, (int) ((edge + target) / 2.0f - 7.0f), 60, 14 }, juce::Justification::centredLeft);
                else
                    paintLabel (g, edges[e].text, { (int) ((edge + target) / 2.0f - 30.0f), (int) (h / 2.0f) - 18, 60, 14 }, juce::Justification::centred);
            }
        }
    }
}

void AnnotationLayer::paintStrokePoly (juce::Graphics& g, const FreehandStroke& stroke, const std::vector<float>& a,
                                       const std::vector<float>& b, float alpha) const
{
    const auto n = stroke.points.size();

    if (n < 2 || a.size() != n || b.size() != n)
        return;

    const auto h = (float) getHeight();
    const auto y = [&] (float v) { return juce::jlimit (0.0f, h, yOfLevel (v)); };
    juce::Path polygon;
    polygon.startNewSubPath (xOfFrequency (stroke.points[0].first), y (juce::jmax (a[0], b[0])));

    for (size_t i = 1; i < n; ++i)
        polygon.lineTo (xOfFrequency (stroke.points[i].first), y (juce::jmax (a[i], b[i])));

    for (auto i = n; i-- > 0;)
        polygon.lineTo (xOfFrequency (stroke.points[i].first), y (juce::jmin (a[i], b[i])));

    polygon.closeSubPath();
    g.setColour (stroke.colour.withAlpha (alpha));
    g.fillPath (polygon);
}

void AnnotationLayer::paintStrokeLine (juce::Graphics& g, const FreehandStroke& stroke, juce::Colour colour) const
{
    juce::Path line;
    line.startNewSubPath (xOfFrequency (stroke.points[0].first), yOfLevel (stroke.points[0].second));

    for (size_t i = 1; i < stroke.points.size(); ++i)
        line.lineTo (xOfFrequency (stroke.points[i].first), yOfLevel (stroke.points[i].second));

    g.setColour (colour);
    g.strokePath (line, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void AnnotationLayer::paintStrokes (juce::Graphics& g) const
{
    if (model.layersVisible)
    {
        for (const auto* stroke : model.strokes)
        {
            if (! stroke->visible || stroke->points.size() < 2)
                continue;

            for (const auto& state : polyStates)
            {
                if (state.strokeId == stroke->id)
                {
                    std::vector<float> drawn;

                    for (const auto& p : stroke->points)
                        drawn.push_back (p.second);

                    paintStrokePoly (g, *stroke, state.drUpper, state.drLower, 0.18f);
                    paintStrokePoly (g, *stroke, state.levelEdge, drawn, 0.12f);
                    break;
                }
            }

            if (stroke->labelVisible)
                paintStrokeLine (g, *stroke, stroke->colour.withAlpha (0.85f));
        }
    }

    if (isDrawing && pendingStroke.size() >= 2)
    {
        juce::Path line;
        line.startNewSubPath (pendingStroke.front());

        for (size_t i = 1; i < pendingStroke.size(); ++i)
            line.lineTo (pendingStroke[i]);

        g.setColour (juce::Colour (0x99ff6b6b));
        g.strokePath (line, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

juce::Rectangle<int> AnnotationLayer::capturedStrokesArea (const AnnotationSnapshot& snapshot) const
{
    // Grown point by point as plain edges: a rectangle union would drop every point column,
    // since a column of zero width counts as empty.
    auto left = std::numeric_limits<float>::max(), right = std::numeric_limits<float>::lowest();
    auto top = left, bottom = right;

    for (const auto& stroke : snapshot.capturedStrokes)
    {
        if (! stroke.visible || stroke.points.size() < 2)
            continue;

        for (size_t i = 0; i < stroke.points.size(); ++i)
        {
            const auto x = xOfFrequency (stroke.points[i].first);
            left = juce::jmin (left, x);
            right = juce::jmax (right, x);

            const auto grow = [&] (float v)
            {
                const auto y = yOfLevel (v);
                top = juce::jmin (top, y);
                bottom = juce::jmax (bottom, y);
            };

            grow (stroke.points[i].second);

            for (const auto* rail : { &stroke.frozenDrUpper, &stroke.frozenDrLower, &stroke.frozenLevelEdge })
                if (i < rail->size())
                    grow ((*rail)[i]);
        }
    }

    if (! (left <= right && top <= bottom))
        return {};

    // The line is 2 px wide with round caps; the polygons stay within the rails.
    const auto area = juce::Rectangle<float>::leftTopRightBottom (left, top, right, bottom).expanded (3.0f);
    return area.getIntersection (getLocalBounds().toFloat().expanded (3.0f)).getSmallestIntegerContainer();
}

void AnnotationLayer::paintCapturedStrokes (juce::Graphics& g, const AnnotationSnapshot& snapshot) const
{
    for (const auto& stroke : snapshot.capturedStrokes)
    {
        if (! stroke.visible || stroke.points.size() < 2)
            continue;

        if (! stroke.frozenDrUpper.empty())
        {
            std::vector<float> drawn;

            for (const auto& p : stroke.points)
                drawn.push_back (p.second);

            paintStrokePoly (g, stroke, stroke.frozenDrUpper, stroke.frozenDrLower, 0.18f);
            paintStrokePoly (g, stroke, stroke.frozenLevelEdge, drawn, 0.12f);
        }

        paintStrokeLine (g, stroke, stroke.colour.withAlpha (0.6f));
    }
}

void AnnotationLayer::paintSnapshotStrokes (juce::Graphics& g)
{
    if (! model.snapshotsVisible || model.snapshots.isEmpty())
    {
        frozenStrokes = {};   // the picture's memory goes with the last snapshot shown
        return;
    }

    FrozenStrokesPicture wanted;
    wanted.viewport = { range.minFreq, range.maxFreq, range.minDB, range.maxDB };
    wanted.revision = model.getRevision();
    wanted.scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    wanted.width = getWidth();
    wanted.height = getHeight();

    if (! frozenStrokes.isFor (wanted))
    {
        composeFrozenStrokes (wanted);
        frozenStrokes = std::move (wanted);
    }

    if (! frozenStrokes.image.isValid())
        return;

    // Undoing the context's scale exactly, at a whole-pixel offset: the picture is copied, not
    // resampled.
    if (juce::approximatelyEqual (frozenStrokes.scale, 1.0f))
        g.drawImageAt (frozenStrokes.image, frozenStrokes.area.getX(), frozenStrokes.area.getY());
    else
        g.drawImageTransformed (frozenStrokes.image,
                                juce::AffineTransform::scale (1.0f / frozenStrokes.scale)
                                    .translated ((float) frozenStrokes.area.getX(), (float) frozenStrokes.area.getY()));
}

void AnnotationLayer::composeFrozenStrokes (FrozenStrokesPicture& picture) const
{
    for (const auto* snapshot : model.snapshots)
        if (snapshot->visible)
            picture.area = picture.area.isEmpty() ? capturedStrokesArea (*snapshot)
                                                  : picture.area.getUnion (capturedStrokesArea (*snapshot));

    picture.area = picture.area.getIntersection (getLocalBounds());

    if (picture.area.isEmpty())
        return;

    picture.image = juce::Image (juce::Image::ARGB, juce::roundToInt ((float) picture.area.getWidth() * picture.scale),
                                 juce::roundToInt ((float) picture.area.getHeight() * picture.scale), true,
                                 juce::SoftwareImageType());
    juce::Graphics g (picture.image);
    g.addTransform (juce::AffineTransform::translation ((float) -picture.area.getX(), (float) -picture.area.getY())
                        .scaled (picture.scale));

    // Each snapshot through a transparency layer of its own opacity, covering only its strokes.
    for (const auto* snapshot : model.snapshots)
    {
        if (! snapshot->visible)
            continue;

        const auto area = capturedStrokesArea (*snapshot);

        if (area.isEmpty())
            continue;

        const auto index = (size_t) juce::jlimit (0, (int) AnalyzerOptions::snapshotOpacities.size() - 1, snapshot->opacity);
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (area);
        g.beginTransparencyLayer (AnalyzerOptions::snapshotOpacities[index].alpha);
        paintCapturedStrokes (g, *snapshot);
        g.endTransparencyLayer();
    }
}

juce::String AnnotationLayer::crosshairText() const
{
    const auto f = frequencyAtX (crosshairPos.x);
    const auto frequency = f >= 1000.0f ? juce::String (f / 1000.0f, 2) + " kHz" : juce::String (f, 2) + " Hz";
    float level, drMin, drMax;

    if (toolMode == ToolMode::Measure && readMeterAt && readMeterAt (f, level, drMin, drMax))
        return frequency + "   Lvl " + signedText (level, 1) + " dB   DR " + signedText (drMin, 1) + " to " + signedText (drMax, 1) + " dB";

    return frequency + ",  " + signedText (levelAtY (crosshairPos.y), 2) + " dB";
}

juce::Rectangle<int> AnnotationLayer::crosshairBoxFor (const juce::String& text) const
{
    const auto font = juce::Font (juce::FontOptions (11.0f));
    const auto width = (int) (juce::GlyphArrangement::getStringWidth (font, text) + 12.0f);
    const auto cx = (int) crosshairPos.x, cy = (int) crosshairPos.y;

    auto x = cx + 12;

    if (x + width > getWidth() - 4)
        x = cx - width - 8;

    auto y = cy + 12;

    if (cy + 30 > getHeight() - 4)
        y = cy - 26;

    return { juce::jmax (4, x), juce::jmax (4, y), width, 18 };
}

void AnnotationLayer::paintCrosshair (juce::Graphics& g) const
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto cx = crosshairPos.x, cy = crosshairPos.y;

    if (! (mouseInside || mouseIsDown) || cx < 0.0f || cx > w || cy < 0.0f || cy > h)
        return;

    const auto down = mouseIsDown;
    g.setColour (juce::Colours::white.withAlpha (down ? 0.5f : 0.25f));
    g.drawVerticalLine ((int) cx, 0.0f, h);
    g.drawHorizontalLine ((int) cy, 0.0f, w);

    if (down)
    {
        g.setColour (accent.withAlpha (0.7f));
        g.drawEllipse (cx - 4.0f, cy - 4.0f, 8.0f, 8.0f, 1.0f);
    }

    // The read-out asks the spectrum for the meter's values once per paint.
    const auto text = crosshairText();
    paintedCrosshairText = text;
    const auto box = crosshairBoxFor (text).toFloat();
    g.setColour (juce::Colour (0xdd1a1a2e));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (juce::Colours::white.withAlpha (down ? 0.5f : 0.25f));
    g.drawRoundedRectangle (box, 3.0f, 0.5f);
    g.setColour (juce::Colours::white.withAlpha (down ? 0.95f : 0.75f));
    g.setFont (juce::Font (juce::FontOptions (11.0f)));
    g.drawText (text, box, juce::Justification::centred, false);
}
