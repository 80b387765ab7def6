/*
 * Paints the annotations back to front: bands, their modifications, strokes and the one being
 * drawn, strokes captured in snapshots, then the crosshair with its read-out. paint() copies the
 * caller's State into `state` first, because the helpers take the view's size, the selection and
 * the crosshair from there, and xOfFrequency and yOfLevel turn frequencies and dB into pixels for
 * that size. The overloads at the end set only the fields they need and then call the same
 * helpers, so areas and pictures can be had outside a paint. Two results are kept between paints:
 * the picture of all captured strokes and the latest laid-out read-outs.
 */
#include "annotation/AnnotationPainter.h"

namespace
{
    /** The crosshair read-out's box around a text of this width: 6 px either side, 18 high. */
    juce::Point<int> crosshairBoxSize (float textWidth)
    {
        // The cast drops the fraction, so the box can be up to a pixel narrower than text plus
        // padding: 41.6 wide gives 53.6, hence 53.
        return { (int) (textWidth + 12.0f), 18 };
    }

    const juce::Colour accent { 0xff00c9db };
    const juce::Colour arrowColour { 0xffff6b6b };
    const juce::Colour labelShadow { 0xaa000000 };

    // Where a modification may move a band's edge: the range a stroke may be drawn in.
    constexpr float lowestStrokeFrequency = 17.0f, highestStrokeFrequency = 24000.0f;
    constexpr float lowestStrokeLevel = -125.0f, highestStrokeLevel = 20.0f;
}

AnnotationPainter::AnnotationPainter (const AnnotationModel& m, const ViewportRange& r)
    : model (m), range (r)
{
}

float AnnotationPainter::xOfFrequency (float f) const
{
    // The mapping is made anew for each call from the current size and range, so `state.width` and
    // `state.height` must be set before anything is converted.
    return range.mappingFor ((float) state.width, (float) state.height).xOf (f);
}

float AnnotationPainter::yOfLevel (float v) const
{
    return range.mappingFor ((float) state.width, (float) state.height).yOf (v);
}

void AnnotationPainter::paint (juce::Graphics& g, const State& stateToShow)
{
    // The copy includes pointers: `polyStates` is dereferenced without a check when strokes are
    // painted, so it must point to a live list, while `pendingStroke` may be null.
    state = stateToShow;

    // A view without a whole pixel paints nothing and leaves the kept pictures as they are.
    if (state.width < 1 || state.height < 1)
        return;

    paintBands (g);
    paintModifications (g);
    paintStrokes (g);
    paintSnapshotStrokes (g);
    paintCrosshair (g);
}

// Text is drawn twice, a dark copy one pixel right and down under the light one, so that it stays
// readable over any colour. The final `false` means text too long for the box is cut without an
// ellipsis.
void AnnotationPainter::paintLabel (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> box, juce::Justification justification) const
{
    g.setFont (10.0f);
    g.setColour (labelShadow);
    g.drawText (text, box.translated (1, 1), justification, false);
    g.setColour (juce::Colours::white.withAlpha (0.9f));
    g.drawText (text, box, justification, false);
}

void AnnotationPainter::paintBands (juce::Graphics& g) const
{
    const auto w = (float) state.width, h = (float) state.height;

    for (const auto* band : model.bands)
    {
        const auto selected = band->id == state.selectedBand;
        // Two values closer than 0.01, in Hz or dB as the band's type has it, count as one line:
        // no fill, and one edge instead of two.
        const auto single = std::abs (band->value1 - band->value2) < 0.01f;
        // A non-zero type is a range of levels, drawn across the full width; type 0 is a range of
        // frequencies, drawn over the full height.
        const auto volume = band->type != 0;
        const auto a = volume ? yOfLevel (band->value1) : xOfFrequency (band->value1);
        const auto b = volume ? yOfLevel (band->value2) : xOfFrequency (band->value2);
        // value1 and value2 may come in either order, so the pixel positions are sorted before
        // they form a rectangle; a negative width or height would fill nothing.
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

            // With a single-valued band only value1's line is drawn; a second one on the same spot
            // would double the alpha.
            if (single)
                break;
        }

        if (band->note.isNotEmpty())
        {
            // 25 characters are enough to tell whether the note is longer than 24. A note of 30
            // gives 25 here and is shown as its first 24 and "..."; one of exactly 24 is shown
            // whole.
            const auto start = band->note.substring (0, 25);   // never measures the whole note
            const auto text = start.length() > 24 ? start.substring (0, 24) + "..." : start;

            if (volume)
                paintLabel (g, text, { 12, (int) ((lo + hi) / 2.0f - 7.0f), 160, 14 }, juce::Justification::centredLeft);
            else
                paintLabel (g, text, { (int) ((lo + hi) / 2.0f - 40.0f), 12, 160, 14 }, juce::Justification::centred);
        }
    }
}

// Shows where each modification would move its band's edges: a dashed line at the target, an arrow
// from the present edge to it, and the edge's text beside the shaft. The band itself is not
// changed.
void AnnotationPainter::paintModifications (juce::Graphics& g) const
{
    if (model.modifications.isEmpty() || model.bands.isEmpty())
        return;

    const auto w = (float) state.width, h = (float) state.height;

    for (const auto* mod : model.modifications)
    {
        const auto* band = AnnotationModel::findById (model.bands, mod->bandId);

        // A modification whose band is no longer in the model is passed over.
        if (band == nullptr)
            continue;

        const auto volume = band->type != 0;
        const auto single = std::abs (band->value1 - band->value2) < 0.01f;
        const auto nearValue = mod->nearIsValue1 ? band->value1 : band->value2;
        const auto farValue = mod->nearIsValue1 ? band->value2 : band->value1;
        const auto clampTarget = [volume] (float v)
        {
            // Level and frequency bands have different limits, so the clamp follows the band's
            // type.
            return volume ? juce::jlimit (lowestStrokeLevel, highestStrokeLevel, v) : juce::jlimit (lowestStrokeFrequency, highestStrokeFrequency, v);
        };
        const auto position = [&] (float v) { return volume ? yOfLevel (v) : xOfFrequency (v); };

        struct MovedEdge { float from, to; const juce::String& text; };
        // The two edges move by the same delta in opposite directions. With the near edge at 100
        // Hz, the far one at 200 and a delta of 20, the targets are 120 and 180; a delta of -20
        // gives 80 and 220. Each target is clamped by itself, so near a limit the two moves can
        // differ in length.
        const MovedEdge edges[] { { nearValue, clampTarget (nearValue + mod->delta), mod->nearText },
                                  { farValue, clampTarget (farValue - mod->delta), mod->farText } };

        // A single-valued band has one line on the display, so only the near edge gets an arrow.
        for (int e = 0; e < (single ? 1 : 2); ++e)
        {
            const auto edge = position (edges[e].from), target = position (edges[e].to);

            juce::Path line;
            line.startNewSubPath (volume ? juce::Point<float> (0.0f, target) : juce::Point<float> (target, 0.0f));
            line.lineTo (volume ? juce::Point<float> (w, target) : juce::Point<float> (target, h));
            juce::Path dashed;
            const float dashes[] { 4.0f, 4.0f };
            // createDashedStroke returns the outline of the dashes, 4 px on and 4 px off, which is
            // why the result is filled and not stroked. The last argument is the length of the
            // array and must be even.
            juce::PathStrokeType (1.0f).createDashedStroke (dashed, line, dashes, 2);
            g.setColour (accent.withAlpha (0.25f));
            g.fillPath (dashed);

            const auto shaftStart = volume ? juce::Point<float> (w / 2.0f, edge) : juce::Point<float> (edge, h / 2.0f);
            const auto shaftEnd = volume ? juce::Point<float> (w / 2.0f, target) : juce::Point<float> (target, h / 2.0f);
            g.setColour (arrowColour.withAlpha (0.7f));
            g.drawLine ({ shaftStart, shaftEnd }, 1.5f);

            // The angle points from the edge to the target. As y grows downwards, a target with
            // the larger y needs plus half pi. If the two coincide, as with a delta of 0, the head
            // points up or left.
            const auto angle = volume ? (target > edge ? juce::MathConstants<float>::halfPi : -juce::MathConstants<float>::halfPi)
                                      : (target > edge ? 0.0f : juce::MathConstants<float>::pi);
            juce::Path head;
            // The head is an equilateral triangle centred on the shaft's end, its corners 6 px
            // away. At angle 0 they lie at about (6, 0), (-3, 5.2) and (-3, -5.2), so the tip
            // reaches 6 px past the dashed line.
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

// Fills the area between two curves that hold one dB value per stroke point. It walks along the
// larger values and comes back along the smaller ones, so the curves may swap places from point to
// point: with a = -30, -50 and b = -40, -45 it goes out over -30, -45 and returns over -50, -40.
void AnnotationPainter::paintStrokePoly (juce::Graphics& g, const FreehandStroke& stroke, const std::vector<float>& a,
                                       const std::vector<float>& b, float alpha) const
{
    const auto n = stroke.points.size();

    // Curves whose length differs from the stroke's are not drawn, so callers may pass empty or
    // outdated ones; the loops below index all three alike.
    if (n < 2 || a.size() != n || b.size() != n)
        return;

    const auto h = (float) state.height;
    // Values outside the visible levels are held at the view's top or bottom edge.
    const auto y = [&] (float v) { return juce::jlimit (0.0f, h, yOfLevel (v)); };
    juce::Path polygon;
    polygon.startNewSubPath (xOfFrequency (stroke.points[0].first), y (juce::jmax (a[0], b[0])));

    for (size_t i = 1; i < n; ++i)
        polygon.lineTo (xOfFrequency (stroke.points[i].first), y (juce::jmax (a[i], b[i])));

    // Counts an unsigned index down to 0 without wrapping: the test comes before the decrement, so
    // n = 3 visits 2, 1, 0.
    for (auto i = n; i-- > 0;)
        polygon.lineTo (xOfFrequency (stroke.points[i].first), y (juce::jmin (a[i], b[i])));

    polygon.closeSubPath();
    g.setColour (stroke.colour.withAlpha (alpha));
    g.fillPath (polygon);
}

// Reads the first point unchecked, so the stroke must not be empty; both callers skip strokes of
// fewer than two points. Unlike the polygons, the line is not clamped to the view.
void AnnotationPainter::paintStrokeLine (juce::Graphics& g, const FreehandStroke& stroke, juce::Colour colour) const
{
    juce::Path line;
    line.startNewSubPath (xOfFrequency (stroke.points[0].first), yOfLevel (stroke.points[0].second));

    for (size_t i = 1; i < stroke.points.size(); ++i)
        line.lineTo (xOfFrequency (stroke.points[i].first), yOfLevel (stroke.points[i].second));

    g.setColour (colour);
    g.strokePath (line, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

void AnnotationPainter::paintStrokes (juce::Graphics& g) const
{
    if (model.layersVisible)
    {
        for (const auto* stroke : model.strokes)
        {
            if (! stroke->visible || stroke->points.size() < 2)
                continue;

            // The live rails are found by the stroke's id. A stroke without an entry still gets
            // its line, just no polygons.
            for (const auto& rails : *state.polyStates)
            {
                if (rails.strokeId == stroke->id)
                {
                    std::vector<float> drawn;

                    for (const auto& p : stroke->points)
                        drawn.push_back (p.second);

                    paintStrokePoly (g, *stroke, rails.drUpper, rails.drLower, 0.18f);
                    // This second polygon lies between the dancing level edge and the levels as
                    // drawn, over the one between the DR rails.
                    paintStrokePoly (g, *stroke, rails.levelEdge, drawn, 0.12f);
                    break;
                }
            }

            // `labelVisible` switches off the line alone; the polygons above stay.
            if (stroke->labelVisible)
                paintStrokeLine (g, *stroke, stroke->colour.withAlpha (0.85f));
        }
    }

    // The stroke under the pen is drawn even when the layers are hidden. Its points are already
    // pixels and are not converted.
    if (state.pendingStroke != nullptr && state.pendingStroke->size() >= 2)
    {
        juce::Path line;
        line.startNewSubPath (state.pendingStroke->front());

        for (size_t i = 1; i < state.pendingStroke->size(); ++i)
            line.lineTo ((*state.pendingStroke)[i]);

        g.setColour (juce::Colour (0x99ff6b6b));
        g.strokePath (line, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }
}

juce::Rectangle<int> AnnotationPainter::capturedStrokesArea (const AnnotationSnapshot& snapshot) const
{
    // Grown point by point as plain edges: a rectangle union would drop every point column,
    // since a column of zero width counts as empty.
    auto left = std::numeric_limits<float>::max(), right = std::numeric_limits<float>::lowest();
    // The edges start inside out, so the first point sets all four. If no stroke qualifies they
    // stay that way, and the test after the loop returns an empty rectangle.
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

            // The frozen rails may be empty or shorter than the points, so each is checked by its
            // own length.
            for (const auto* rail : { &stroke.frozenDrUpper, &stroke.frozenDrLower, &stroke.frozenLevelEdge })
                if (i < rail->size())
                    grow ((*rail)[i]);
        }
    }

    if (! (left <= right && top <= bottom))
        return {};

    // The line is 2 px wide with round caps; the polygons stay within the rails.
    const auto area = juce::Rectangle<float>::leftTopRightBottom (left, top, right, bottom).expanded (3.0f);
    // Rounded outwards to whole pixels: edges at 10.4 and 50.2 grow to 7.4 and 53.2 and become 7
    // and 54. The result can reach 3 px past the view, which keeps the margin of a line running
    // along its border.
    return area.getIntersection (juce::Rectangle<int> (state.width, state.height).toFloat().expanded (3.0f)).getSmallestIntegerContainer();
}

void AnnotationPainter::paintCapturedStrokes (juce::Graphics& g, const AnnotationSnapshot& snapshot) const
{
    for (const auto& stroke : snapshot.capturedStrokes)
    {
        if (! stroke.visible || stroke.points.size() < 2)
            continue;

        // A stroke captured without rails is drawn as a line only.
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

// Draws the captured strokes from a kept picture and composes it again only when that no longer
// fits. It is not const, since it replaces `frozenStrokes`.
void AnnotationPainter::paintSnapshotStrokes (juce::Graphics& g)
{
    if (! model.snapshotsVisible || model.snapshots.isEmpty())
    {
        frozenStrokes = {};   // the picture's memory goes with the last snapshot shown
        return;
    }

    // `wanted` first carries just the conditions the picture depends on: range, model revision,
    // scale and size. Its area and image are filled in only if the kept picture does not match
    // them.
    FrozenStrokesPicture wanted;
    wanted.viewport = { range.minFreq, range.maxFreq, range.minDB, range.maxDB };
    wanted.revision = model.getRevision();
    // The picture has the screen's physical resolution, so at scale 2 an area of 100 x 50 takes
    // 200 x 100 pixels. Below 1 it is still composed at 1.
    wanted.scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    wanted.width = state.width;
    wanted.height = state.height;

    if (! frozenStrokes.isFor (wanted))
    {
        composeFrozenStrokes (wanted);
        // Stored even when composing found nothing to draw, so the conditions are kept along with
        // the missing image.
        frozenStrokes = std::move (wanted);
    }

    if (! frozenStrokes.image.isValid())
        return;

    // The picture is drawn whole under the repaint's areas. Cutting the clip down to the tiles
    // that hold something cost more than the clear pixels it passed over: the window's renderer
    // steps over eight clear pixels at a time.
    juce::Graphics::ScopedSaveState saved (g);
    g.setOpacity (1.0f);   // a picture is drawn at the current colour's alpha: not the last shape's

    // Undoing the context's scale exactly, at a whole-pixel offset: the picture is copied, not
    // resampled.
    if (juce::approximatelyEqual (frozenStrokes.scale, 1.0f))
        g.drawImageAt (frozenStrokes.image, frozenStrokes.area.getX(), frozenStrokes.area.getY());
    else
        g.drawImageTransformed (frozenStrokes.image,
                                juce::AffineTransform::scale (1.0f / frozenStrokes.scale)
                                    .translated ((float) frozenStrokes.area.getX(), (float) frozenStrokes.area.getY()));
}

void AnnotationPainter::composeFrozenStrokes (FrozenStrokesPicture& picture) const
{
    for (const auto* snapshot : model.snapshots)
        if (snapshot->visible)
            picture.area = picture.area.isEmpty() ? capturedStrokesArea (*snapshot)
                                                  : picture.area.getUnion (capturedStrokesArea (*snapshot));

    // capturedStrokesArea may reach 3 px outside the view; the picture has no need of those
    // pixels.
    picture.area = picture.area.getIntersection (juce::Rectangle<int> (state.width, state.height));

    // Leaves the image invalid, which the caller takes as nothing to draw.
    if (picture.area.isEmpty())
        return;

    // The `true` clears the image to transparent, so the display shows through wherever no stroke
    // is painted.
    picture.image = juce::Image (juce::Image::ARGB, juce::roundToInt ((float) picture.area.getWidth() * picture.scale),
                                 juce::roundToInt ((float) picture.area.getHeight() * picture.scale), true,
                                 juce::SoftwareImageType());
    juce::Graphics g (picture.image);
    // Shifts first and scales second, so that the area's corner lands on pixel (0, 0). With the
    // area at (40, 20) and scale 2, the point (50, 25) goes to (10, 5) and then to (20, 10).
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

        // A snapshot's opacity is an index into the table, not an alpha; it is clamped so that a
        // value out of range takes the nearest entry.
        const auto index = (size_t) juce::jlimit (0, (int) AnalyzerOptions::snapshotOpacities.size() - 1, snapshot->opacity);
        juce::Graphics::ScopedSaveState saved (g);
        g.reduceClipRegion (area);
        // The clip set just before limits the layer's size. The snapshot's shapes blend with each
        // other at their own alphas first, and the snapshot's alpha then applies once to the
        // result.
        g.beginTransparencyLayer (AnalyzerOptions::snapshotOpacities[index].alpha);
        paintCapturedStrokes (g, *snapshot);
        g.endTransparencyLayer();
    }
}

// Returns the laid-out line for a read-out, laying it out only if it is not among the kept ones.
// The reference points into `crosshairLines` and holds that text until later new texts come round
// to its slot.
const AnnotationPainter::CrosshairLine& AnnotationPainter::crosshairLineFor (const juce::String& text) const
{
    for (const auto& known : crosshairLines)
        if (known.text == text)
            return known;

    auto& entry = crosshairLines[nextCrosshairLine];
    // Slots are refilled in turn, whichever was used last.
    nextCrosshairLine = (nextCrosshairLine + 1) % crosshairLines.size();

    entry.text = text;
    entry.line.clear();
    crosshairWords.layOut (text, entry.line);
    // -1 takes in all glyphs and `true` counts white space.
    entry.width = entry.line.getBoundingBox (0, -1, true).getWidth();

    // The box leaves the text room on both sides, so the line is never curtailed to fit it.
    const auto box = crosshairBoxSize (entry.width);
    entry.line.justifyGlyphs (0, entry.line.getNumGlyphs(), 0.0f, 0.0f, (float) box.x, (float) box.y, juce::Justification::centred);
    return entry;
}

// Puts the box 12 px right of and below the crosshair, and flips it to the other side where it
// would come within 4 px of the view's edge. In a view 400 wide, an 80 px box at x = 350 would end
// at 442, past 396, so it starts at 262 instead.
juce::Rectangle<int> AnnotationPainter::crosshairBoxFor (const juce::String& text) const
{
    const auto width = crosshairBoxSize (crosshairLineFor (text).width).x;
    const auto cx = (int) state.crosshair.x, cy = (int) state.crosshair.y;

    auto x = cx + 12;

    if (x + width > state.width - 4)
        x = cx - width - 8;

    auto y = cy + 12;

    // 30 is the 12 px gap plus the box's height of 18. Flipped, the box ends 8 px above the
    // crosshair.
    if (cy + 30 > state.height - 4)
        y = cy - 26;

    // The left and top margins win last, so in a small view the box may cover the crosshair.
    return { juce::jmax (4, x), juce::jmax (4, y), width, crosshairBoxSize (0.0f).y };
}

void AnnotationPainter::paintCrosshair (juce::Graphics& g) const
{
    const auto w = (float) state.width, h = (float) state.height;
    const auto cx = state.crosshair.x, cy = state.crosshair.y;

    // A position outside the view, such as the layer's initial (-1, -1), draws neither lines nor
    // read-out.
    if (! state.crosshairShown || cx < 0.0f || cx > w || cy < 0.0f || cy > h)
        return;

    const auto down = state.mouseDown;
    g.setColour (juce::Colours::white.withAlpha (down ? 0.5f : 0.25f));
    g.drawVerticalLine ((int) cx, 0.0f, h);
    g.drawHorizontalLine ((int) cy, 0.0f, w);

    if (down)
    {
        g.setColour (accent.withAlpha (0.7f));
        g.drawEllipse (cx - 4.0f, cy - 4.0f, 8.0f, 8.0f, 1.0f);
    }

    const auto& text = state.crosshairText;
    const auto& line = crosshairLineFor (text);
    // Looks the same text up again and finds the entry `line` refers to, so that reference stays
    // good.
    const auto box = crosshairBoxFor (text).toFloat();
    g.setColour (juce::Colour (0xdd1a1a2e));
    g.fillRoundedRectangle (box, 3.0f);
    g.setColour (juce::Colours::white.withAlpha (down ? 0.5f : 0.25f));
    g.drawRoundedRectangle (box, 3.0f, 0.5f);
    g.setColour (juce::Colours::white.withAlpha (down ? 0.95f : 0.75f));
    g.setFont (juce::Font (juce::FontOptions (11.0f)));

    // As drawText draws it, from the line laid out for the box.
    if (text.isNotEmpty() && g.clipRegionIntersects (box.getSmallestIntegerContainer()))
        line.line.draw (g, juce::AffineTransform::translation (box.getX(), box.getY()));
}

//==============================================================================
juce::Rectangle<int> AnnotationPainter::capturedStrokesArea (const AnnotationSnapshot& snapshot, int width, int height)
{
    // Only the size is replaced and it stays in `state` afterwards; the next paint() overwrites
    // the whole state.
    state.width = width;
    state.height = height;
    return capturedStrokesArea (snapshot);
}

void AnnotationPainter::paintCapturedStrokes (juce::Graphics& g, const AnnotationSnapshot& snapshot, int width, int height)
{
    state.width = width;
    state.height = height;
    paintCapturedStrokes (g, snapshot);
}

juce::Rectangle<int> AnnotationPainter::crosshairBoxFor (const juce::String& text, juce::Point<float> crosshair, int width, int height)
{
    state.width = width;
    state.height = height;
    // The box depends on the crosshair as well as the size, so all three are set before the
    // lookup.
    state.crosshair = crosshair;
    return crosshairBoxFor (text);
}
