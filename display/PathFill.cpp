/*
 * Paints one solid colour through a path's coverage into 32-bit premultiplied pixels, touching
 * only a given list of rectangles. The fill entry point narrows the work to the rows that matter
 * and builds an edge table, whose iteration calls back into the filler row by row. For each row
 * the filler first learns the row's y and collects the x ranges it may write, and the coverage
 * callbacks that follow rely on both. Runs are cut to those ranges, then overwritten if opaque or
 * blended, in blocks of eight with a one-by-one tail.
 */
#include "display/PathFill.h"
#include "display/PixelBlend.h"

namespace
{
   #if QUILLVIEW_AVX2_PIXELS
    /** The whole blocks of eight of a span; returns how many pixels it did. */
    __attribute__ ((target ("avx2")))
    int blendBlocksAvx2 (juce::uint32* dest, int width, juce::uint32 colour) noexcept
    {
        // The source's split into byte pairs and its remaining alpha are the same for the whole
        // span, so they are worked out once, outside the loop.
        const PixelBlend::Source source (_mm256_set1_epi32 ((int) colour));
        int x = 0;

        // A width of 19 does two blocks and returns 16; the caller blends the last 3 pixels. Under
        // 8 the loop never runs and 0 comes back.
        for (; x + 8 <= width; x += 8)
        {
            auto* p = reinterpret_cast<__m256i*> (dest + x);
            _mm256_storeu_si256 (p, source.over (_mm256_loadu_si256 (p)));
        }

        return x;
    }
   #endif

    /** The span of JUCE's solid-colour filler, `PixelARGB::blend (colour)` across `width` pixels. */
    void blendSpan (juce::uint32* dest, int width, juce::PixelARGB colour) noexcept
    {
        int x = 0;

       #if QUILLVIEW_AVX2_PIXELS
        if (PixelBlend::useAvx2())
            x = blendBlocksAvx2 (dest, width, colour.getNativeARGB());
       #endif

        for (; x < width; ++x)
            reinterpret_cast<juce::PixelARGB*> (dest + x)->blend (colour);
    }

    /** JUCE's solid-colour filler for premultiplied pixels, writing only within the rows' pieces
        of the area. */
    struct ClippedFiller
    {
        ClippedFiller (const juce::Image::BitmapData& p, const juce::RectangleList<int>& a, juce::PixelARGB c)
            : pixels (p), area (a), colour (c)
        {
        }

        void setEdgeTableYPos (int y) noexcept
        {
            // The callbacks for single pixels and runs carry only x, so the row pointer and its
            // ranges must be set here before them.
            line = reinterpret_cast<juce::uint32*> (pixels.getLinePointer (y));
            pieces.clearQuick();

            for (const auto& r : area)
                if (y >= r.getY() && y < r.getBottom())
                    pieces.add (r.getHorizontalRange());
        }

        void handleEdgeTablePixel (int x, int alphaLevel) const noexcept
        {
            if (inArea (x))
                reinterpret_cast<juce::PixelARGB*> (line + x)->blend (colour, (juce::uint32) alphaLevel);
        }

        void handleEdgeTablePixelFull (int x) const noexcept
        {
            if (inArea (x))
                reinterpret_cast<juce::PixelARGB*> (line + x)->blend (colour);
        }

        void handleEdgeTableLine (int x, int width, int alphaLevel) const noexcept
        {
            // Coverage is the same along the run, so it is folded into the colour once instead of
            // at each pixel.
            auto p = colour;
            p.multiplyAlpha (alphaLevel);
            span (x, width, p);
        }

        void handleEdgeTableLineFull (int x, int width) const noexcept
        {
            span (x, width, colour);
        }

        bool inArea (int x) const noexcept
        {
            for (const auto& piece : pieces)
                if (piece.contains (x))
                    return true;

            return false;
        }

        void span (int x, int width, juce::PixelARGB c) const noexcept
        {
            // The run is half-open. With x 10 and width 20 it is [10, 30); ranges [0, 12) and [25,
            // 40) then leave [10, 12) and [25, 30). If ranges overlapped, a translucent colour
            // would be blended twice where they do.
            const juce::Range<int> run (x, x + width);

            for (const auto& piece : pieces)
            {
                const auto part = run.getIntersectionWith (piece);

                if (part.isEmpty())
                    continue;

                // At full alpha nothing of the destination shows through, so it is overwritten
                // without being read.
                if (c.getAlpha() >= 0xff)
                    std::fill (line + part.getStart(), line + part.getEnd(), c.getNativeARGB());
                else
                    blendSpan (line + part.getStart(), part.getLength(), c);
            }
        }

        const juce::Image::BitmapData& pixels;
        const juce::RectangleList<int>& area;
        const juce::PixelARGB colour;
        juce::uint32* line = nullptr;
        juce::Array<juce::Range<int>> pieces;
    };
}

void PathFill::fill (const juce::Image::BitmapData& pixels, const juce::RectangleList<int>& area,
                     const juce::Path& path, const juce::AffineTransform& transform, juce::Colour colour)
{
    jassert (pixels.pixelFormat == juce::Image::ARGB && pixels.pixelStride == 4);

    const juce::Rectangle<int> image (pixels.width, pixels.height);
    // Only the y extent of this is used for the table; the horizontal limits come from the row
    // ranges.
    const auto rows = area.getBounds().getIntersection (image)
                          .getIntersection (path.getBoundsTransformed (transform).getSmallestIntegerContainer());

    if (rows.isEmpty() || colour.isTransparent())
        return;

    // The table spans the image's full width, as the whole image's clip would make it: a path
    // past the right edge is pinned inside it the same way.
    const juce::EdgeTable table ({ 0, rows.getY(), image.getWidth(), rows.getHeight() }, path, transform);
    ClippedFiller filler (pixels, area, colour.getPixelARGB());
    table.iterate (filler);
}
