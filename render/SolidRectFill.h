#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** Fills rectangles with a solid colour straight into the pixels of an ARGB image, to the bit as
    JUCE's software renderer fills them through a context whose only transform is a scale and
    whose clip is the whole image: the same fixed-point edges, the same partial alphas on the
    edges and corners, and the same pixel arithmetic.

    JUCE goes through its rendering state and blends one pixel at a time through a stride; a
    snapshot's hundreds of bars drawn again on every frame of a zoom spend most of their time
    there. Here each row of a rectangle, with its partly covered edge pixels, is one span of
    plain 32-bit pixels, blended eight at a time where the CPU can.

    Rectangles can also be queued and filled a band of rows at a time, in the order they were
    added, so the rows being drawn stay in the cache; every pixel sees the same blends in the same
    order as when they are filled one after the other.
*/
class SolidRectFill
{
public:
    /** Fills one rectangle: `area` in logical coordinates, `scale` physical pixels per logical one. */
    static void fill (const juce::Image::BitmapData& pixels, juce::Rectangle<float> area, float scale, juce::Colour colour) noexcept;

    /** The same fill, but only the pixels inside `clip` (physical): what they would be after the
        whole fill. */
    static void fill (const juce::Image::BitmapData& pixels, juce::Rectangle<float> area, float scale, juce::Colour colour,
                      juce::Rectangle<int> clip) noexcept;

    /** The colour JUCE's software renderer gives each physical row of a vertical gradient from
        `top` at y = 0 to `bottom` at y = height (logical), through a context that scales by
        `scale` and moves by whole pixels: the same lookup table, read at the same place. */
    class VerticalGradient
    {
    public:
        VerticalGradient (juce::Colour top, juce::Colour bottom, float height, float scale);
        juce::PixelARGB rowColour (int row) const noexcept
        {
            return table[juce::jlimit (0, lastEntry, (row * step - start) >> 12)];
        }

        /** True when every colour of the table is premultiplied, as JUCE makes them. */
        bool isPremultiplied() const noexcept   { return premultiplied; }

    private:
        juce::HeapBlock<juce::PixelARGB> table;
        int lastEntry = 0, start = 0, step = 0;
        bool premultiplied = false;
    };

    /** Fills one rectangle with a vertical gradient, to the bit as JUCE's software renderer
        fills it: the rectangle clipped to the image and made an edge table of 1/256-pixel edges,
        each row in its colour, a partly covered pixel blended with its coverage as an extra
        alpha. */
    static void fill (const juce::Image::BitmapData& pixels, juce::Rectangle<float> area, float scale, const VerticalGradient&) noexcept;

    /** The same fill, but only the pixels inside `clip` (physical). */
    static void fill (const juce::Image::BitmapData& pixels, juce::Rectangle<float> area, float scale, const VerticalGradient&,
                      juce::Rectangle<int> clip) noexcept;

    /** Forgets the queued rectangles. */
    void clear() noexcept  { spans.clear(); }

    /** Queues a rectangle for an image of width x height pixels. */
    void add (juce::Rectangle<float> area, float scale, juce::Colour colour, int width, int height);

    /** The image rows the queued rectangles touch. */
    juce::Range<int> getRows() const noexcept;

    /** Fills the part of the queued rectangles inside `rows`; returns the columns it touched. */
    juce::Range<int> fillRows (const juce::Image::BitmapData& pixels, juce::Range<int> rows) const noexcept;

    /** One row of a rectangle, repeated over rows [top, bottom): pixels [left, right), the one at
        `leftEdge` in `leftColour`, the one at `rightEdge` in `rightColour` and the rest in
        `colour`. Colours are what a plain blend lays on, coverage included. */
    struct Span
    {
        int top, bottom, left, right, leftEdge, rightEdge;
        juce::uint32 leftColour, colour, rightColour;
    };

private:
    std::vector<Span> spans;
};
