#pragma once

#include "render/PaintHelper.h"

#include <juce_graphics/juce_graphics.h>

/** The frozen snapshots as one picture, drawn once and copied on every paint while nothing
    they depend on changes.

    Each snapshot is seen through its opacity as a whole, as a transparency layer shows it: its
    bars, curve and meters are drawn at full strength into a scratch image, which is then blended
    onto the picture at the snapshot's opacity. The blend is JUCE's own pixel arithmetic (the
    same a transparency layer uses, so the picture is the same to the bit), but it visits only
    the pixels a snapshot drew and clears them as it goes: no layer is allocated or cleared whole
    per snapshot, so a redraw costs little more than drawing the snapshots' bars and curves.

    What a snapshot draws by hand (its bars and curve) is drawn a band of rows at a time and
    blended as soon as the band is done, while those rows are still in the cache. Snapshots that
    draw nothing else are drawn a batch at a time, the bands shared with a helper thread; a
    picture redrawn on every frame of a zoom is shown band by band as the bands are done.
*/
class SnapshotLayer
{
public:
    /** Draws one snapshot, at full strength, into a context scaled to logical coordinates; the
        pixels of the image under that context are given for what is drawn by hand. */
    using SnapshotPainter = std::function<void (juce::Graphics&, const juce::Image::BitmapData&)>;

    /** True when the picture was made for this key and needs no redraw. */
    bool isCurrent (juce::uint64 key) const noexcept  { return image.isValid() && key == currentKey; }

    /** Starts a new picture of pixelWidth x pixelHeight physical pixels, `scale` per logical one. */
    void begin (int pixelWidth, int pixelHeight, float scale);

    /** What a snapshot draws straight into pixels: the rows it may touch, and a function that
        draws the part of it inside a band of rows and returns the columns it touched. */
    struct RowPainter
    {
        juce::Range<int> rows;
        std::function<juce::Range<int> (const juce::Image::BitmapData&, juce::Range<int> band)> paintBand;
    };

    /** Adds one snapshot seen through `opacity` (0..1), drawn by `rows`, then by `paintOnTop`
        where it is given (the blend of the snapshot then waits for the whole of it). */
    void add (float opacity, const RowPainter& rows, const SnapshotPainter& paintOnTop = {});

    /** A snapshot drawn by hand alone: `prepare` readies it and returns how to draw it. */
    struct HandDrawn
    {
        float opacity;
        std::function<RowPainter()> prepare;
    };

    /** Adds these snapshots in order, as `add` would one after the other. They are readied
        side by side, then drawn together a band of rows at a time, each band through all of
        them; both steps are shared with a helper thread. `prepare` and `paintBand` must
        therefore touch nothing but their own snapshot's drawing (and the band's rows).

        When these are the last snapshots of the picture, `showOn` (a context of logical size
        w x h) may be given: each band is then copied into it as soon as it is final, while the
        helper still draws the bands below, and the next `drawTo` copies nothing. That is done
        where bands end on logical pixel edges (at a scale of 1 or 2); elsewhere `drawTo` copies
        the picture as usual. */
    void addTogether (const std::vector<HandDrawn>&, juce::Graphics* showOn = nullptr, float w = 0.0f, float h = 0.0f);

    void finish (juce::uint64 key);

    /** Whether the helper thread may share the drawing (for comparing, and for one core). */
    void setHelperEnabled (bool shouldUseHelper) noexcept  { helper.setEnabled (shouldUseHelper); }

    /** Copies the picture into a context of logical size w x h, one picture pixel per physical
        pixel, from its first drawn row down (unless it was shown while it was drawn). */
    void drawTo (juce::Graphics&, float w, float h);

    /** Blends `layer` onto `target` at `opacity` exactly as JUCE ends a transparency layer, skipping
        the layer's empty pixels and clearing the drawn ones. Returns the first row that held a
        drawn pixel (the height when none did). Both images are ARGB and of the same size. */
    static int blendAndClear (juce::Image& layer, juce::Image& target, float opacity);

    /** Rows drawn and blended together: 32 rows of a wide picture stay within the cache. Bands
        start at multiples of this. */
    static constexpr int bandHeight = 32;

private:
    struct Blend
    {
        explicit Blend (float opacity) noexcept;
        juce::uint32 firstPixelAlpha, runAlpha;
    };

    static bool blendRow (juce::uint32* src, juce::uint32* dst, int begin, int end, const Blend&) noexcept;
    void clearRows (juce::Range<int> rows);
    void copyRows (juce::Graphics&, juce::Range<int> rows, float w, float h) const;

    void blendBand (const juce::Image::BitmapData& from, const juce::Image::BitmapData& to, juce::Range<int> band,
                    const RowPainter&, const Blend&, int& firstDrawnRow) const;

    juce::Image image, scratch;
    PaintHelper helper;
    std::vector<RowPainter> readied;
    std::vector<int> firstRowOfBand;
    juce::uint64 currentKey = 0;
    float pictureScale = 1.0f;
    int firstRow = 0;
    juce::Range<int> rowsToClear;      // of the picture before, still to be cleared
    bool shownWhileDrawn = false;
};
