/*
 * Wraps a note's text into short card lines, formats frequencies, and paints the title bar, group
 * headings and rows of a sidebar list. Nothing is kept between calls: a caller wraps a note with
 * `noteLines`, stores the result, and hands a pointer to it in a `Row` to `paintRow`. That
 * function works out one vertical layout and passes it to the card, check box, text and icon
 * painters, so they stay aligned. Wrapping and painting rely on the same font and the same side
 * margins, so a change to either must be made on both sides.
 */
#include "sidebars/ChecklistRow.h"
#include "controls/ToolbarTokens.h"

namespace ChecklistRow
{
namespace
{
    // The one measure behind wrapping, the strike-through's length and the side text's place, so
    // the three agree.
    float widthOf (const juce::Font& font, const juce::String& text)
    {
        return juce::GlyphArrangement::getStringBounds (font, text).getWidth();
    }
}

juce::Font noteFont()   { return juce::Font (juce::FontOptions (11.0f, juce::Font::bold)); }
juce::Font infoFont()   { return juce::Font (juce::FontOptions (9.0f)); }

juce::StringArray noteLines (const juce::String& text, int width, int extraIcons, int textLeft)
{
    // A card shows the start of a note: wrapping is measured glyph run by glyph run, so a note of
    // megabytes laid out whole would hold the window for minutes.
    const auto trimmed = text.substring (0, maxNoteCharacters + 1).trim();

    if (trimmed.isEmpty())
        return { "(no note)" };

    // A negative `textLeft` stands for 28, where `paintRow` starts the text of an unindented row
    // with a check box; 0 is taken as given.
    const auto left = textLeft < 0 ? 28 : textLeft;
    // Mirrors `textWidth` in `paintRow`: a row 260 wide with one extra icon leaves 260 - 28 - 42 -
    // 18 = 172. The floor of 1 keeps the width positive in a very narrow panel.
    const auto wrap = (float) juce::jmax (1, width - left - 42 - 18 * juce::jmax (0, extraIcons));
    const auto font = noteFont();
    juce::StringArray result;

    for (const auto& line : juce::StringArray::fromLines (trimmed))
    {
        if (line.isEmpty())
        {
            // A blank line inside the note is kept and counts towards the line limit.
            result.add ({});
            continue;
        }

        juce::String current;

        for (const auto& word : juce::StringArray::fromTokens (line, " ", {}))
        {
            // Runs of spaces give empty tokens; skipping them collapses each run to the single
            // space added when words are joined.
            if (word.isEmpty())
                continue;

            // Wrapping stops only once there is a line more than the limit: that surplus line is
            // the sign that something was left out, and it is removed at the end.
            if (result.size() > maxNoteLines)
                break;

            if (current.isEmpty())
            {
                if (widthOf (font, word) <= wrap)
                {
                    current = word;
                    continue;
                }

                // A word too wide for a line of its own is broken between characters.
                juce::String partial;

                for (auto p = word.getCharPointer(); ! p.isEmpty() && result.size() <= maxNoteLines; ++p)
                {
                    const auto character = juce::String::charToString (*p);

                    // The test for a non-empty `partial` puts at least one character on each line,
                    // so no empty lines are added when even a single character is wider than
                    // `wrap`.
                    if (partial.isNotEmpty() && widthOf (font, partial + character) > wrap)
                    {
                        result.add (partial);
                        partial = character;
                    }
                    else
                    {
                        partial += character;
                    }
                }

                // The tail of the broken word stays open, so the next word can join it on the same
                // line.
                current = partial;
                continue;
            }

            const auto candidate = current + " " + word;

            if (widthOf (font, candidate) > wrap)
            {
                result.add (current);
                current = word;
            }
            else
            {
                current = candidate;
            }
        }

        result.add (current);

        if (result.size() > maxNoteLines)
            break;
    }

    if (result.size() > maxNoteLines || trimmed.length() > maxNoteCharacters)
    {
        // With 9 lines gathered, the last is dropped and the eighth gets the ellipsis. A note cut
        // by its character count alone may have fewer lines; nothing is removed then, and its last
        // line gets the ellipsis.
        result.removeRange (maxNoteLines, result.size());
        result.set (result.size() - 1, result[result.size() - 1] + juce::String::fromUTF8 ("\xe2\x80\xa6"));
    }

    return result;
}

juce::String formatFrequency (float hz)
{
    // Below 1 kHz the fraction is dropped, not rounded: 999.9 gives "999 Hz", while 1000 gives
    // "1.0k Hz".
    return hz < 1000.0f ? juce::String ((int) hz) + " Hz" : juce::String (hz / 1000.0f, 1) + "k Hz";
}

// Takes the lowest and highest frequency whatever the order of the points, and ignores their
// levels; no points give an empty string.
juce::String formatFrequencyRange (const std::vector<std::pair<float, float>>& points)
{
    if (points.empty())
        return {};

    auto lo = points.front().first, hi = lo;

    for (const auto& [f, level] : points)
    {
        lo = juce::jmin (lo, f);
        hi = juce::jmax (hi, f);
    }

    // A span under half a hertz reads as one frequency: 440.0 to 440.3 gives "440 Hz".
    return hi - lo < 0.5f ? formatFrequency (lo) : formatFrequency (lo) + " - " + formatFrequency (hi);
}

void paintGroupHeader (juce::Graphics& g, int y, int width, const juce::String& title)
{
    g.setFont (juce::Font (juce::FontOptions (9.0f, juce::Font::bold)));
    g.setColour (juce::Colours::white.withAlpha (0.45f));
    g.drawText (title.toUpperCase(), 10, y, width - 20, 22, juce::Justification::centredLeft, false);
}

void paintTitleBar (juce::Graphics& g, int width, int height, const juce::String& title,
                    const juce::Drawable* masterEye, bool masterEyeHovered)
{
    g.fillAll (juce::Colour (0xff000000));
    g.setColour (juce::Colours::white.withAlpha (0.85f));
    g.setFont (juce::Font (juce::FontOptions (12.0f, juce::Font::bold)));
    // The height is capped at the bar's, so the title stays centred in the bar when the area
    // painted is taller.
    g.drawText (title, 8, 0, width - 16, juce::jmin (height, titleBarHeight), juce::Justification::centredLeft, false);

    if (masterEye != nullptr)
        masterEye->drawWithin (g, masterEyeBounds (width).toFloat(), juce::RectanglePlacement::centred, masterEyeHovered ? 1.0f : 0.8f);

    g.setColour (juce::Colours::white.withAlpha (0.08f));
    g.drawHorizontalLine (titleBarHeight, 0.0f, (float) width);
}

namespace
{
    void paintCard (juce::Graphics& g, const Row& row)
    {
        const auto w = row.width, h = row.height;
        // The inset of 2 px above and below leaves a 4 px gap between the cards of adjoining rows.
        const juce::Rectangle<float> card ((float) (row.indent + 4), (float) (row.top + 2), (float) (w - 8), (float) (h - 4));
        g.setColour (ToolbarTokens::editorBackground);
        g.fillRoundedRectangle (card, 6.0f);

        if (row.checked)
        {
            g.setColour (juce::Colour (0xff00c9db).withAlpha (0.05f));
            g.fillRoundedRectangle (card, 6.0f);
        }

        if (row.hovered && row.hoverReactive)
        {
            g.setColour (juce::Colours::white.withAlpha (0.06f));
            g.fillRoundedRectangle (card, 6.0f);
        }
    }

    void paintCheckbox (juce::Graphics& g, const Row& row, int top, int contentHeight)
    {
        // Centred on the content rather than the row: with one line and an info line (30 px) the
        // box starts 8 px below `top`.
        const auto boxTop = (float) (top + (contentHeight - 14) / 2);
        g.setColour (juce::Colour (0xff00c9db).withAlpha (row.checked ? 0.8f : 0.5f));
        g.drawRoundedRectangle (8.0f, boxTop, 14.0f, 14.0f, 2.0f, 1.0f);

        if (row.checked)
        {
            juce::Path tick;
            tick.startNewSubPath (11.0f, boxTop + 7.0f);
            tick.lineTo (14.0f, boxTop + 10.0f);
            tick.lineTo (20.0f, boxTop + 3.0f);
            g.setColour (juce::Colour (0xff00c9db));
            g.strokePath (tick, juce::PathStrokeType (1.5f));
        }
    }

    /** The row's lines (struck through once it is ticked), the text beside its first line, and
        its info line under them. */
    void paintTexts (juce::Graphics& g, const Row& row, int x, int top, int textWidth, int drawn, float alpha)
    {
        const auto w = row.width;
        const auto n = row.lines != nullptr ? row.lines->size() : 0;
        const auto font = noteFont();
        g.setFont (font);

        for (int i = 0; i < drawn; ++i)
        {
            const auto& text = (*row.lines)[i];
            g.setColour (row.colour.withAlpha (alpha));
            // Text too long is cut without an ellipsis here; `noteLines` has already added the one
            // that marks a shortened note.
            g.drawText (text, x, top + 16 * i, textWidth, 16, juce::Justification::centredLeft, false);

            if (row.checked)
            {
                const auto y = (float) (top + 16 * i + 8);
                g.setColour (row.colour.withAlpha (0.3f));
                g.drawLine ((float) x, y, (float) x + juce::jmin ((float) textWidth, widthOf (font, text)), y, 1.0f);
            }
        }

        if (row.sideText.isNotEmpty() && n > 0)
        {
            const auto lineWidth = widthOf (font, (*row.lines)[0]);
            const auto sideWidth = widthOf (infoFont(), row.sideText);
            const auto gx = (float) x + lineWidth + 6.0f;

            if (gx + sideWidth <= (float) (w - 46))
            {
                g.setFont (infoFont());
                g.setColour (juce::Colours::white.withAlpha (row.visible ? 0.45f : 0.2f));
                g.drawText (row.sideText, juce::Rectangle<float> (gx, (float) top, juce::jmax ((float) (w - 46) - gx, 0.0f), 16.0f),
                            juce::Justification::centredLeft, false);
            }
        }

        if (row.info.isNotEmpty())
        {
            g.setFont (infoFont());
            g.setColour (juce::Colours::white.withAlpha (row.checked ? 0.2f : 0.4f));
            // Placed after the lines actually drawn, not after all the row's lines, so no gap
            // opens when some are left out.
            g.drawText (row.info, x, top + 16 * drawn, textWidth, 14, juce::Justification::centredLeft, false);
        }
    }

    void paintIcons (juce::Graphics& g, const Row& row, int top, int contentHeight)
    {
        const auto w = row.width;
        const auto hot = row.hovered && row.hoverReactive;
        const auto iconTop = (float) (top + (contentHeight - 12) / 2);
        const auto drawIcon = [&] (const juce::Drawable* icon, int left, float opacity)
        {
            if (icon == nullptr)
                return;

            // A translucent drawable paints through a transparency layer as large as the clip: keep
            // the clip to the icon's box.
            const juce::Rectangle<float> box ((float) left, iconTop, 12.0f, 12.0f);
            juce::Graphics::ScopedSaveState saved (g);
            g.reduceClipRegion (box.getSmallestIntegerContainer());
            icon->drawWithin (g, box, juce::RectanglePlacement::centred, opacity);
        };

        // These left edges must stay inside the hit columns declared in the header: the eye at w -
        // 39, for one, lies in the column from w - 42 to w - 24.
        drawIcon (row.secondExtraIcon, w - 75, hot ? 0.9f : 0.55f);
        drawIcon (row.extraIcon, w - 57, hot ? 0.9f : 0.55f);
        drawIcon (row.eyeIcon, w - 39, row.visible ? (hot ? 0.9f : 0.55f) : (hot ? 0.45f : 0.28f));
        drawIcon (row.deleteIcon, w - 20, hot ? 0.9f : 0.55f);
        // Clears the translucency left by the text colours, which would otherwise carry over to an
        // image the caller draws next.
        g.setOpacity (1.0f);
    }
}

void paintRow (juce::Graphics& g, const Row& row)
{
    const auto w = row.width, h = row.height;

    if (row.drawCard)
        paintCard (g, row);

    auto alpha = row.checked ? 0.4f : 0.9f;

    if (! row.visible)
        alpha *= 0.45f;

    const auto n = row.lines != nullptr ? row.lines->size() : 0;
    const auto contentHeight = 16 * n + (row.info.isNotEmpty() ? 14 : 0);
    // Content taller than the row starts at the row's top instead of above it, over the previous
    // row.
    const auto top = row.top + juce::jmax (0, (h - contentHeight) / 2);
    // Only whole lines that fit are drawn, but at least one: 8 lines in a row 100 high, with no
    // info, give 100 / 16 = 6. Without lines the count is 0, which also keeps `paintTexts` from
    // reading a null `lines`.
    const auto drawn = n > 0 ? juce::jlimit (1, n, (h - (top - row.top)) / 16) : 0;
    const auto x = row.indent + (row.hasCheckbox ? 28 : 8);
    const auto extraIcons = (row.extraIcon != nullptr ? 1 : 0) + (row.secondExtraIcon != nullptr ? 1 : 0);
    const auto textWidth = juce::jmax (1, w - x - 42 - 18 * extraIcons);

    if (row.hasCheckbox)
        paintCheckbox (g, row, top, contentHeight);

    paintTexts (g, row, x, top, textWidth, drawn, alpha);
    paintIcons (g, row, top, contentHeight);
}
}
