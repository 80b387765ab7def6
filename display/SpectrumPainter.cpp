/*
 * Draws the view into one picture kept between frames. Both paint() and drawAhead() go through
 * drawFrame(), which prepares the backdrop of window background and snapshots, lays out the live
 * bars, curves and meters into member lists, marks the pixels they touch, restores those from the
 * backdrop and draws. Each step reads what the one before left, so the order is fixed. Hash keys,
 * nested from backdrop through layout to frame, decide what may be reused; anything that alters
 * pixels must reach one of them. Meters are traced through a pen, once to measure and once to
 * draw.
 */
#include "display/SpectrumPainter.h"
#include "display/SpectrumComponent.h"
#include "plugin/FastDecibels.h"

#include <cstring>

namespace
{
    // drawReadOut() takes its cached path only for a box of exactly this size, so a meter using
    // another box falls back to plain text drawing.
    constexpr float labelWidth = 55.0f, labelHeight = 14.0f;
    // In view units: what is drawn straight into pixels multiplies it by the scale first.
    constexpr float lineThickness = 1.5f;

    float maximumOf (const float* values, size_t n, float start)  { return SpectrumAnalysisStage::maximumOf (values, n, start); }
    double bandEdge (int band, int numBands)                       { return SpectrumAnalysisStage::bandEdge (band, numBands); }

    // blockMaximaOf() builds its table with this size and maximumByBlocks() reads it back with the
    // same one. Values after the last whole block have no entry there.
    constexpr size_t binsPerBlock = 16;

    /** The maximum of values [first, end), read through the maxima of whole blocks of
        `binsPerBlock` values where the span holds any: the same value, from a fraction of the
        memory. */
    float maximumByBlocks (const float* values, const float* blockMaxima, size_t first, size_t end, float start)
    {
        // Rounds the start up and the end down to whole blocks. For values 10 to 50 that is blocks
        // 1 and 2: values 10 to 15 are read singly, then two block maxima, then values 48 and 49.
        const auto firstBlock = (first + binsPerBlock - 1) / binsPerBlock, endBlock = end / binsPerBlock;

        // With fewer than two whole blocks inside there is nothing to gain. This also catches a
        // span lying within one block, where firstBlock may exceed endBlock and the unsigned
        // subtractions below would wrap.
        if (endBlock <= firstBlock + 1)
            return maximumOf (values + first, end - first, start);

        // A few dozen values at most: plain loops cost less than setting up vector ones.
        const auto upTo = [] (const float* v, size_t n, float m)
        {
            for (size_t i = 0; i < n; ++i)
                m = juce::jmax (m, v[i]);

            return m;
        };

        // The running maximum passes through head, blocks and tail, so start counts as a lower
        // bound for the whole span.
        auto m = upTo (values + first, firstBlock * binsPerBlock - first, start);
        m = upTo (blockMaxima + firstBlock, endBlock - firstBlock, m);
        return upTo (values + endBlock * binsPerBlock, end - endBlock * binsPerBlock, m);
    }

    /** Folds values into a 64-bit key (FNV-1a over each value's bytes). */
    struct KeyHash
    {
        template <typename Value>
        void mix (Value value) noexcept
        {
            // Cleared first, because a value of fewer than eight bytes fills only part of it. The
            // comparison is by bits, so 0.0f and -0.0f give different keys.
            juce::uint64 bits = 0;
            std::memcpy (&bits, &value, juce::jmin (sizeof (value), sizeof (bits)));
            // The multiplication after each value makes the key depend on their order, so two
            // equal sets mixed in another order do not match.
            key = (key ^ bits) * 0x100000001b3ull;
        }

        juce::uint64 key = 0xcbf29ce484222325ull;
    };

    juce::Colour withAlphaScaled (juce::Colour c, float factor)
    {
        // An alpha of 0.133 times 6 gives 0.8; the cap keeps larger products at full opacity.
        return c.withAlpha (juce::jmin (1.0f, c.getFloatAlpha() * factor));
    }
}

// Keeps references to all four arguments, so they must outlive the painter; each frame reads their
// present values.
SpectrumPainter::SpectrumPainter (const SpectrumAnalysisStage& stageToUse, const ViewportRange& viewportToUse,
                                  const SpectrumDisplayMode& displayModeToUse, const AnnotationModel& annotationsToUse)
    : stage (stageToUse), viewport (viewportToUse), displayMode (displayModeToUse), annotations (annotationsToUse)
{
    // The list is cleared and refilled for each frame, so up to 64 highlighted bands cost a tick
    // no allocation.
    highlights.reserve (64);
}

int SpectrumPainter::bandOfFrequency (float freq) const noexcept
{
    return SpectrumAnalysisStage::bandOfFrequency (freq, displayMode.bandCount);
}

//==============================================================================
float SpectrumPainter::xOfFrequency (float freq, float width) const noexcept
{
    // Equal ratios take equal widths: in a view of 20 Hz to 20 kHz and 900 units, 200 Hz lies at
    // 300. The result is not clamped, and a frequency below the view is negative; callers that
    // need a place inside clamp it themselves.
    return width * std::log (freq / viewport.minFreq) / std::log (viewport.maxFreq / viewport.minFreq);
}

float SpectrumPainter::yOfLevel (float level, float height) const noexcept
{
    // The top of the view is maxDB. With -90 to 0 dB on a height of 300, -30 dB lies at 100.
    // Levels outside the range are then held at the top or the foot.
    const auto y = height * (1.0f - (level - viewport.minDB) / (viewport.maxDB - viewport.minDB));
    return juce::jlimit (0.0f, height, y);
}

bool SpectrumPainter::barGeometry (int band, int numBands, float width, float& left, float& barWidth) const
{
    // Only the left edge is clamped here; xHi stays free, so that a band ending left of the view
    // can still be told by its negative end.
    const auto xLo = juce::jmax (xOfFrequency ((float) bandEdge (band, numBands), width), 0.0f);
    const auto xHi = xOfFrequency ((float) bandEdge (band + 1, numBands), width);

    if (xHi < 0.0f || xLo > width)
        return false;

    // 1/1 to 1/9 octave bars stand apart; 1/12 octave bars touch.
    const auto gap = numBands < 94 ? 1.0f : 0.0f;
    // Set only when the answer is true; callers leave their variables uninitialised and must not
    // read them after false.
    left = xLo + gap;
    // A band from 100 to 112 with a gap of 1 gives a bar at 101, 10 wide. The minimum of half a
    // unit keeps very narrow bands visible.
    barWidth = juce::jmax (juce::jmin (width, xHi) - xLo - 2.0f * gap, 0.5f);
    return true;
}

/** Draws a meter on a context. */
struct SpectrumPainter::GraphicsPen
{
    void colour (juce::Colour c)   { g.setColour (c); }
    void font()                    { g.setFont (painter.labelFont); }
    void line (float x1, float y1, float x2, float y2)  { g.drawLine (x1, y1, x2, y2, lineThickness); }
    // Cut to whole units so the mark has sharp edges: 10.7, 5.2 gives the square from 9, 4 to 12,
    // 7. BoundsPen repeats the same rounding and must change with it.
    void square (float x, float y) { g.fillRect ((float) (int) x - 1.0f, (float) (int) y - 1.0f, 3.0f, 3.0f); }

    template <typename MakeText>
    void text (MakeText&& makeText, juce::Rectangle<float> area, juce::Justification justification)
    {
        // The text arrives as a function and is built only here; measuring a meter with BoundsPen
        // makes no string.
        painter.drawReadOut (g, makeText(), area, justification);
    }

    juce::Graphics& g;
    const SpectrumPainter& painter;
};

/** Finds all a meter may touch: its lines with their thickness and their edge pixels, and its
    read-outs' boxes with room for glyphs reaching out of them. */
struct SpectrumPainter::BoundsPen
{
    void colour (juce::Colour)  {}
    void font()                 {}

    void line (float x1, float y1, float x2, float y2)
    {
        // A level line has no height of its own, so the corners are put in order and grown by the
        // full thickness, twice what the stroke covers on either side. A line at y 50 claims 48.5
        // to 51.5.
        add (juce::Rectangle<float>::leftTopRightBottom (juce::jmin (x1, x2), juce::jmin (y1, y2),
                                                         juce::jmax (x1, x2), juce::jmax (y1, y2)).expanded (lineThickness));
    }

    void square (float x, float y)  { add ({ (float) (int) x - 1.0f, (float) (int) y - 1.0f, 3.0f, 3.0f }); }

    template <typename MakeText>
    void text (MakeText&&, juce::Rectangle<float> area, juce::Justification)  { add (area.expanded (3.0f)); }

    void add (juce::Rectangle<float> area)  { bounds = bounds.isEmpty() ? area : bounds.getUnion (area); }

    juce::Rectangle<float> bounds;
};

void SpectrumPainter::paintMeasurementMeter (juce::Graphics& g, float width, float height, float freq,
                                               float level, float drMax, float drMin, bool showLabel) const
{
    GraphicsPen pen { g, *this };
    traceMeasurementMeter (pen, width, height, freq, level, drMax, drMin, showLabel);
}

void SpectrumPainter::paintFreeFrequencyMeter (juce::Graphics& g, float width, float height, float freq,
                                                 float level, float drMax, float drMin, bool showLabel) const
{
    GraphicsPen pen { g, *this };
    traceFreeFrequencyMeter (pen, width, height, freq, level, drMax, drMin, showLabel);
}

// Traces a band's meter as calls on a pen. layOutLive() runs it with BoundsPen to learn where the
// meter will draw and paintMeasurementMeter() with GraphicsPen to draw it, so both must take the
// same path for the same arguments; nothing here may depend on which pen it is.
template <typename Pen>
void SpectrumPainter::traceMeasurementMeter (Pen& pen, float width, float height, float freq,
                                             float level, float drMax, float drMin, bool showLabel) const
{
    // Without bars there is no band to span, so the meter marks the single frequency instead.
    if (! displayMode.bandsVisible)
        return traceFreeFrequencyMeter (pen, width, height, freq, level, drMax, drMin, showLabel);

    const auto numBands = displayMode.bandCount;

    // Nothing has reached the pen yet: a measuring pen stays empty, and layOutLive() drops the
    // meter.
    if (numBands < 1)
        return;

    const auto band = bandOfFrequency (freq);
    const auto xLo = juce::jlimit (0.0f, width, xOfFrequency ((float) bandEdge (band, numBands), width));
    const auto xHi = juce::jlimit (0.0f, width, xOfFrequency ((float) bandEdge (band + 1, numBands), width));

    // A band wholly outside the view has both edges clamped to the same side, for instance both to
    // 800 in a view that wide, and draws nothing.
    if (xHi <= xLo)
        return;

    pen.font();

    const auto y = yOfLevel (level, height);
    pen.colour (SpectrumComponent::levelColour);

    if (! showLabel)
    {
        pen.line (xLo, y, xHi, y);
    }
    else
    {
        // The level line runs on by two thirds of the band: from 100 to 130 it ends at 150, and
        // the text box starts at 155. It stops a unit short of the right edge.
        const auto xEnd = juce::jmin (xHi + (xHi - xLo) * 2.0f / 3.0f, width - 1.0f);
        pen.line (xLo, y, xEnd, y);
        // Near the right edge the box slides back over the line rather than out of the view. The
        // inner maximum keeps the upper limit at zero or more in a view narrower than the label.
        const auto boxX = juce::jlimit (0.0f, juce::jmax (width - labelWidth, 0.0f), xEnd + 5.0f);
        pen.text ([level] { return SpectrumComponent::levelText (level); },
                  juce::Rectangle<float> (boxX, y - 7.0f, labelWidth, labelHeight), juce::Justification::centredLeft);
    }

    const auto yMax = yOfLevel (drMax, height);
    const auto yMin = yOfLevel (drMin, height);
    pen.colour (SpectrumComponent::dynamicRangeColour);

    if (! showLabel)
    {
        // Without a label the range is only two lines across the band, with no bracket.
        pen.line (xLo, yMax, xHi, yMax);
        pen.line (xLo, yMin, xHi, yMin);
        return;
    }

    // The bracket stands to the left of the band. For 100 to 130 the third is 10, so its upright
    // is at 90 and its pointer starts at 80; both stop at 1 when the band lies near the left edge.
    const auto third = (xHi - xLo) / 3.0f;
    const auto xs = juce::jmax (xLo - third, 1.0f);
    const auto xt = juce::jmax (xs - third, 1.0f);
    const auto yMid = (yMax + yMin) * 0.5f;

    // Two arms at the ends of the range, the upright joining them, and a short pointer from its
    // middle towards the text.
    pen.line (xs, yMax, xHi, yMax);
    pen.line (xs, yMin, xHi, yMin);
    pen.line (xs, yMax, xs, yMin);
    pen.line (xt, yMid, xs, yMid);

    // 59 is the label's width of 55 and a gap of 4, so with the pointer at 80 the box runs from 21
    // to 76. At the left edge it stays at 0 and may cover the bracket.
    const auto boxX = xt - 59.0f < 0.0f ? 0.0f : juce::jmin (xt - 59.0f, juce::jmax (width - labelWidth, 0.0f));
    pen.text ([drMax, drMin] { return SpectrumComponent::dynamicRangeText (drMax, drMin); },
              juce::Rectangle<float> (boxX, yMid - 7.0f, labelWidth, labelHeight), juce::Justification::centredRight);
}

template <typename Pen>
void SpectrumPainter::traceFreeFrequencyMeter (Pen& pen, float width, float height, float freq,
                                               float level, float drMax, float drMin, bool showLabel) const
{
    // A frequency outside the view is pinned to its nearer edge and still drawn, whereas a band
    // meter outside the view disappears.
    const auto x = juce::jlimit (0.0f, width, xOfFrequency (freq, width));
    const auto yLevel = yOfLevel (level, height);
    const auto yMax = yOfLevel (drMax, height);
    const auto yMin = yOfLevel (drMin, height);
    const auto xRight = juce::jmin (x + 14.0f, width - 1.0f);

    const auto square = [&pen, x] (float y, juce::Colour colour)
    {
        pen.colour (colour);
        pen.square (x, y);
    };

    if (showLabel)
    {
        const auto xLeft = juce::jmax (x - 14.0f, 1.0f);
        const auto yMid = (yMax + yMin) * 0.5f;

        pen.colour (SpectrumComponent::dynamicRangeColour);
        pen.line (xLeft, yMid, x, yMid);
        pen.colour (SpectrumComponent::levelColour);
        pen.line (x, yLevel, xRight, yLevel);

        // The squares follow the lines, so they cover the line ends, and the level comes last, so
        // it stays on top where it meets an end of the range.
        square (yMax, SpectrumComponent::dynamicRangeColour);
        square (yMin, SpectrumComponent::dynamicRangeColour);
        square (yLevel, SpectrumComponent::levelColour);

        pen.font();
        pen.colour (SpectrumComponent::levelColour);
        const auto levelX = juce::jlimit (0.0f, juce::jmax (width - labelWidth, 0.0f), xRight + 5.0f);
        pen.text ([level] { return SpectrumComponent::levelText (level); },
                  juce::Rectangle<float> (levelX, yLevel - 7.0f, labelWidth, labelHeight), juce::Justification::centredLeft);

        pen.colour (SpectrumComponent::dynamicRangeColour);
        // The same rule as for the band meter: with x at 100 the pointer starts at 86 and the box
        // spans 27 to 82.
        const auto boxX = xLeft - 59.0f < 0.0f ? 0.0f : juce::jmin (xLeft - 59.0f, juce::jmax (width - labelWidth, 0.0f));
        pen.text ([drMax, drMin] { return SpectrumComponent::dynamicRangeText (drMax, drMin); },
                  juce::Rectangle<float> (boxX, yMid - 7.0f, labelWidth, labelHeight), juce::Justification::centredRight);
        return;
    }

    square (yMax, SpectrumComponent::dynamicRangeColour);
    square (yMin, SpectrumComponent::dynamicRangeColour);
    square (yLevel, SpectrumComponent::levelColour);
}

void SpectrumPainter::drawReadOut (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                                   juce::Justification justification) const
{
    // JUCE keeps the last 128 lines any text drew; the read-outs of a few playing meters take
    // more values than that, and lose their lines to each other and to the rulers.
    if (! (g.getCurrentFont() == labelFont && juce::exactlyEqual (area.getWidth(), labelWidth)
           && juce::exactlyEqual (area.getHeight(), labelHeight)))
        return g.drawText (text, area, justification, false);

    // Tested before the lock and the look-up, so text outside the clip neither waits nor fills the
    // cache.
    if (text.isEmpty() || ! g.clipRegionIntersects (area.getSmallestIntegerContainer()))
        return;

    // Held until the line is drawn, since a clear by another caller would destroy it meanwhile.
    // composeReadOut() also fills its glyph and shape caches under this lock.
    const std::scoped_lock lock (readOutLinesLock);
    // The same text is placed differently for left and right alignment, so the alignment is part
    // of the key.
    const auto key = std::make_pair (text, justification.getFlags());
    auto found = readOutLines.find (key);

    if (found == readOutLines.end())
    {
        // Clearing is harmless to found, which is at the end here and is set anew by the insertion
        // below.
        if (readOutLines.size() >= 1024)   // a few meters' worth of values; then start again
            readOutLines.clear();

        juce::GlyphArrangement line;

        // Tries first to put the line together from glyphs already at hand, and lays it out in
        // full only if that is refused.
        if (! composeReadOut (text, justification, line))
            line = layOutReadOut (text, justification);

        found = readOutLines.emplace (key, std::move (line)).first;
    }

    // Lines are kept as if their box stood at the origin, so one entry serves each place a value
    // appears; the colour is the context's present one.
    found->second.draw (g, juce::AffineTransform::translation (area.getX(), area.getY()));
}

juce::GlyphArrangement SpectrumPainter::layOutReadOut (const juce::String& text, juce::Justification justification) const
{
    // Laid out and placed in the box as drawText does it; drawn at the box's corner.
    juce::GlyphArrangement line;
    line.addCurtailedLineOfText (labelFont, text, 0.0f, 0.0f, labelWidth, false);
    line.justifyGlyphs (0, line.getNumGlyphs(), 0.0f, 0.0f, labelWidth, labelHeight, justification);
    return line;
}

// Builds a line without laying out its text. The places come from a cached line of zeros with the
// same spaces: "+3.50" and "-4.25" both use the places of "00000". This holds only while each
// character is as wide as a zero; false means it does not, and the caller must do the full layout.
bool SpectrumPainter::composeReadOut (const juce::String& text, juce::Justification justification, juce::GlyphArrangement& line) const
{
    // Every character but a space stands for a figure of the same width in the line's shape.
    juce::String shape;

    for (auto c = text.getCharPointer(); ! c.isEmpty();)
        shape << (c.getAndAdvance() == ' ' ? ' ' : '0');

    const auto glyphOf = [this] (juce::juce_wchar character) -> const juce::PositionedGlyph*
    {
        auto found = readOutGlyphs.find (character);

        if (found == readOutGlyphs.end())
        {
            juce::GlyphArrangement alone;
            alone.addLineOfText (labelFont, juce::String::charToString (character), 0.0f, 0.0f);

            // Places are matched to characters one to one, which a character giving no glyph or
            // several would break.
            if (alone.getNumGlyphs() != 1)
                return nullptr;

            found = readOutGlyphs.emplace (character, alone.getGlyph (0)).first;
        }

        const auto& glyph = found->second;

        // Placed by moving it from the origin, so that it lands exactly where the shape's glyph is.
        return juce::exactlyEqual (glyph.getLeft(), 0.0f) && juce::exactlyEqual (glyph.getBaselineY(), 0.0f) ? &glyph : nullptr;
    };

    const auto* figure = glyphOf ('0');

    if (figure == nullptr)
        return false;

    auto placed = readOutShapes.find ({ shape, justification.getFlags() });

    if (placed == readOutShapes.end())
        placed = readOutShapes.emplace (std::make_pair (shape, justification.getFlags()), layOutReadOut (shape, justification)).first;

    auto& places = placed->second;
    const auto length = text.length();

    // A line curtailed to the label's width, or one with glyphs left out, no longer has place i
    // for character i.
    if (places.getNumGlyphs() != length)
        return false;

    // A refusal further down may leave this partly filled; the caller then replaces it whole.
    line.clear();
    auto c = text.getCharPointer();

    for (int i = 0; i < length; ++i)
    {
        // Spaces pass the same width test, so a text with a space is composed only in a font whose
        // space is as wide as its zero.
        const auto* glyph = glyphOf (c.getAndAdvance());

        // A character of another width (or from a fallback face) would move those after it.
        if (glyph == nullptr || ! juce::exactlyEqual (glyph->getRight(), figure->getRight()))
            return false;

        // A copy is moved; the cached glyph must stay at the origin for its next use.
        auto positioned = *glyph;
        positioned.moveBy (places.getGlyph (i).getLeft(), places.getGlyph (i).getBaselineY());
        line.addGlyph (positioned);
    }

    return true;
}

//==============================================================================
CurveStyle SpectrumPainter::makeSnapshotStyle (juce::Colour colour)
{
    // withAlpha() replaces the alpha, so the transparency of the colour passed in has no effect.
    return { colour.withAlpha (0.45f), colour.withAlpha (0.14f), colour.withAlpha (0.02f), false };
}

void SpectrumPainter::updateColumnFrequencies (float w) const
{
    // The frequencies of the column edges are the same for every curve of one paint.
    if (juce::exactlyEqual (columnFrequencyKey.w, w) && juce::exactlyEqual (columnFrequencyKey.minFreq, viewport.minFreq)
         && juce::exactlyEqual (columnFrequencyKey.maxFreq, viewport.maxFreq))
        return;

    // There is one edge more than there are columns, so column i lies between entries i and i + 1.
    const auto columns = juce::jmax (0, (int) w);
    const auto lo = (double) viewport.minFreq;
    const auto ratio = (double) viewport.maxFreq / lo;
    columnFrequencies.resize ((size_t) columns + 1);

    // Edge i is lo * ratio^(i / w): for 20 Hz to 20 kHz on 900 columns, edge 300 is at 200 Hz. It
    // divides by the width itself, so that a fractional width agrees with xOfFrequency().
    for (int i = 0; i <= columns; ++i)
        columnFrequencies[(size_t) i] = lo * std::pow (ratio, i / (double) w);

    // Set once the table is full. Later calls with this width and range return before writing,
    // which lets two threads read the table together.
    columnFrequencyKey = { w, viewport.minFreq, viewport.maxFreq };
}

// Finds one y per column of whole width. False means fewer than two bins or columns, with levels
// left as they were. blockMaxima is null or belongs to this very spectrum. Besides levels it
// writes only the column table, so calls on two threads need that table brought up to date
// beforehand.
QUILLVIEW_VECTOR_CLONES
bool SpectrumPainter::computeCurve (float w, float h, const std::vector<float>& spectrum, const BinMapping& binMapping,
                                      bool snapshotCurve, std::vector<float>& levels, const float* blockMaxima) const
{
    const auto size = (int) spectrum.size();
    const auto columns = (int) w;

    if (size < 2 || columns < 2)
        return false;

    updateColumnFrequencies (w);
    levels.resize ((size_t) columns);
    // Each column's upper edge is the next one's lower edge: one conversion per edge, and no bin
    // falls between two columns.
    auto bHi = binMapping.binOf (columnFrequencies[0]);

    for (int i = 0; i < columns; ++i)
    {
        const auto bLo = bHi;
        bHi = binMapping.binOf (columnFrequencies[(size_t) i + 1]);
        float value;

        if (bHi - bLo >= 1.0)
        {
            // A column that spans bins takes the loudest, so no peak is lost when zoomed out.
            const auto first = juce::jlimit (0, size - 1, (int) std::floor (bLo));
            // Edges at 10.4 and 13.2 read bins 10 to 13, so neighbours share the bin their edge
            // lies in. Past the end of the spectrum at least one bin remains, and the last is
            // repeated.
            const auto end = juce::jlimit (first + 1, size, (int) std::ceil (bHi));
            // Starting at the floor lifts a snapshot's lower values to it; a live spectrum starts
            // from its own first bin and is not lifted.
            const auto start = snapshotCurve ? SpectrumAnalysisStage::dbFloor : spectrum[(size_t) first];
            value = blockMaxima != nullptr ? maximumByBlocks (spectrum.data(), blockMaxima, (size_t) first, (size_t) end, start)
                                           : maximumOf (spectrum.data() + first, (size_t) (end - first), start);
        }
        else
        {
            // A narrow column interpolates, so there is no staircase when zoomed in.
            const auto k = juce::jlimit (0, size - 2, (int) std::floor (bLo));
            // A left edge at 10.4 takes 60 percent of bin 10 and 40 percent of bin 11. Beyond the
            // last bin the share stops at 1 and holds its value.
            const auto t = (float) juce::jlimit (0.0, 1.0, bLo - k);
            value = spectrum[(size_t) k] + t * (spectrum[(size_t) k + 1] - spectrum[(size_t) k]);
        }

        // From here on the array holds heights in the view, not decibels, so the loudest column
        // has the smallest number.
        levels[(size_t) i] = yOfLevel (value, h);
    }

    return true;
}

void SpectrumPainter::prepareFFTCurve (CurveRasterizer& curve, float scale, float w, float h,
                                       const std::vector<float>& spectrum, const BinMapping& binMapping, juce::Colour colour)
{
    if (! computeCurve (w, h, spectrum, binMapping, false, curveLevels))
        return;

    // A live spectrum jumps tens of pixels from one column to the next, which is where JUCE's
    // scan converter is at its slowest; the rasterizer strokes the same shape for the cost of
    // the pixels it covers.
    curveX.resize (curveLevels.size());
    curveY.resize (curveLevels.size());

    for (size_t i = 0; i < curveLevels.size(); ++i)
    {
        // The point of a column stands at its left edge, in physical pixels as the rasterizer
        // takes them.
        curveX[i] = (float) i * scale;
        curveY[i] = curveLevels[i] * scale;
    }

    // The size comes from the backdrop, so prepareBackdrop() must already have run for this scale
    // and size.
    curve.prepare (backdrop.getWidth(), backdrop.getHeight(), curveX.data(), curveY.data(), (int) curveX.size(),
                   lineThickness * scale, colour);
}

void SpectrumPainter::addBarPaints (const CurveStyle& style, float h, float scale)
{
    const auto gradient = [h, scale] (juce::Colour top, juce::Colour bottom)
    {
        return std::make_unique<SolidRectFill::VerticalGradient> (top, bottom, h, scale);
    };

    // Three paints per style in a fixed order: body, range zone, level line. The queueing methods
    // reach them as firstPaint, firstPaint + 1 and firstPaint + 2. The gradients span the view's
    // height, not the bar's, so bars of all heights share them.
    barPaints.push_back ({ {}, gradient (style.fillTop, style.fillBottom) });
    barPaints.push_back ({ {}, gradient (withAlphaScaled (style.fillTop, 6.0f), withAlphaScaled (style.fillBottom, 6.0f)) });
    barPaints.push_back ({ style.line, nullptr });
}

// Adds the rectangles of all bands not excluded to barFills. paintLive() fills them in list order,
// so the three passes keep each range zone above the bodies and each level line above both.
void SpectrumPainter::queueBandBars (float w, float h, int numBands, int firstPaint, bool withEnvelopes, const std::vector<bool>* excluded)
{
    if (numBands <= 0 || stage.getSmoothedSpectrum().size() < 2)
        return;

    const auto& envelopeMin = stage.getBandEnvelopeMin();
    const auto& envelopeMax = stage.getBandEnvelopeMax();
    // Envelopes of another length belong to another band grid; the bars are then drawn from their
    // levels alone.
    const auto envelopes = withEnvelopes && envelopeMin.size() == (size_t) numBands && envelopeMax.size() == (size_t) numBands;
    const auto skip = [&] (int b) { return excluded != nullptr && (size_t) b < excluded->size() && (*excluded)[(size_t) b]; };
    const auto levelOf = [&] (int b)
    {
        return SpectrumAnalysisStage::bandLevel (stage.getSmoothedSpectrum(), stage.getBinMapping(), (float) bandEdge (b, numBands), (float) bandEdge (b + 1, numBands));
    };

    // Bodies first (one gradient for all), then the DR zones (a second one), then level lines.
    for (int b = 0; b < numBands; ++b)
    {
        float left, barWidth;

        if (skip (b) || ! barGeometry (b, numBands, w, left, barWidth))
            continue;

        // With envelopes the body reaches only up to the recent minimum and the range zone stands
        // on it; otherwise it reaches the level itself.
        const auto top = yOfLevel (envelopes ? envelopeMin[(size_t) b] : levelOf (b), h);
        // The true marks a body, which runs to the foot of the view. markLive() then marks only
        // its top, and its place and width enter the key of layOutLive().
        barFills.push_back ({ { left, top, barWidth, h - top }, firstPaint, true });
    }

    if (envelopes)
    {
        for (int b = 0; b < numBands; ++b)
        {
            float left, barWidth;

            if (skip (b) || ! barGeometry (b, numBands, w, left, barWidth))
                continue;

            const auto yMax = yOfLevel (envelopeMax[(size_t) b], h);
            const auto yMin = yOfLevel (envelopeMin[(size_t) b], h);

            // The maximum has the smaller y. A range no taller than half a unit is left out, and
            // the level line alone shows there.
            if (yMin - yMax > 0.5f)
                barFills.push_back ({ { left, yMax, barWidth, yMin - yMax }, firstPaint + 1, false });
        }
    }

    for (int b = 0; b < numBands; ++b)
    {
        float left, barWidth;

        if (skip (b) || ! barGeometry (b, numBands, w, left, barWidth))
            continue;

        // Centred on the level: a level at 100 fills 99.25 to 100.75.
        barFills.push_back ({ { left, yOfLevel (levelOf (b), h) - lineThickness * 0.5f, barWidth, lineThickness }, firstPaint + 2, false });
    }
}

// The same three rectangles as queueBandBars(), for one highlighted band with paints of its own.
// The envelopes come as pointers to this band's values; unless both are given, the bar is drawn
// from its level.
void SpectrumPainter::queueSingleBandBar (float w, float h, int band, int numBands, int firstPaint,
                                          const float* envelopeMin, const float* envelopeMax)
{
    float left, barWidth;

    if (numBands < 1 || stage.getSmoothedSpectrum().size() < 2 || ! barGeometry (band, numBands, w, left, barWidth))
        return;

    const auto level = SpectrumAnalysisStage::bandLevel (stage.getSmoothedSpectrum(), stage.getBinMapping(), (float) bandEdge (band, numBands), (float) bandEdge (band + 1, numBands));
    const auto envelopes = envelopeMin != nullptr && envelopeMax != nullptr;
    const auto top = yOfLevel (envelopes ? *envelopeMin : level, h);

    barFills.push_back ({ { left, top, barWidth, h - top }, firstPaint, true });

    if (envelopes)
    {
        const auto yMax = yOfLevel (*envelopeMax, h);

        // Here top is the height of the recent minimum, so the zone ends exactly where the body
        // begins.
        if (top - yMax > 0.5f)
            barFills.push_back ({ { left, yMax, barWidth, top - yMax }, firstPaint + 1, false });
    }

    barFills.push_back ({ { left, yOfLevel (level, h) - lineThickness * 0.5f, barWidth, lineThickness }, firstPaint + 2, false });
}

float SpectrumPainter::snapshotOpacity (const AnnotationSnapshot& snapshot)
{
    // The snapshot stores an index into the table of opacities, not an alpha; an index outside it
    // takes the nearest entry.
    const auto index = (size_t) juce::jlimit (0, (int) AnalyzerOptions::snapshotOpacities.size() - 1, snapshot.opacity);
    return AnalyzerOptions::snapshotOpacities[index].alpha;
}

// Works out the geometry of a snapshot into drawing and leaves the pixels alone. The painter
// itself is only read as long as the column table is current, so several snapshots can be prepared
// at once, each with a drawing of its own.
void SpectrumPainter::queueSnapshot (SnapshotDrawing& drawing, int pixelWidth, int pixelHeight, float scale,
                                       float w, float h, const AnnotationSnapshot& snapshot, const float* blockMaxima) const
{
    const auto style = makeSnapshotStyle (snapshot.colour);
    auto& snapshotBars = drawing.bars;
    drawing.pixelWidth = pixelWidth;
    drawing.pixelHeight = pixelHeight;
    drawing.thickness = lineThickness * scale;
    drawing.colour = style.line;
    // The snapshot brings its own FFT size and sample rate, so its curve keeps its frequencies
    // when the live analyzers change theirs. curveY is filled only when this comes out true.
    drawing.withCurve = ! snapshot.fftMagnitudes.empty() && snapshot.fftLayerVisible
                         && computeCurve (w, h, snapshot.fftMagnitudes, { snapshot.fftSize, snapshot.sampleRate }, true,
                                          drawing.curveY, blockMaxima);

    if (drawing.withCurve)
    {
        drawing.curveX.resize (drawing.curveY.size());

        for (size_t i = 0; i < drawing.curveY.size(); ++i)
        {
            // Scaled to pixels here, and only once: the y values are changed in place.
            drawing.curveX[i] = (float) i * scale;
            drawing.curveY[i] *= scale;
        }
    }

    // Each band's body spans its level down to the foot of its range, edged by a line at both.
    snapshotBars.clear();
    const auto numBands = snapshot.bandCount;

    // The arrays must reach the band count; a snapshot with fewer levels draws no bars rather than
    // reading past them.
    if (numBands >= 1 && snapshot.rtaLayerVisible && snapshot.bandMagnitudes.size() >= (size_t) numBands)
    {
        // The lower ends may be missing, and then each band is a single line at its level.
        const auto withRange = snapshot.bandDrMin.size() >= (size_t) numBands;
        const auto body = style.line.withAlpha (0.075f), edge = style.line.withAlpha (0.175f);

        for (int b = 0; b < numBands; ++b)
        {
            float left, barWidth;

            if (! barGeometry (b, numBands, w, left, barWidth))
                continue;

            const auto top = yOfLevel (snapshot.bandMagnitudes[(size_t) b], h);

            if (withRange)
            {
                const auto bottom = yOfLevel (snapshot.bandDrMin[(size_t) b], h);
                // At least one unit high, so a band whose level equals its lower end still shows a
                // body.
                snapshotBars.add ({ left, top, barWidth, juce::jmax (bottom - top, 1.0f) }, scale, body, pixelWidth, pixelHeight);
                snapshotBars.add ({ left, top - 0.5f, barWidth, 1.0f }, scale, edge, pixelWidth, pixelHeight);
                snapshotBars.add ({ left, bottom - 0.5f, barWidth, 1.0f }, scale, edge, pixelWidth, pixelHeight);
            }
            else
            {
                snapshotBars.add ({ left, top - lineThickness * 0.5f, barWidth, lineThickness }, scale, edge, pixelWidth, pixelHeight);
            }
        }
    }
}

SnapshotLayer::RowPainter SpectrumPainter::SnapshotDrawing::rasterise()
{
    // The costly part of the preparation. It touches nothing but this drawing, so it may run on
    // either thread.
    if (withCurve)
        curve.prepare (pixelWidth, pixelHeight, curveX.data(), curveY.data(), (int) curveX.size(), thickness, colour);

    const auto curveRows = withCurve ? curve.getRows() : juce::Range<int>();
    const auto barRows = bars.getRows();
    // An empty range is 0 to 0, and joining it to bar rows 200 to 300 would give 0 to 300; the
    // empty cases are therefore kept apart.
    const auto rows = curveRows.isEmpty() ? barRows : (barRows.isEmpty() ? curveRows : curveRows.getUnionWith (barRows));

    // The painter returned refers to this drawing, which must stay in place and unchanged until
    // its rows have been painted.
    return { rows, [d = this] (const juce::Image::BitmapData& pixels, juce::Range<int> band)
    {
        // The curve goes under the bars.
        const auto curveColumns = d->withCurve ? d->curve.blendRows (pixels, band) : juce::Range<int>();
        const auto barColumns = d->bars.fillRows (pixels, band);

        // The same care with empty ranges as for the rows, so that the columns reported are not
        // stretched to the left edge.
        if (curveColumns.isEmpty())  return barColumns;
        if (barColumns.isEmpty())    return curveColumns;

        return curveColumns.getUnionWith (barColumns);
    } };
}

SnapshotLayer::RowPainter SpectrumPainter::prepareSnapshotRows (SnapshotDrawing& drawing, int pixelWidth, int pixelHeight, float scale,
                                                                float w, float h, const AnnotationSnapshot& snapshot) const
{
    const auto withCurve = snapshot.fftLayerVisible && ! snapshot.fftMagnitudes.empty();
    queueSnapshot (drawing, pixelWidth, pixelHeight, scale, w, h, snapshot, withCurve ? blockMaximaOf (snapshot) : nullptr);
    return drawing.rasterise();
}

const float* SpectrumPainter::blockMaximaOf (const AnnotationSnapshot& snapshot) const
{
    // A snapshot's spectrum never changes after capture: the maxima of its blocks are made once
    // and kept while the snapshot is drawn.
    const auto& values = snapshot.fftMagnitudes;
    // Adds an entry on first sight, and so changes the map: not for use on the helper thread.
    auto& entry = snapshotBlockMaxima[snapshot.id];
    // Keeps the entry through the next sweep at the end of paintSnapshotLayer().
    entry.used = true;

    // Compares size and address, not contents, so values changed in place would not be noticed.
    if (entry.size != values.size() || entry.data != values.data())
    {
        entry.size = values.size();
        entry.data = values.data();
        // Whole blocks only: 100 values give 6 maxima, and the last 4 values are read one by one.
        entry.maxima.resize (values.size() / binsPerBlock);

        for (size_t b = 0; b < entry.maxima.size(); ++b)
            entry.maxima[b] = juce::FloatVectorOperations::findMaximum (values.data() + b * binsPerBlock, (int) binsPerBlock);
    }

    return entry.maxima.data();
}

void SpectrumPainter::paintSnapshotMeters (juce::Graphics& g, float w, float h, const AnnotationSnapshot& snapshot) const
{
    // Draws the values captured with the snapshot, not the present ones, and each with its label.
    for (const auto& meter : snapshot.capturedMeters)
        if (meter.visible)
            paintMeasurementMeter (g, w, h, meter.freq, meter.level, meter.drMax, meter.drMin, true);
}

void SpectrumPainter::paintSnapshotContent (juce::Graphics& g, const juce::Image::BitmapData& pixels, float scale,
                                              float w, float h, const AnnotationSnapshot& snapshot) const
{
    // snapshotDrawing is shared with the snapshots that carry meters, so its rows must be painted
    // before it is prepared again.
    const auto rows = prepareSnapshotRows (snapshotDrawing, pixels.width, pixels.height, scale, w, h, snapshot);

    if (! rows.rows.isEmpty())
        rows.paintBand (pixels, rows.rows);

    paintSnapshotMeters (g, w, h, snapshot);
}

juce::uint64 SpectrumPainter::snapshotLayerKey (float w, float h, float scale) const
{
    KeyHash hash;
    const auto mix = [&hash] (auto value) { hash.mix (value); };

    // Whatever moves a pixel of the snapshots has to be mixed in below; a value left out would
    // leave the old picture standing until something else changed.
    for (const auto v : { w, h, scale, viewport.minFreq, viewport.maxFreq, viewport.minDB, viewport.maxDB })
        mix (v);

    // These matter for the captured meters, which are traced with the present band grid, or as
    // single frequencies when bars are hidden.
    mix (displayMode.bandsVisible);
    mix (displayMode.bandCount);
    mix (annotations.getRevision());

    // The spectra of a snapshot never change after capture; what the user can change is here.
    for (const auto* s : annotations.snapshots)
    {
        if (! s->visible)
            continue;

        mix (s);
        mix (s->opacity);
        mix (s->colour.getARGB());
        mix (s->fftLayerVisible);
        mix (s->rtaLayerVisible);
        mix (s->bandCount);
        // Addresses and sizes stand for the spectra, which keeps the key cheap enough to work out
        // for each frame.
        mix (s->fftMagnitudes.data());
        mix (s->fftMagnitudes.size());
        mix (s->bandMagnitudes.data());
        mix (s->bandDrMin.size());

        for (const auto& m : s->capturedMeters)
        {
            mix (m.visible);
            mix (m.freq);
            mix (m.level);
            mix (m.drMin);
            mix (m.drMax);
        }
    }

    return hash.key;
}

void SpectrumPainter::paintSnapshotLayer (juce::Graphics& g, float w, float h)
{
    // prepareBackdrop() passes a context already scaled, so this finds the scale of its picture
    // again.
    const auto scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    const auto key = snapshotLayerKey (w, h, scale);

    if (! snapshotLayer.isCurrent (key))
    {
        const auto pixelWidth = juce::roundToInt (w * scale), pixelHeight = juce::roundToInt (h * scale);
        snapshotLayer.begin (pixelWidth, pixelHeight, scale);

        // Snapshots drawn by hand alone are drawn a few at a time, together, with the helper
        // thread; one with meters, which JUCE draws, waits for those before it and goes alone.
        // Each holds a byte of coverage per pixel: a batch stays within about 32 MB.
        const auto maxTogether = (size_t) juce::jlimit (1, 8, (32 << 20) / juce::jmax (1, pixelWidth * pixelHeight));
        // Tells whether the layer holds anything before the last batch; if it does, that batch
        // alone is not the picture and may not be shown early.
        auto drawnBefore = false;
        updateColumnFrequencies (w);    // shared by the curves, read by the preparations on either thread
        const auto drawBatch = [this, &drawnBefore]
        {
            snapshotLayer.addTogether (batch);
            drawnBefore = drawnBefore || ! batch.empty();
            batch.clear();
        };

        for (const auto* snapshot : annotations.snapshots)
        {
            if (! snapshot->visible)
                continue;

            const auto withMeters = std::any_of (snapshot->capturedMeters.begin(), snapshot->capturedMeters.end(),
                                                 [] (const auto& m) { return m.visible; });

            if (withMeters)
            {
                // Snapshots lie over each other in list order, so those still waiting must be
                // drawn before this one.
                drawBatch();
                const auto rows = prepareSnapshotRows (snapshotDrawing, pixelWidth, pixelHeight, scale, w, h, *snapshot);
                snapshotLayer.add (snapshotOpacity (*snapshot), rows,
                                   [&] (juce::Graphics& layer, const juce::Image::BitmapData&) { paintSnapshotMeters (layer, w, h, *snapshot); });
                drawnBefore = true;
                continue;
            }

            // The limit follows from the size: 3840 by 2160 pixels allow 4 at a time, while 1600
            // by 1000 would allow 20 and are held to 8.
            if (batch.size() >= maxTogether)
                drawBatch();

            // The drawings are kept for later batches with their buffers. Each is held by pointer,
            // so it stays where it is while the list grows, as the queued jobs refer to it.
            if (batchDrawings.size() <= batch.size())
                batchDrawings.push_back (std::make_unique<SnapshotDrawing>());

            // The block maxima are made here, so the preparation (on either thread) only reads them.
            auto& drawing = *batchDrawings[batch.size()];
            const auto* maxima = snapshot->fftLayerVisible && ! snapshot->fftMagnitudes.empty() ? blockMaximaOf (*snapshot) : nullptr;

            // The job runs later, inside addTogether(): sizes are captured by value, the drawing
            // by reference, and the snapshot must live until then.
            batch.push_back ({ snapshotOpacity (*snapshot), [this, &drawing, snapshot, maxima, pixelWidth, pixelHeight, scale, w, h]
            {
                queueSnapshot (drawing, pixelWidth, pixelHeight, scale, w, h, *snapshot, maxima);
                return drawing.rasterise();
            } });
        }

        // When the last batch is the whole picture, each band is shown as soon as it is done.
        snapshotLayer.addTogether (batch, drawnBefore ? nullptr : &g, w, h);
        // Drops the jobs with the snapshot pointers they hold, which may not be valid by the next
        // paint.
        batch.clear();
        // Records the key once everything is in, so that the next paint with the same key skips
        // the rebuild.
        snapshotLayer.finish (key);

        // Forget the block maxima of snapshots that are gone or hidden.
        for (auto it = snapshotBlockMaxima.begin(); it != snapshotBlockMaxima.end();)
        {
            // Entries used in this round are kept and unmarked for the next; the rest go. The
            // iterator moves on before the flag is cleared, or takes the place erase() returns.
            if (it->second.used)
                (it++)->second.used = false;
            else
                it = snapshotBlockMaxima.erase (it);
        }
    }

    snapshotLayer.drawTo (g, w, h);
}

bool SpectrumPainter::setBackground (const juce::Image& newBackground, juce::Point<int> newPosition)
{
    // Two images are equal when they share their pixels, so a background redrawn in the same image
    // does not count as new.
    if (newBackground == windowBackground && newPosition == positionOnBackground)
        return false;

    windowBackground = newBackground;
    positionOnBackground = newPosition;
    // No key made by backdropKeyFor() is 0, so the next frame is sure to rebuild the backdrop.
    backdropKey = 0;
    return true;
}

bool SpectrumPainter::anySnapshotShown() const
{
    return annotations.snapshotsVisible
        && std::any_of (annotations.snapshots.begin(), annotations.snapshots.end(), [] (const auto* s) { return s->visible; });
}

juce::uint64 SpectrumPainter::backdropKeyFor (float scale, float w, float h) const
{
    // Without snapshots only the size in pixels counts, so zooming does not rebuild the backdrop.
    // An 800 by 400 view at scale 2 puts 1600 in the upper half and 800 in the lower.
    auto key = anySnapshotShown() ? snapshotLayerKey (w, h, scale)
                                  : (juce::uint64) juce::roundToInt (w * scale) << 32 | (juce::uint64) juce::roundToInt (h * scale);
    key = key * 31 + (juce::uint64) reinterpret_cast<juce::pointer_sized_uint> (windowBackground.getPixelData().get());
    key = key * 31 + (juce::uint64) (positionOnBackground.x * 65536 + positionOnBackground.y);
    // Setting the lowest bit can never give 0, at the price of treating two keys that differ only
    // there as one.
    return key | 1;   // never the "no picture" key
}

juce::uint64 SpectrumPainter::layoutKey (float scale, float w, float h) const
{
    KeyHash hash;
    const auto mix = [&hash] (auto value) { hash.mix (value); };

    // Covers the background and the snapshots; what follows adds what the live drawing depends on
    // besides the spectrum.
    mix (backdropKeyFor (scale, w, h));

    for (const auto v : { w, h, scale, viewport.minFreq, viewport.maxFreq, viewport.minDB, viewport.maxDB })
        mix (v);

    mix (displayMode.bandCount);
    mix (displayMode.bandsVisible);
    mix (displayMode.fftVisible);
    mix (annotations.layersVisible);
    mix (annotations.getRevision());

    // Meters may be moved or recoloured without a new revision: what they draw is keyed itself.
    for (const auto* meter : annotations.measurements)
    {
        mix (meter);
        // The levels a meter shows are not mixed in: they come from the stage, and its revision
        // covers them in frameKey().
        mix (meter->freq);
        mix (meter->visible);
        mix (meter->labelVisible);
        mix (meter->colour.getARGB());
    }

    return hash.key | 1;
}

juce::uint64 SpectrumPainter::frameKey (float scale, float w, float h) const
{
    KeyHash hash;
    hash.mix (layoutKey (scale, w, h));
    // With the layout this settles the whole picture, so paint() may copy the shown frame when the
    // key has not changed.
    hash.mix (stage.getRevision());
    return hash.key | 1;
}

void SpectrumPainter::prepareBackdrop (float scale, float w, float h)
{
    const auto key = backdropKeyFor (scale, w, h);

    if (key == backdropKey && backdrop.isValid())
        return;

    const auto pixelWidth = juce::roundToInt (w * scale), pixelHeight = juce::roundToInt (h * scale);

    // Reused while the size stays the same. A new one is made uncleared, because the clear below
    // comes in either case.
    if (backdrop.getWidth() != pixelWidth || backdrop.getHeight() != pixelHeight)
        backdrop = juce::Image (juce::Image::ARGB, pixelWidth, pixelHeight, false, juce::SoftwareImageType());

    // Drawn as the window would draw them there: the background at the view's place on it
    // (clear where there is none), then the snapshots over it.
    backdrop.clear (backdrop.getBounds());
    juce::Graphics picture (backdrop);
    picture.addTransform (juce::AffineTransform::scale (scale));

    // The negative offset brings the view's part of the background to its corner: a view at 20, 50
    // in the window draws it at -20, -50.
    if (windowBackground.isValid())
        picture.drawImageAt (windowBackground, -positionOnBackground.x, -positionOnBackground.y);

    if (anySnapshotShown())
        paintSnapshotLayer (picture, w, h);

    // Only now does the key vouch for the picture.
    backdropKey = key;
}

void SpectrumPainter::paint (juce::Graphics& g, float w, float h, juce::RectangleList<int>& changedElsewhere)
{
    if (w <= 0.0f || h <= 0.0f)
        return;

    const auto scale = juce::jmax (1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    // Kept for drawAhead(), which runs in a tick and has no context to ask. Until the first paint
    // it has nothing to go by and refuses.
    lastPaintScale = scale;

    if (! windowBackground.isValid())
    {
        // Over nothing the picture is translucent: drawn for every paint and blended whole.
        drawFrame (scale, w, h, nullptr, 0);
        g.drawImageTransformed (frame.getImage(), juce::AffineTransform::scale (1.0f / scale));
        return;
    }

    // A paint the tick did not prepare (the view changed between ticks) draws a new frame, and
    // every area where it differs is painted again next: this paint's clip may be several
    // areas with changed pixels between them, and a context does not say which.
    if (const auto key = frameKey (scale, w, h); shownKey != key)
    {
        juce::RectangleList<int> changed;
        drawFrame (scale, w, h, &changed, key);
        // The caller repaints these areas; this paint alone may reach only some of them.
        changedElsewhere.add (changed);
    }

    // The transform undoes the context's scale exactly: the picture is copied, not resampled.
    // Over the window's background the picture is opaque, and JUCE copies an opaque RGB picture
    // onto the window's ARGB pixels for less than half what it spends blending an ARGB one, more
    // than the repacking costs.
    g.drawImageTransformed (frame.getShown(), juce::AffineTransform::scale (1.0f / scale));
}

bool SpectrumPainter::drawAhead (float w, float h, juce::RectangleList<int>& changed)
{
    if (w <= 0.0f || h <= 0.0f || lastPaintScale <= 0.0f || ! windowBackground.isValid())
        return false;

    // Leaves the key in shownKey. If nothing changes before the paint, that paint finds the same
    // key and only copies the picture.
    drawFrame (lastPaintScale, w, h, &changed, frameKey (lastPaintScale, w, h));
    return true;
}

void SpectrumPainter::drawFrame (float scale, float w, float h, juce::RectangleList<int>* changed, juce::uint64 key)
{
    // Everything is drawn into one picture of the view's pixels, shown with one copy: what does
    // not move (the background, the snapshots) copied in from the backdrop, the live drawing
    // over it. The picture is kept between frames and only rebuilt where the live drawing was
    // or now is.
    prepareBackdrop (scale, w, h);

    KeyHash layout;
    layout.mix (layoutKey (scale, w, h));
    // Also fills the lists of bars, curves and meters, so it has to come before markLive() and
    // paintLive(). Its result adds the bars' places to the key.
    layout.mix (layOutLive (scale, w, h));

    // A changed key tells the frame that its kept pixels no longer fit: another view, other
    // meters, or bars in other places or paints.
    frame.begin (backdrop, layout.key | 1);
    // All marks must be made before restore(), since the live drawing is translucent and needs
    // clean backdrop pixels beneath it.
    markLive (scale);
    frame.restore();
    paintLive (scale, w, h);

    if (windowBackground.isValid())
    {
        frame.show (scale, changed);
        // Without a background nothing is kept to show, so shownKey is left alone and each paint
        // draws the frame.
        shownKey = key;
    }
}

juce::uint64 SpectrumPainter::layOutLive (float scale, float w, float h)
{
    barFills.clear();
    liveMeters.clear();
    peakCurveShown = mainCurveShown = false;

    // Fewer than two bins draw nothing, meters included. The lists are already cleared, so marking
    // and painting find no work.
    if (stage.getSmoothedSpectrum().size() <= 1)
        return 0;

    const auto numBands = displayMode.bandCount;
    highlights.clear();

    if (displayMode.bandsVisible && annotations.layersVisible && numBands >= 1)
    {
        for (const auto* meter : annotations.measurements)
        {
            if (! meter->visible)
                continue;

            const auto band = bandOfFrequency (meter->freq);
            // Several meters can fall into one band: the first in the list gives it its colour,
            // and the bar is drawn once.
            const auto known = std::any_of (highlights.begin(), highlights.end(), [band] (const auto& p) { return p.first == band; });

            if (! known)
                highlights.emplace_back (band, meter->colour);
        }
    }

    if (displayMode.bandsVisible)
    {
        // The bars' paints depend on the view's height and scale and on the meters' colours alone.
        KeyHash paintsKey;
        paintsKey.mix (h);
        paintsKey.mix (scale);

        for (const auto& [band, colour] : highlights)
        {
            paintsKey.mix (band);
            paintsKey.mix (colour.getARGB());
        }

        // Gradients are rebuilt only when the key changes, not for each frame's new levels.
        if (paintsKey.key != barPaintsKey || barPaints.empty())
        {
            // The order fixes the indices: 0 to 2 for the ordinary bars, then three for each
            // highlight in list order.
            barPaints.clear();
            const auto& main = SpectrumComponent::mainBandStyle;

            // With highlights the other bars step back to two thirds of their alpha, for instance
            // from 0.133 to 0.089, while the highlighted ones keep the full value in their meter's
            // colour.
            if (highlights.empty())
                addBarPaints (main, h, scale);
            else
                addBarPaints ({ withAlphaScaled (main.line, 2.0f / 3.0f), withAlphaScaled (main.fillTop, 2.0f / 3.0f),
                                withAlphaScaled (main.fillBottom, 2.0f / 3.0f), main.filled }, h, scale);

            for (const auto& [band, colour] : highlights)
                addBarPaints ({ colour.withAlpha (main.line.getFloatAlpha()), colour.withAlpha (main.fillTop.getFloatAlpha()),
                                colour.withAlpha (main.fillBottom.getFloatAlpha()), main.filled }, h, scale);

            barPaintsKey = paintsKey.key;
        }

        if (highlights.empty())
        {
            queueBandBars (w, h, numBands, 0, true, nullptr);
        }
        else
        {
            excludedBands.assign ((size_t) numBands, false);

            // Relies on bandOfFrequency() giving an index from 0 to numBands - 1; neither this nor
            // the look-ups below check it.
            for (const auto& [band, colour] : highlights)
                excludedBands[(size_t) band] = true;

            queueBandBars (w, h, numBands, 0, true, &excludedBands);

            // While hold is on, the envelopes may still belong to an earlier band grid, where
            // index b is another frequency: they are drawn only when they match this one.
            const auto envelopesMatch = stage.getBandEnvelopeMin().size() == (size_t) numBands && stage.getBandEnvelopeMax().size() == (size_t) numBands;

            for (size_t i = 0; i < highlights.size(); ++i)
            {
                const auto band = highlights[i].first;
                // The first highlight uses paints 3 to 5 and the second 6 to 8, matching the order
                // in which they were added.
                queueSingleBandBar (w, h, band, numBands, 3 * (int) (i + 1),
                                    envelopesMatch ? &stage.getBandEnvelopeMin()[(size_t) band] : nullptr,
                                    envelopesMatch ? &stage.getBandEnvelopeMax()[(size_t) band] : nullptr);
            }
        }
    }

    if (displayMode.fftVisible)
    {
        // Both curves use the same bin mapping, so a peak spectrum of another length cannot be
        // placed and is left out.
        peakCurveShown = stage.getPeakSpectrum().size() == stage.getSmoothedSpectrum().size();

        if (peakCurveShown)
            prepareFFTCurve (peakCurve, scale, w, h, stage.getPeakSpectrum(), stage.getBinMapping(), SpectrumComponent::peakFFTStyle.line);

        prepareFFTCurve (mainCurve, scale, w, h, stage.getSmoothedSpectrum(), stage.getBinMapping(), SpectrumComponent::mainFFTStyle.line);
        mainCurveShown = true;
    }

    if (annotations.layersVisible)
    {
        // Zero makes the stage read single bins instead of bands, in step with the meter drawn
        // while the bars are hidden.
        const auto shownBands = displayMode.bandsVisible ? displayMode.bandCount : 0;

        for (const auto* meter : annotations.measurements)
        {
            if (! meter->visible)
                continue;

            // Read once and kept, so the meter is drawn with exactly the values it was measured
            // with and stays within its clip.
            LiveMeter live { meter, stage.levelAt (meter->freq, shownBands), stage.recentMinAt (meter->freq, shownBands),
                             stage.recentMaxAt (meter->freq, shownBands), {} };
            BoundsPen bounds;
            traceMeasurementMeter (bounds, w, h, meter->freq, live.level, live.drMax, live.drMin, meter->labelVisible);

            // Nothing reached the pen, for instance because the meter's band lies outside the
            // view.
            if (bounds.bounds.isEmpty())
                continue;

            // A meter is drawn clipped to all it may touch (nothing it draws is cut), so its
            // marks are sure to hold it.
            live.clip = std::isfinite (bounds.bounds.getX()) && std::isfinite (bounds.bounds.getBottom())
                          && std::isfinite (bounds.bounds.getRight()) && std::isfinite (bounds.bounds.getY())
                          ? bounds.bounds.expanded (1.0f).getSmallestIntegerContainer().getIntersection ({ juce::roundToInt (w) + 1, juce::roundToInt (h) + 1 })
                          : juce::Rectangle<int> (juce::roundToInt (w) + 1, juce::roundToInt (h) + 1);
            liveMeters.push_back (live);
        }
    }

    // Below their tops the bodies are the same in every frame that draws the same bars in the
    // same paints: the frame may keep them only while that holds.
    KeyHash bodies;

    for (const auto& fill : barFills)
    {
        if (! fill.body)
            continue;

        // The top is left out on purpose. It moves with the level, is marked anew in each frame,
        // and would make each frame look like a new layout.
        bodies.mix (fill.paint);
        bodies.mix (fill.area.getX());
        bodies.mix (fill.area.getWidth());
        bodies.mix (fill.area.getBottom());
    }

    return bodies.key;
}

void SpectrumPainter::markLive (float scale)
{
    const auto& image = frame.getImage();
    const auto everything = image.getBounds();

    // A span in physical pixels, a pixel wider either side than JUCE's rounding can reach.
    const auto physical = [scale] (float start, float end)
    {
        const auto a = start * scale, b = end * scale;

        // A span that is not a number cannot be placed, so it is taken as all of the picture; the
        // callers cut it to the picture's bounds.
        if (! (std::isfinite (a) && std::isfinite (b)))
            return juce::Range<int> (-1, std::numeric_limits<int>::max() / 2);

        // Limited before the conversion, because turning a float outside int's range into an int
        // is undefined.
        const auto limit = [] (float v) { return (int) juce::jlimit (-1.0e6f, 1.0e6f, v); };
        // From 10.2 to 12.4 at scale 2 is 20.4 to 24.8, which claims pixels 19 to 26. The end is
        // exclusive.
        return juce::Range<int> (limit (std::floor (a)) - 1, limit (std::ceil (b)) + 2);
    };

    for (const auto& fill : barFills)
    {
        const auto columns = physical (fill.area.getX(), fill.area.getRight());
        // A body reaches the foot of the view, where it is as it was; only its top moves.
        const auto rows = fill.body ? physical (fill.area.getY(), fill.area.getY())
                                    : physical (fill.area.getY(), fill.area.getBottom());
        // A body with its top at 50 and scale 2 claims rows 99 to 101 only; its gradient below
        // them is taken from the last frame.
        frame.mark (juce::Rectangle<int> (columns.getStart(), rows.getStart(), columns.getLength(), rows.getLength()).getIntersection (everything));
    }

    for (const auto* curve : { peakCurveShown ? &peakCurve : nullptr, mainCurveShown ? &mainCurve : nullptr })
    {
        if (curve == nullptr)
            continue;

        const auto columns = curve->getColumns();

        // Marked column by column, so a steep curve claims its own strokes and not the whole box
        // around them.
        for (auto x = columns.getStart(); x < columns.getEnd(); ++x)
            if (const auto rows = curve->getRowsInColumn (x); ! rows.isEmpty())
                frame.mark ({ x, rows.getStart(), 1, rows.getLength() });
    }

    for (const auto& meter : liveMeters)
    {
        // Takes the clip rather than the measured bounds, because the clip is what limits the
        // drawing in paintLive().
        const auto columns = physical ((float) meter.clip.getX(), (float) meter.clip.getRight());
        const auto rows = physical ((float) meter.clip.getY(), (float) meter.clip.getBottom());
        frame.mark (juce::Rectangle<int> (columns.getStart(), rows.getStart(), columns.getLength(), rows.getLength()).getIntersection (everything));
    }
}

void SpectrumPainter::paintLive (float scale, float w, float h)
{
    const auto& image = frame.getImage();

    if (! barFills.empty() || peakCurveShown || mainCurveShown)
    {
        // Closed before a context is opened on the same picture for the meters below.
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readWrite);

        // Each bar only where the frame is rebuilt: elsewhere its pixels are there already.
        for (const auto& fill : barFills)
        {
            const auto left = fill.area.getX() * scale, right = fill.area.getRight() * scale;

            // Passes over a bar without finite edges, and one whose paint does not exist.
            if (! (std::isfinite (left) && std::isfinite (right)) || (size_t) fill.paint >= barPaints.size())
                continue;

            // Slightly wider than the bar, only to find the pieces it may touch; the fill itself
            // keeps to the bar's own area.
            const auto columns = juce::Range<int> ((int) juce::jlimit (-1.0f, (float) image.getWidth(), std::floor (left)) - 1,
                                                   (int) juce::jlimit (-1.0f, (float) image.getWidth(), std::ceil (right)) + 2);
            const auto& paint = barPaints[(size_t) fill.paint];

            // The fills are translucent: one laid on a pixel that was not restored would blend a
            // second time and grow stronger with each frame.
            frame.forEachPiece (columns, [&] (juce::Rectangle<int> clip)
            {
                if (paint.gradient != nullptr)
                    SolidRectFill::fill (pixels, fill.area, scale, *paint.gradient, clip);
                else
                    SolidRectFill::fill (pixels, fill.area, scale, paint.colour, clip);
            });
        }

        // The curves lie within the rows marked for them, all rebuilt.
        if (peakCurveShown)
            peakCurve.blendRows (pixels, peakCurve.getRows());

        // After the peak curve, so that the live trace stays on top.
        if (mainCurveShown)
            mainCurve.blendRows (pixels, mainCurve.getRows());
    }

    if (liveMeters.empty())
        return;

    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));

    for (const auto& meter : liveMeters)
    {
        // Gives the clip back after each meter; otherwise the clips would narrow each other until
        // later meters vanished.
        const juce::Graphics::ScopedSaveState state (g);
        g.reduceClipRegion (meter.clip);
        paintMeasurementMeter (g, w, h, meter.meter->freq, meter.level, meter.drMax, meter.drMin, meter.meter->labelVisible);
    }
}

juce::Image SpectrumPainter::renderSnapshotToImage (const AnnotationSnapshot& snapshot, int width, int height)
{
    // A size of zero or less becomes one pixel, so there is always an image to draw on.
    juce::Image image (juce::Image::ARGB, juce::jmax (width, 1), juce::jmax (height, 1), true);
    juce::Graphics g (image);
    const auto w = (float) image.getWidth();
    const auto h = (float) image.getHeight();

    juce::Path background;
    background.startNewSubPath (0.0f, 0.0f);
    background.lineTo (w, 0.0f);
    background.lineTo (w, h);
    background.lineTo (15.0f, h);
    // Only the lower left corner is rounded, over 15 pixels; the others stay square and the cut
    // corner stays clear.
    background.quadraticTo (0.0f, h, 0.0f, h - 15.0f);
    background.closeSubPath();
    g.setColour (juce::Colour (0xff113f3d));
    g.fillPath (background);

    // One layer holds the snapshot and its strokes, drawn at full strength and then laid on the
    // background at the snapshot's opacity.
    juce::Image content (juce::Image::ARGB, image.getWidth(), image.getHeight(), true, juce::SoftwareImageType());
    juce::Graphics layer (content);
    // At scale 1 a view unit is a pixel. The live viewport's ranges apply, so the image shows the
    // part in view now.
    paintSnapshotContent (layer, juce::Image::BitmapData (content, juce::Image::BitmapData::readWrite), 1.0f, w, h, snapshot);

    for (const auto& stroke : snapshot.capturedStrokes)
    {
        // A single point makes no line.
        if (! stroke.visible || stroke.points.size() < 2)
            continue;

        juce::Path path;
        // Unlike yOfLevel() this does not clamp: a stroke beyond the range runs out of the picture
        // instead of flattening along its edge.
        const auto yOf = [&] (float db) { return h * (1.0f - (db - viewport.minDB) / (viewport.maxDB - viewport.minDB)); };
        path.startNewSubPath (xOfFrequency (stroke.points[0].first, w), yOf (stroke.points[0].second));

        for (size_t i = 1; i < stroke.points.size(); ++i)
            path.lineTo (xOfFrequency (stroke.points[i].first, w), yOf (stroke.points[i].second));

        layer.setColour (stroke.colour.withAlpha (0.6f));
        layer.strokePath (path, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // Applied to the finished layer at once, so strokes crossing the curve are not faded
    // separately and do not show through each other more than at full strength.
    g.setOpacity (snapshotOpacity (snapshot));
    g.drawImageAt (content, 0, 0);
    return image;
}
