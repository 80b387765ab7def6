#include "render/SolidRectFill.h"
#include "render/PixelBlend.h"

#if QUILLVIEW_AVX2_PIXELS
 #define QUILLVIEW_AVX2_SPANS 1
#endif

namespace
{
    using Span = SolidRectFill::Span;

    /** The rectangle JUCE's context hands its clip region: a pure scale is applied by mapping the
        corners, which is not always the same float as scaling the size. */
    juce::Rectangle<float> physicalArea (juce::Rectangle<float> area, float scale) noexcept
    {
        return juce::exactlyEqual (scale, 1.0f) ? area : area.transformedBy (juce::AffineTransform::scale (scale));
    }

    /** What JUCE's run fill lays on where the colour carries its coverage in its alpha. */
    juce::uint32 withCoverage (juce::PixelARGB colour, int alpha) noexcept
    {
        colour.multiplyAlpha (alpha);
        return colour.getNativeARGB();
    }

    /** What `PixelARGB::blend (colour, extraAlpha)` lays on: the same plain blend of a colour
        scaled first, in its own (slightly different) rounding. */
    juce::uint32 scaledBy (juce::PixelARGB colour, int extraAlpha) noexcept
    {
        const auto c = colour.getNativeARGB();
        const auto a = (juce::uint32) extraAlpha;
        return (((a * (c & 0x00ff00ffu)) >> 8) & 0x00ff00ffu)
             | ((((a * ((c >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu) << 8);
    }

    /** The spans of one rectangle, as JUCE's solid fill visits it through a clip of the whole
        image: the top row, the rows between and the bottom row, each with its edge pixels. A
        single pixel takes `blend (colour, alpha)`, a run of them the colour with its alpha
        multiplied; an opaque run replaces, which a plain blend of an opaque colour does too. */
    template <typename Sink>
    void spansOf (juce::Rectangle<float> area, float scale, juce::Colour colour, int clipRight, int clipBottom, Sink&& sink)
    {
        if (area.isEmpty())
            return;

        const auto source = colour.getPixelARGB();
        const juce::RenderingHelpers::FloatRectangleRasterisingInfo f (physicalArea (area, scale));

        if (! (f.totalBottom > 0 && f.totalTop < clipBottom && f.totalRight > 0 && f.totalLeft < clipRight))
            return;

        const auto plain = source.getNativeARGB();
        const auto y1 = juce::jmax (0, f.top), y2 = juce::jmin (f.bottom, clipBottom);
        const auto hasTop = f.topAlpha != 0 && f.totalTop >= 0;
        const auto hasBottom = f.bottomAlpha != 0 && f.bottom < clipBottom;

        if (f.isOnePixelWide())
        {
            if (hasTop)   sink (Span { f.totalTop, f.totalTop + 1, f.left, f.left + 1, -1, -1, 0, scaledBy (source, f.topAlpha), 0 });
            if (y2 > y1)  sink (Span { y1, y2, f.left, f.left + 1, -1, -1, 0, plain, 0 });
            if (hasBottom) sink (Span { f.bottom, f.bottom + 1, f.left, f.left + 1, -1, -1, 0, scaledBy (source, f.bottomAlpha), 0 });
            return;
        }

        const auto clippedLeft = juce::jmax (f.left, 0);
        const auto clippedRight = juce::jmax (clippedLeft, juce::jmin (f.right, clipRight));
        const auto leftEdge = f.leftAlpha != 0 && f.totalLeft >= 0 ? f.totalLeft : -1;
        const auto rightEdge = f.rightAlpha != 0 && f.right < clipRight ? f.right : -1;
        const auto left = leftEdge >= 0 ? leftEdge : clippedLeft;
        const auto right = rightEdge >= 0 ? rightEdge + 1 : clippedRight;

        if (right <= left)
            return;

        const auto row = [&] (int top, int bottom, juce::uint32 leftColour, juce::uint32 middle, juce::uint32 rightColour)
        {
            sink (Span { top, bottom, left, right, leftEdge, rightEdge, leftColour, middle, rightColour });
        };

        if (hasTop)
            row (f.totalTop, f.totalTop + 1, scaledBy (source, f.getTopLeftCornerAlpha()),
                 withCoverage (source, f.topAlpha), scaledBy (source, f.getTopRightCornerAlpha()));

        if (y2 - y1 == 1)
            row (y1, y2, scaledBy (source, f.leftAlpha), plain, scaledBy (source, f.rightAlpha));
        else if (y2 > y1)
            row (y1, y2, withCoverage (source, f.leftAlpha), plain, withCoverage (source, f.rightAlpha));

        if (hasBottom)
            row (f.bottom, f.bottom + 1, scaledBy (source, f.getBottomLeftCornerAlpha()),
                 withCoverage (source, f.bottomAlpha), scaledBy (source, f.getBottomRightCornerAlpha()));
    }

    inline juce::uint32 blendPlain (juce::uint32 d, juce::uint32 colour) noexcept
    {
        const auto rb = colour & 0x00ff00ffu;
        const auto ag = (colour >> 8) & 0x00ff00ffu;
        const auto remaining = 0x100u - (ag >> 16);
        const auto rbSum = rb + ((((d & 0x00ff00ffu) * remaining) >> 8) & 0x00ff00ffu);
        const auto agSum = ag + (((((d >> 8) & 0x00ff00ffu) * remaining) >> 8) & 0x00ff00ffu);
        return juce::clampPixelComponents (rbSum) | (juce::clampPixelComponents (agSum) << 8);
    }

    void blendSpanScalar (const juce::Image::BitmapData& pixels, const Span& s, int top, int bottom) noexcept
    {
        for (int y = top; y < bottom; ++y)
        {
            auto* line = reinterpret_cast<juce::uint32*> (pixels.getLinePointer (y));

            for (int x = s.left; x < s.right; ++x)
                line[x] = blendPlain (line[x], x == s.leftEdge ? s.leftColour : (x == s.rightEdge ? s.rightColour : s.colour));
        }
    }

   #if QUILLVIEW_AVX2_SPANS
    /** The plain blend of `blendPlain`, eight lanes each with a colour of its own; a bar is a
        few pixels wide, so a row of it is mostly one masked step. */
    __attribute__ ((target ("avx2")))
    void blendSpanAvx2 (const juce::Image::BitmapData& pixels, const Span& s, int top, int bottom) noexcept
    {
        const auto lanes = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7);

        for (int x = s.left; x < s.right; x += 8)
        {
            const auto xs = _mm256_add_epi32 (_mm256_set1_epi32 (x), lanes);
            const auto mask = _mm256_cmpgt_epi32 (_mm256_set1_epi32 (s.right), xs);
            auto colour = _mm256_set1_epi32 ((int) s.colour);
            colour = _mm256_blendv_epi8 (colour, _mm256_set1_epi32 ((int) s.leftColour), _mm256_cmpeq_epi32 (xs, _mm256_set1_epi32 (s.leftEdge)));
            colour = _mm256_blendv_epi8 (colour, _mm256_set1_epi32 ((int) s.rightColour), _mm256_cmpeq_epi32 (xs, _mm256_set1_epi32 (s.rightEdge)));

            const PixelBlend::Source source (colour);
            auto* line = pixels.getLinePointer (top) + (size_t) x * 4;

            // Over clear pixels (most of a snapshot's layer, before its bars) a blend lays the
            // colour as it is.
            // Where eight pixels fit in the row, they are read and written whole (those outside
            // the span written back as they were): cheaper than masked moves.
            if (x + 8 <= pixels.width)
            {
                for (int y = top; y < bottom; ++y, line += pixels.lineStride)
                {
                    auto* p = reinterpret_cast<__m256i*> (line);
                    const auto d = _mm256_loadu_si256 (p);
                    const auto inside = _mm256_and_si256 (d, mask);
                    _mm256_storeu_si256 (p, _mm256_blendv_epi8 (d, _mm256_testz_si256 (inside, inside) ? colour : source.over (d), mask));
                }

                continue;
            }

            for (int y = top; y < bottom; ++y, line += pixels.lineStride)
            {
                auto* p = reinterpret_cast<int*> (line);
                const auto d = _mm256_maskload_epi32 (p, mask);
                _mm256_maskstore_epi32 (p, mask, _mm256_testz_si256 (d, d) ? colour : source.over (d));
            }
        }
    }
   #endif

   #if QUILLVIEW_AVX2_SPANS
    /** The fully covered rows [top, bottom) of a gradient bar, columns [left, end): each row in
        its colour, the pixel at `leftEdge` (`rightEdge`) with it scaled by `leftAlpha`
        (`rightAlpha`) as `scaledBy` does, 256 leaving it as it is. One pass down each eight
        columns, the lanes' scales set once. */
    __attribute__ ((target ("avx2")))
    void blendGradientRowsAvx2 (const juce::Image::BitmapData& pixels, const SolidRectFill::VerticalGradient& gradient,
                                int left, int end, int leftEdge, int rightEdge, int leftAlpha, int rightAlpha, int top, int bottom) noexcept
    {
        const auto lanes = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7);
        const auto low = _mm256_set1_epi32 (0x00ff00ff);
        // Its colours scaled down stay premultiplied, and their blends need no clamp.
        const auto premultiplied = gradient.isPremultiplied();

        for (int x = left; x < end; x += 8)
        {
            const auto xs = _mm256_add_epi32 (_mm256_set1_epi32 (x), lanes);
            const auto mask = _mm256_cmpgt_epi32 (_mm256_set1_epi32 (end), xs);
            auto factor = _mm256_set1_epi32 (256);
            factor = _mm256_blendv_epi8 (factor, _mm256_set1_epi32 (leftAlpha), _mm256_cmpeq_epi32 (xs, _mm256_set1_epi32 (leftEdge)));
            factor = _mm256_blendv_epi8 (factor, _mm256_set1_epi32 (rightAlpha), _mm256_cmpeq_epi32 (xs, _mm256_set1_epi32 (rightEdge)));
            factor = PixelBlend::inBothHalves (factor);

            // Eight columns of the body with no edge pixel among them take the row's colour as
            // it is; eight within the bar are written whole.
            const auto inChunk = [x] (int column) { return column >= x && column < x + 8; };
            const auto scaled = (inChunk (leftEdge) && leftAlpha != 256) || (inChunk (rightEdge) && rightAlpha != 256);
            const auto full = x + 8 <= end;

            auto* line = pixels.getLinePointer (top) + (size_t) x * 4;
            const auto whole = x + 8 <= pixels.width;

            for (int y = top; y < bottom; ++y, line += pixels.lineStride)
            {
                const auto c = _mm256_set1_epi32 ((int) gradient.rowColour (y).getNativeARGB());
                auto rb = _mm256_and_si256 (c, low), ag = _mm256_and_si256 (_mm256_srli_epi32 (c, 8), low);

                if (scaled)
                {
                    rb = PixelBlend::scalePairs (rb, factor);
                    ag = PixelBlend::scalePairs (ag, factor);
                }

                const PixelBlend::Source source (rb, ag, nullptr);

                if (whole)
                {
                    auto* p = reinterpret_cast<__m256i*> (line);
                    const auto d = _mm256_loadu_si256 (p);
                    const auto blended = premultiplied ? source.overUnclamped (d) : source.over (d);
                    _mm256_storeu_si256 (p, full ? blended : _mm256_blendv_epi8 (d, blended, mask));
                }
                else
                {
                    auto* p = reinterpret_cast<int*> (line);
                    const auto d = _mm256_maskload_epi32 (p, mask);
                    _mm256_maskstore_epi32 (p, mask, premultiplied ? source.overUnclamped (d) : source.over (d));
                }
            }
        }
    }
   #endif

    void blendSpan (const juce::Image::BitmapData& pixels, const Span& s, int top, int bottom) noexcept
    {
       #if QUILLVIEW_AVX2_SPANS
        const auto hasAvx2 = PixelBlend::useAvx2();

        if (hasAvx2)
            return blendSpanAvx2 (pixels, s, top, bottom);
       #endif

        blendSpanScalar (pixels, s, top, bottom);
    }
}

void SolidRectFill::fill (const juce::Image::BitmapData& pixels, juce::Rectangle<float> area, float scale, juce::Colour colour) noexcept
{
    fill (pixels, area, scale, colour, { pixels.width, pixels.height });
}

void SolidRectFill::fill (const juce::Image::BitmapData& pixels, juce::Rectangle<float> area, float scale, juce::Colour colour,
                          juce::Rectangle<int> clip) noexcept
{
    clip = clip.getIntersection ({ pixels.width, pixels.height });

    if (pixels.pixelFormat != juce::Image::ARGB || clip.isEmpty())
        return;

    // The spans are those of the whole fill; the clip only leaves pixels out.
    spansOf (area, scale, colour, pixels.width, pixels.height, [&pixels, clip] (Span s)
    {
        s.left = juce::jmax (s.left, clip.getX());
        s.right = juce::jmin (s.right, clip.getRight());
        const auto top = juce::jmax (s.top, clip.getY()), bottom = juce::jmin (s.bottom, clip.getBottom());

        if (s.left < s.right && top < bottom)
            blendSpan (pixels, s, top, bottom);
    });
}

SolidRectFill::VerticalGradient::VerticalGradient (juce::Colour top, juce::Colour bottom, float height, float scale)
{
    // What the renderer does with a gradient fill: the context's transform moved half a pixel,
    // a pure translation folded into the end points, and a lookup table of the result.
    auto gradient = juce::ColourGradient::vertical (top, 0.0f, bottom, height);
    auto transform = juce::AffineTransform::scale (scale).translated (-0.5f, -0.5f);

    if (transform.isOnlyTranslation())
    {
        gradient.point1.applyTransform (transform);
        gradient.point2.applyTransform (transform);
        transform = {};
    }

    // The gradient filler reads a table of n entries as n - 1 steps, the last entry included.
    lastEntry = juce::jmax (1, gradient.createLookupTable (transform, table)) - 1;

    // A vertical gradient's end points stay one above the other under a scale.
    const auto p1 = gradient.point1.transformedBy (transform), p2 = gradient.point2.transformedBy (transform);
    step = juce::roundToInt ((double) ((juce::int64) lastEntry << 12) / (double) (p2.y - p1.y));
    start = juce::roundToInt (p1.y * (float) step);
    premultiplied = std::all_of (table.get(), table.get() + lastEntry + 1, [] (auto c) { return PixelBlend::isPremultiplied (c); });
}

void SolidRectFill::fill (const juce::Image::BitmapData& pixels, juce::Rectangle<float> area, float scale, const VerticalGradient& gradient) noexcept
{
    fill (pixels, area, scale, gradient, { pixels.width, pixels.height });
}

void SolidRectFill::fill (const juce::Image::BitmapData& pixels, juce::Rectangle<float> area, float scale, const VerticalGradient& gradient,
                          juce::Rectangle<int> clip) noexcept
{
    clip = clip.getIntersection ({ pixels.width, pixels.height });

    if (pixels.pixelFormat != juce::Image::ARGB || clip.isEmpty())
        return;

    // The renderer clips the rectangle to the image as floats, then makes its edge table: edges
    // at 1/256 of a pixel, a level per row (the row's coverage), and per pixel the level times
    // the part of the pixel inside, rounded down.
    const auto clipped = physicalArea (area, scale).getIntersection (juce::Rectangle<int> (pixels.width, pixels.height).toFloat());

    if (clipped.isEmpty())
        return;

    const auto x1 = juce::roundToInt (256.0f * clipped.getX()), x2 = juce::roundToInt (256.0f * clipped.getRight());
    const auto y1 = juce::roundToInt (256.0f * clipped.getY()), y2 = juce::roundToInt (256.0f * clipped.getBottom());

    if (x2 <= x1 || y2 <= y1)
        return;

    const auto firstColumn = x1 >> 8, lastColumn = x2 >> 8;

    const auto row = [&] (int y, int level)
    {
        if (level <= 0 || y < clip.getY() || y >= clip.getBottom())
            return;

        const auto c = gradient.rowColour (y);
        const auto covered = [&c] (int alpha) { return alpha >= 255 ? c.getNativeARGB() : scaledBy (c, alpha); };

        if (firstColumn == lastColumn)
        {
            if (const auto alpha = ((x2 - x1) * level) >> 8; alpha > 0 && clip.getX() <= firstColumn && firstColumn < clip.getRight())
                blendSpan (pixels, Span { y, y + 1, firstColumn, firstColumn + 1, -1, -1, 0, covered (alpha), 0 }, y, y + 1);

            return;
        }

        const auto leftAlpha = ((0x100 - (x1 & 0xff)) * level) >> 8;
        const auto rightAlpha = ((x2 & 0xff) * level) >> 8;
        const auto right = rightAlpha > 0 ? lastColumn + 1 : lastColumn;
        const auto rightEdge = rightAlpha > 0 ? lastColumn : -1;

        // The edge pixels are known by column, so a clip only narrows the span.
        const auto left = juce::jmax (firstColumn, clip.getX());
        const auto end = juce::jmin (right, clip.getRight());

        if (end > left && right <= pixels.width)
            blendSpan (pixels, Span { y, y + 1, left, end, firstColumn, rightEdge,
                                      covered (leftAlpha), covered (level), covered (rightAlpha) }, y, y + 1);
    };

    if ((y1 >> 8) == (y2 >> 8))
    {
        row (y1 >> 8, y2 - y1);
        return;
    }

    row (y1 >> 8, 255 - (y1 & 255));

    const auto middleTop = juce::jmax ((y1 >> 8) + 1, clip.getY()), middleBottom = juce::jmin (y2 >> 8, clip.getBottom());

   #if QUILLVIEW_AVX2_SPANS
    // The rows between, fully covered, are one shape with a colour per row: a bar's body.
    const auto rightAlpha = ((x2 & 0xff) * 255) >> 8;
    const auto right = rightAlpha > 0 ? lastColumn + 1 : lastColumn;
    const auto left = juce::jmax (firstColumn, clip.getX()), end = juce::jmin (right, clip.getRight());

    if (PixelBlend::useAvx2() && firstColumn != lastColumn && middleBottom > middleTop && right <= pixels.width)
    {
        // What `row` lays on at a level of 255, an alpha of 255 or more leaving the colour whole.
        const auto scaleOf = [] (int alpha) { return alpha >= 255 ? 256 : alpha; };

        if (end > left)
            blendGradientRowsAvx2 (pixels, gradient, left, end, firstColumn, rightAlpha > 0 ? lastColumn : -1,
                                   scaleOf (((0x100 - (x1 & 0xff)) * 255) >> 8), scaleOf (rightAlpha), middleTop, middleBottom);
    }
    else
   #endif
    {
        for (int y = middleTop; y < middleBottom; ++y)
            row (y, 255);
    }

    row (y2 >> 8, y2 & 255);
}

void SolidRectFill::add (juce::Rectangle<float> area, float scale, juce::Colour colour, int width, int height)
{
    spansOf (area, scale, colour, width, height, [this] (const Span& s) { spans.push_back (s); });
}

juce::Range<int> SolidRectFill::getRows() const noexcept
{
    if (spans.empty())
        return {};

    auto top = spans.front().top, bottom = spans.front().bottom;

    for (const auto& s : spans)
    {
        top = juce::jmin (top, s.top);
        bottom = juce::jmax (bottom, s.bottom);
    }

    return { top, bottom };
}

juce::Range<int> SolidRectFill::fillRows (const juce::Image::BitmapData& pixels, juce::Range<int> rows) const noexcept
{
    if (pixels.pixelFormat != juce::Image::ARGB)
        return {};

    auto left = pixels.width, right = 0;
    rows = rows.getIntersectionWith ({ 0, pixels.height });

    for (const auto& s : spans)
    {
        const auto top = juce::jmax (s.top, rows.getStart()), bottom = juce::jmin (s.bottom, rows.getEnd());

        if (top >= bottom || s.right > pixels.width)
            continue;

        blendSpan (pixels, s, top, bottom);
        left = juce::jmin (left, s.left);
        right = juce::jmax (right, s.right);
    }

    return left < right ? juce::Range<int> (left, right) : juce::Range<int>();
}
