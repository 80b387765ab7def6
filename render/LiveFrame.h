#pragma once

#include <juce_graphics/juce_graphics.h>

#include "render/RepaintAreas.h"

#include <vector>

/** The picture the spectrum view shows: what does not move (the backdrop: the window's
    background and the snapshots) with the live drawing on it, kept from one frame to the next.

    The live drawing (bars, curves, meters) moves a little each tick and leaves most of the
    picture as it was: above it the backdrop, below a bar's top the bar's body. So a frame is
    rebuilt only where the last frame's drawing was or the new one's will be, strip by strip of
    `stripWidth` pixel columns: in each strip, up to `rowSpansPerStrip` spans of rows that either
    may touch (a bar's top, its envelope's edges and its level line lie apart, and the rows
    between them stay as they were). There the backdrop is copied in again and the drawing is
    done again, clipped to those rows; everywhere else the pixels are the last frame's, which is
    what the new drawing lays there too. Spans that come close are joined, and where a strip
    would hold more, the two closest are.

    A frame goes: `begin`, `mark` whatever the new drawing may touch, `restore`, draw (bars
    through `forEachPiece`), and `show` when the picture is opaque: it is then copied into the
    picture the window is shown (`getShown`), and the areas where it differs from the frame
    before are what a repaint has to cover.

    Message thread only; a frame allocates nothing once the sizes have settled.
*/
class LiveFrame
{
public:
    static constexpr int stripWidth = 16;
    static constexpr int rowSpansPerStrip = 4;

    /** Starts a frame over `backdrop` (ARGB). `layoutKey` stands for everything besides the
        analysis that decides what lies under the live drawing and where it can lie: while it
        holds, the pixels left alone are the new frame's too and only the marked rows are
        rebuilt; when it changes, the whole frame is. */
    void begin (const juce::Image& backdrop, juce::uint64 layoutKey);

    /** Marks physical pixels the new frame's drawing may touch. */
    void mark (juce::Rectangle<int> area);

    /** Copies the backdrop in wherever the last frame's or the new frame's drawing may lie. */
    void restore();

    /** The picture drawn into, the size of the backdrop. */
    const juce::Image& getImage() const noexcept   { return image; }

    /** Calls `draw (clip)` once for each part of `columns` being rebuilt: a strip's columns by
        its rebuilt rows (or the whole picture once, when all of it is). A drawing that reaches
        below its marks (a bar's body, marked at its top only) is drawn through these clips. */
    template <typename Draw>
    void forEachPiece (juce::Range<int> columns, Draw&& draw) const
    {
        columns = columns.getIntersectionWith ({ 0, image.getWidth() });

        if (columns.isEmpty())
            return;

        if (whole)
            return (void) draw (image.getBounds());

        for (auto s = columns.getStart() / stripWidth; s <= (columns.getEnd() - 1) / stripWidth; ++s)
        {
            const auto strip = juce::Range<int> (s * stripWidth, (s + 1) * stripWidth).getIntersectionWith (columns);

            for (size_t k = 0; k < (size_t) rowSpansPerStrip; ++k)
            {
                const auto rows = rebuilt[k * numStrips + (size_t) s];

                if (rows.isEmpty())
                    break;

                draw (juce::Rectangle<int> (strip.getStart(), rows.getStart(), strip.getLength(), rows.getLength()));
            }
        }
    }

    /** Copies what changed since the last `show` into the picture shown (`getShown`). With
        `changed`, the areas where that differs from before are added to it, in logical pixels
        (`scale` physical per logical): all of it when the picture is new. */
    void show (float scale, juce::RectangleList<int>* changed);

    const juce::Image& getShown() const noexcept   { return shown; }

private:
    void copyWholeRows (juce::RectangleList<int>* changed, float scale);
    void copyStrips (juce::RectangleList<int>* changed, float scale);
    void addChangedRuns (juce::RectangleList<int>& changed, float scale);
    juce::Rectangle<int> stripArea (int strip, int top, int bottom) const;
    void sortRunsByStrip();

    /** Adds `rows` to the spans of one strip in a set: kept in order, apart from each other, and
        no more of them than `rowSpansPerStrip`. */
    void addRows (std::vector<juce::Range<int>>& set, size_t strip, juce::Range<int> rows) noexcept;

    juce::Image backdrop, image, shown;
    juce::uint64 drawnKey = 0;
    bool whole = true;                      // the frame being made rebuilds everything

    // Per strip, its spans of rows: those the last frame's drawing may have touched, the new
    // frame's, those being rebuilt (both), and those rebuilt since the last `show`. A set holds
    // the strips' first spans, then their second ones, and so on: the kth spans of all the strips
    // are one array, as the strips' copies take them. A strip's spans go top to bottom, and its
    // empty ones come last.
    std::vector<juce::Range<int>> drawn, marked, rebuilt, unshown;
    size_t numStrips = 0;
    bool unshownWhole = true;

    std::vector<int> changedTop, changedBottom;    // per strip: its open run of changed rows
    std::vector<juce::uint8> rowChanged;           // per strip: the rows of the band that changed
    std::vector<juce::Rectangle<int>> closedRuns;
    RepaintAreas changedRuns;
    // The window clears, paints and sends each area on its own: beyond a few dozen, the areas'
    // own cost outgrows what they save.
    static constexpr size_t maxRepaintAreas = 32;
};
