/*
 * Draws a meter by tracing its lines, marks and read-outs through a pen: one pen draws them on a
 * context, the other unites the areas they would cover. Painting and bounds run the same trace, so
 * a change to it moves both together. Each text is passed as a function, which the bounds pen
 * leaves uncalled. Drawn read-outs end in `drawReadOut`, which takes a kept line, puts a new one
 * together from glyphs, or lays it out whole.
 */
#include "display/MeterPainter.h"
#include "display/SpectrumStyles.h"
#include "model/BandGrid.h"

namespace
{
    constexpr float labelWidth = 55.0f, labelHeight = 14.0f;
    constexpr float lineThickness = SpectrumStyles::lineThickness;
}

MeterPainter::MeterPainter (const ViewportRange& viewportToUse, const SpectrumDisplayMode& displayModeToUse)
    : viewport (viewportToUse), displayMode (displayModeToUse)
{
}

/** Draws a meter on a context. */
struct MeterPainter::GraphicsPen
{
    void colour (juce::Colour c)   { g.setColour (c); }
    void font()                    { g.setFont (painter.labelFont); }
    void line (float x1, float y1, float x2, float y2)  { g.drawLine (x1, y1, x2, y2, lineThickness); }
    // Cuts the point to whole pixels, so the mark stays sharp: x = 10.7 fills columns 9, 10 and
    // 11. `BoundsPen::square` must cut the same way.
    void square (float x, float y) { g.fillRect ((float) (int) x - 1.0f, (float) (int) y - 1.0f, 3.0f, 3.0f); }

    template <typename MakeText>
    void text (MakeText&& makeText, juce::Rectangle<float> area, juce::Justification justification)
    {
        painter.drawReadOut (g, makeText(), area, justification);
    }

    juce::Graphics& g;
    const MeterPainter& painter;
};

/** Finds all a meter may touch: its lines with their thickness and their edge pixels, and its
    read-outs' boxes with room for glyphs reaching out of them. */
struct MeterPainter::BoundsPen
{
    void colour (juce::Colour)  {}
    void font()                 {}

    void line (float x1, float y1, float x2, float y2)
    {
        // Sorting the ends gives a proper rectangle whichever way the line runs, and the widening
        // keeps a horizontal line, which has no height, from counting as empty.
        add (juce::Rectangle<float>::leftTopRightBottom (juce::jmin (x1, x2), juce::jmin (y1, y2),
                                                         juce::jmax (x1, x2), juce::jmax (y1, y2)).expanded (lineThickness));
    }

    void square (float x, float y)  { add ({ (float) (int) x - 1.0f, (float) (int) y - 1.0f, 3.0f, 3.0f }); }

    template <typename MakeText>
    void text (MakeText&&, juce::Rectangle<float> area, juce::Justification)  { add (area.expanded (3.0f)); }

    void add (juce::Rectangle<float> area)  { bounds = bounds.isEmpty() ? area : bounds.getUnion (area); }

    juce::Rectangle<float> bounds;
};

void MeterPainter::paintMeasurementMeter (juce::Graphics& g, float width, float height, float freq,
                                          float level, float drMax, float drMin, bool showLabel) const
{
    GraphicsPen pen { g, *this };
    traceMeasurementMeter (pen, width, height, freq, level, drMax, drMin, showLabel);
}

void MeterPainter::paintFreeFrequencyMeter (juce::Graphics& g, float width, float height, float freq,
                                            float level, float drMax, float drMin, bool showLabel) const
{
    GraphicsPen pen { g, *this };
    traceFreeFrequencyMeter (pen, width, height, freq, level, drMax, drMin, showLabel);
}

juce::Rectangle<float> MeterPainter::measurementMeterBounds (float width, float height, float freq,
                                                             float level, float drMax, float drMin, bool showLabel) const
{
    BoundsPen pen;
    traceMeasurementMeter (pen, width, height, freq, level, drMax, drMin, showLabel);
    return pen.bounds;
}

template <typename Pen>
void MeterPainter::traceMeasurementMeter (Pen& pen, float width, float height, float freq,
                                          float level, float drMax, float drMin, bool showLabel) const
{
    if (! displayMode.bandsVisible)
        return traceFreeFrequencyMeter (pen, width, height, freq, level, drMax, drMin, showLabel);

    const auto numBands = displayMode.bandCount;

    if (numBands < 1)
        return;

    const auto axes = viewport.mappingFor (width, height);
    // Both edges are held to the view, so a band wholly outside it collapses to nothing: in a view
    // 800 wide, edges at 790 and 830 give 790 to 800, while 830 and 870 both give 800 and the
    // trace ends below.
    const auto band = BandGrid::bandOf (freq, numBands);
    const auto xLo = juce::jlimit (0.0f, width, axes.xOf ((float) BandGrid::edge (band, numBands)));
    const auto xHi = juce::jlimit (0.0f, width, axes.xOf ((float) BandGrid::edge (band + 1, numBands)));

    if (xHi <= xLo)
        return;

    // Needed before the first text: `drawReadOut` uses its kept lines only if the context's font
    // is the label font, since their key names no font.
    pen.font();

    const auto y = axes.clampedYOf (level);
    pen.colour (SpectrumStyles::levelColour);

    if (! showLabel)
    {
        pen.line (xLo, y, xHi, y);
    }
    else
    {
        // The line runs on past the band by two thirds of its width. A band from 100 to 130 in a
        // view 800 wide gives an end at 150 and a box at 155; one from 760 to 790 stops at 799 and
        // its box is held at 745, over the line.
        const auto xEnd = juce::jmin (xHi + (xHi - xLo) * 2.0f / 3.0f, width - 1.0f);
        pen.line (xLo, y, xEnd, y);
        const auto boxX = juce::jlimit (0.0f, juce::jmax (width - labelWidth, 0.0f), xEnd + 5.0f);
        pen.text ([level] { return SpectrumStyles::levelText (level); },
                  juce::Rectangle<float> (boxX, y - 7.0f, labelWidth, labelHeight), juce::Justification::centredLeft);
    }

    const auto yMax = axes.clampedYOf (drMax);
    const auto yMin = axes.clampedYOf (drMin);
    pen.colour (SpectrumStyles::dynamicRangeColour);

    if (! showLabel)
    {
        pen.line (xLo, yMax, xHi, yMax);
        pen.line (xLo, yMin, xHi, yMin);
        return;
    }

    // The bracket stands a third of a band left of it, and its stem reaches another third: a band
    // from 100 to 130 puts them at 90 and 80. At the view's left side both are held at 1, where
    // the stem has no length.
    const auto third = (xHi - xLo) / 3.0f;
    const auto xs = juce::jmax (xLo - third, 1.0f);
    const auto xt = juce::jmax (xs - third, 1.0f);
    const auto yMid = (yMax + yMin) * 0.5f;

    pen.line (xs, yMax, xHi, yMax);
    pen.line (xs, yMin, xHi, yMin);
    pen.line (xs, yMax, xs, yMin);
    pen.line (xt, yMid, xs, yMid);

    // 59 is the box's width and a gap of 4: a stem ending at 80 puts the box from 21 to 76. With
    // too little room on the left the box starts at 0 and may lie over the bracket.
    const auto boxX = xt - 59.0f < 0.0f ? 0.0f : juce::jmin (xt - 59.0f, juce::jmax (width - labelWidth, 0.0f));
    pen.text ([drMax, drMin] { return SpectrumStyles::dynamicRangeText (drMax, drMin); },
              juce::Rectangle<float> (boxX, yMid - 7.0f, labelWidth, labelHeight), juce::Justification::centredRight);
}

template <typename Pen>
void MeterPainter::traceFreeFrequencyMeter (Pen& pen, float width, float height, float freq,
                                            float level, float drMax, float drMin, bool showLabel) const
{
    const auto axes = viewport.mappingFor (width, height);
    // A frequency outside the view is held at its side, so its mark is still drawn there, where a
    // band outside the view draws nothing.
    const auto x = juce::jlimit (0.0f, width, axes.xOf (freq));
    const auto yLevel = axes.clampedYOf (level);
    const auto yMax = axes.clampedYOf (drMax);
    const auto yMin = axes.clampedYOf (drMin);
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

        pen.colour (SpectrumStyles::dynamicRangeColour);
        pen.line (xLeft, yMid, x, yMid);
        pen.colour (SpectrumStyles::levelColour);
        pen.line (x, yLevel, xRight, yLevel);

        // The marks go over the lines' ends, and the level's goes last, so it stays visible where
        // it falls on a range mark.
        square (yMax, SpectrumStyles::dynamicRangeColour);
        square (yMin, SpectrumStyles::dynamicRangeColour);
        square (yLevel, SpectrumStyles::levelColour);

        pen.font();
        pen.colour (SpectrumStyles::levelColour);
        const auto levelX = juce::jlimit (0.0f, juce::jmax (width - labelWidth, 0.0f), xRight + 5.0f);
        pen.text ([level] { return SpectrumStyles::levelText (level); },
                  juce::Rectangle<float> (levelX, yLevel - 7.0f, labelWidth, labelHeight), juce::Justification::centredLeft);

        pen.colour (SpectrumStyles::dynamicRangeColour);
        const auto boxX = xLeft - 59.0f < 0.0f ? 0.0f : juce::jmin (xLeft - 59.0f, juce::jmax (width - labelWidth, 0.0f));
        pen.text ([drMax, drMin] { return SpectrumStyles::dynamicRangeText (drMax, drMin); },
                  juce::Rectangle<float> (boxX, yMid - 7.0f, labelWidth, labelHeight), juce::Justification::centredRight);
        return;
    }

    square (yMax, SpectrumStyles::dynamicRangeColour);
    square (yMin, SpectrumStyles::dynamicRangeColour);
    square (yLevel, SpectrumStyles::levelColour);
}

void MeterPainter::drawReadOut (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> area,
                                juce::Justification justification) const
{
    // JUCE keeps the last 128 lines any text drew; the read-outs of a few playing meters take
    // more values than that, and lose their lines to each other and to the rulers.
    if (! (g.getCurrentFont() == labelFont && juce::exactlyEqual (area.getWidth(), labelWidth)
           && juce::exactlyEqual (area.getHeight(), labelHeight)))
        return g.drawText (text, area, justification, false);

    if (text.isEmpty() || ! g.clipRegionIntersects (area.getSmallestIntegerContainer()))
        return;

    // Held until the line is drawn: another thread could otherwise clear the map while `found`
    // still points into it. It also guards the shapes and glyphs, which `composeReadOut` reaches
    // only from here.
    const std::scoped_lock lock (readOutLinesLock);
    const auto key = std::make_pair (text, justification.getFlags());
    auto found = readOutLines.find (key);

    if (found == readOutLines.end())
    {
        // Only whole lines are dropped; shapes and glyphs stay, so the next texts can be put
        // together from them without a new layout.
        if (readOutLines.size() >= 1024)   // a few meters' worth of values; then start again
            readOutLines.clear();

        juce::GlyphArrangement line;

        if (! composeReadOut (text, justification, line))
            line = layOutReadOut (text, justification);

        found = readOutLines.emplace (key, std::move (line)).first;
    }

    found->second.draw (g, juce::AffineTransform::translation (area.getX(), area.getY()));
}

juce::GlyphArrangement MeterPainter::layOutReadOut (const juce::String& text, juce::Justification justification) const
{
    // Laid out and placed in the box as drawText does it; drawn at the box's corner.
    juce::GlyphArrangement line;
    // Set on a baseline at 0 first; `justifyGlyphs` then moves the glyphs into the box. A line
    // wider than the box is cut off without an ellipsis.
    line.addCurtailedLineOfText (labelFont, text, 0.0f, 0.0f, labelWidth, false);
    line.justifyGlyphs (0, line.getNumGlyphs(), 0.0f, 0.0f, labelWidth, labelHeight, justification);
    return line;
}

// Called with `readOutLinesLock` held, as it fills two shared maps. The text "-12.3 dB" has the
// shape "00000 00", which "-47.9 dB" shares, so the second needs no layout of its own. On false,
// `line` may hold part of the text, which the caller replaces.
bool MeterPainter::composeReadOut (const juce::String& text, juce::Justification justification, juce::GlyphArrangement& line) const
{
    // Every character but a space stands for a figure of the same width in the line's shape.
    juce::String shape;

    for (auto c = text.getCharPointer(); ! c.isEmpty();)
        shape << (c.getAndAdvance() == ' ' ? ' ' : '0');

    // The pointer leads into `readOutGlyphs`, whose entries stay in place as others are added and
    // are not erased, so `figure` holds good through the loop below.
    const auto glyphOf = [this] (juce::juce_wchar character) -> const juce::PositionedGlyph*
    {
        auto found = readOutGlyphs.find (character);

        if (found == readOutGlyphs.end())
        {
            juce::GlyphArrangement alone;
            alone.addLineOfText (labelFont, juce::String::charToString (character), 0.0f, 0.0f);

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

    // The shape may have lost glyphs, for instance when it is cut to the box's width; then places
    // and characters no longer pair up.
    if (places.getNumGlyphs() != length)
        return false;

    line.clear();
    auto c = text.getCharPointer();

    for (int i = 0; i < length; ++i)
    {
        const auto* glyph = glyphOf (c.getAndAdvance());

        // A character of another width (or from a fallback face) would move those after it.
        if (glyph == nullptr || ! juce::exactlyEqual (glyph->getRight(), figure->getRight()))
            return false;

        // A copy is moved, so the kept glyph stays at the origin: a place with left 20 and
        // baseline 10 puts the copy exactly there.
        auto positioned = *glyph;
        positioned.moveBy (places.getGlyph (i).getLeft(), places.getGlyph (i).getBaselineY());
        line.addGlyph (positioned);
    }

    return true;
}
