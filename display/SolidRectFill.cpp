/*
 * Splits a scaled rectangle into fully covered pixels and partly covered edges and corners, and
 * writes each piece straight into the image. fill takes the edges and coverages from JUCE's
 * rasterising helper, clips them, and hands the pieces to blendPixel or to its own run step, which
 * overwrites for an opaque colour and otherwise goes through blendBlock. That chooses between the
 * AVX2 loop and blendRun by what the CPU offers, so both must keep the same arithmetic or the
 * picture would differ between machines. Colours are premultiplied throughout.
 */
#include "display/SolidRectFill.h"
#include "plugin/FastDecibels.h"

#if defined (__x86_64__) && defined (__GNUC__)
 #include <immintrin.h>
 // This only compiles the AVX2 path in; blendBlock still asks the CPU at run time before taking
 // it.
 #define QUILLVIEW_AVX2_BLOCKS 1
#endif

namespace
{
    /** The rectangle JUCE's context hands its clip region: a pure scale is applied by mapping the
        corners, which is not always the same float as scaling the size. */
    juce::Rectangle<float> physicalArea (juce::Rectangle<float> area, float scale) noexcept
    {
        return juce::exactlyEqual (scale, 1.0f) ? area : area.transformedBy (juce::AffineTransform::scale (scale));
    }

    juce::PixelARGB withCoverage (juce::PixelARGB colour, int alpha) noexcept
    {
        // The colour is premultiplied, so all four components are scaled and not the alpha alone.
        colour.multiplyAlpha (alpha);
        return colour;
    }

    void blendPixel (const juce::Image::BitmapData& pixels, int x, int y, juce::PixelARGB colour, int alpha) noexcept
    {
        reinterpret_cast<juce::PixelARGB*> (pixels.getPixelPointer (x, y))->blend (colour, (juce::uint32) alpha);
    }

   #if QUILLVIEW_AVX2_BLOCKS
    __attribute__ ((target ("avx2"), always_inline))
    inline __m256i clampComponents (__m256i v, __m256i low, __m256i clampBase) noexcept
    {
        // Each 16-bit half holds a sum of at most 0x1fe, so bit 8 tells of an overflow. For 0x120
        // the base 0x100 less 1 is 0xff, and the OR saturates the component to 0xff; for 0x80 the
        // base stays 0x100, which the final mask removes.
        const auto over = _mm256_and_si256 (_mm256_srli_epi32 (v, 8), low);
        return _mm256_and_si256 (_mm256_or_si256 (v, _mm256_sub_epi32 (clampBase, over)), low);
    }

    /** The bars are a few pixels wide and hundreds of rows tall: each row goes in one masked
        eight-pixel step, with the arithmetic of `blendRun`. */
    __attribute__ ((target ("avx2")))
    void blendBlockAvx2 (juce::uint8* line, int lineStride, int width, int height, juce::uint32 colour) noexcept
    {
        const auto low = _mm256_set1_epi32 (0x00ff00ff);
        const auto sourceRB = _mm256_set1_epi32 ((int) (colour & 0x00ff00ffu));
        const auto sourceAG = _mm256_set1_epi32 ((int) ((colour >> 8) & 0x00ff00ffu));
        const auto remaining = _mm256_set1_epi32 ((int) (0x100u - ((colour >> 24) & 0xffu)));
        const auto clampBase = _mm256_set1_epi32 (0x01000100);
        const auto lanes = _mm256_setr_epi32 (0, 1, 2, 3, 4, 5, 6, 7);

        // The stride is in bytes, so the line pointer stays a byte pointer and is cast afresh for
        // each row.
        for (int row = 0; row < height; ++row, line += lineStride)
        {
            auto* p = reinterpret_cast<int*> (line);

            for (int x = 0; x < width; x += 8)
            {
                // The mask keeps the last step inside the rectangle: with a width of 11, the
                // second step has 3 pixels left and loads and stores lanes 0 to 2 only. Without
                // it, pixels to the right would be blended too, or memory past the row touched.
                const auto mask = _mm256_cmpgt_epi32 (_mm256_set1_epi32 (juce::jmin (8, width - x)), lanes);
                const auto d = _mm256_maskload_epi32 (p + x, mask);
                const auto rb = _mm256_and_si256 (d, low);
                const auto ag = _mm256_and_si256 (_mm256_srli_epi32 (d, 8), low);
                // 255 * 256 still fits in 16 bits, so two components share one 32-bit multiply
                // without spilling into each other.
                const auto rbSum = _mm256_add_epi32 (sourceRB, _mm256_and_si256 (_mm256_srli_epi32 (_mm256_mullo_epi32 (rb, remaining), 8), low));
                const auto agSum = _mm256_add_epi32 (sourceAG, _mm256_and_si256 (_mm256_srli_epi32 (_mm256_mullo_epi32 (ag, remaining), 8), low));
                _mm256_maskstore_epi32 (p + x, mask, _mm256_or_si256 (clampComponents (rbSum, low, clampBase),
                                                                          _mm256_slli_epi32 (clampComponents (agSum, low, clampBase), 8)));
            }
        }
    }
   #endif

    void blendBlock (const juce::Image::BitmapData& pixels, int x, int y, int width, int height, juce::PixelARGB colour) noexcept
    {
       #if QUILLVIEW_AVX2_BLOCKS
        // Static, so the CPU is asked once and not for each block.
        static const bool hasAvx2 = __builtin_cpu_supports ("avx2");

        if (hasAvx2)
            return blendBlockAvx2 (pixels.getPixelPointer (x, y), pixels.lineStride, width, height, colour.getNativeARGB());
       #endif

        for (int row = y; row < y + height; ++row)
            SolidRectFill::blendRun (reinterpret_cast<juce::uint32*> (pixels.getPixelPointer (x, row)), width, colour.getNativeARGB());
    }
}

// Handles two components per multiply: red and blue in one word, alpha and green in the other,
// each with 8 spare bits above it. A change here has to be made in blendBlockAvx2 as well.
QUILLVIEW_VECTOR_CLONES
void SolidRectFill::blendRun (juce::uint32* dest, int count, juce::uint32 colour) noexcept
{
    const auto rb = colour & 0x00ff00ffu;
    const auto ag = (colour >> 8) & 0x00ff00ffu;
    // The upper half of ag is the alpha. Counting from 256 lets a transparent colour leave the
    // pixel exactly as it was (d * 256 >> 8), while alpha 128 keeps half, turning 200 into 100
    // before the source is added.
    const auto remaining = 0x100u - (ag >> 16);

    for (int i = 0; i < count; ++i)
    {
        const auto d = dest[i];
        const auto rbSum = rb + ((((d & 0x00ff00ffu) * remaining) >> 8) & 0x00ff00ffu);
        const auto agSum = ag + (((((d >> 8) & 0x00ff00ffu) * remaining) >> 8) & 0x00ff00ffu);
        // The sums can pass 255, so they are clamped before being packed; otherwise a carry would
        // reach the neighbouring component.
        dest[i] = juce::clampPixelComponents (rbSum) | (juce::clampPixelComponents (agSum) << 8);
    }
}

void SolidRectFill::fill (const juce::Image::BitmapData& pixels, juce::Rectangle<float> area, float scale, juce::Colour colour) noexcept
{
    // The loops address pixels as 32-bit ARGB words, so images of another format are left
    // untouched.
    if (area.isEmpty() || pixels.pixelFormat != juce::Image::ARGB)
        return;

    const auto source = colour.getPixelARGB();
    const juce::RenderingHelpers::FloatRectangleRasterisingInfo f (physicalArea (area, scale));
    const auto clipRight = pixels.width, clipBottom = pixels.height;

    // Later tests rely on this one: the left and top edges are checked only against 0, and the
    // right and bottom edges only against the image size, because a rectangle wholly outside on
    // the other side has already returned here.
    if (! (f.totalBottom > 0 && f.totalTop < clipBottom && f.totalRight > 0 && f.totalLeft < clipRight))
        return;

    // A run whose colour, with its coverage, is opaque replaces what is under it.
    const auto run = [&] (int x, int y, int width, int height, juce::PixelARGB c)
    {
        // Blending at alpha 255 would keep d * 1 >> 8, which is 0 for every component, so plain
        // filling gives the same pixels without reading them.
        if (c.getAlpha() >= 0xff)
        {
            for (int row = y; row < y + height; ++row)
                std::fill_n (reinterpret_cast<juce::uint32*> (pixels.getPixelPointer (x, row)), width, c.getNativeARGB());
        }
        else
        {
            blendBlock (pixels, x, y, width, height, c);
        }
    };

    if (f.isOnePixelWide())
    {
        if (f.topAlpha != 0 && f.totalTop >= 0)
            blendPixel (pixels, f.left, f.totalTop, source, f.topAlpha);

        const auto y1 = juce::jmax (0, f.top), y2 = juce::jmin (f.bottom, clipBottom);

        if (y2 > y1)
            run (f.left, y1, 1, y2 - y1, source);

        if (f.bottomAlpha != 0 && f.bottom < clipBottom)
            blendPixel (pixels, f.left, f.bottom, source, f.bottomAlpha);

        return;
    }

    // With edges at 10.25 and 13.5, pixels 11 and 12 are fully covered, while 10 and 13 take the
    // partial left and right alphas. The clipped width can be zero or negative, hence the checks
    // before each run.
    const auto clippedLeft = juce::jmax (f.left, 0);
    const auto clippedWidth = juce::jmin (f.right, clipRight) - clippedLeft;
    const auto doLeftAlpha = f.leftAlpha != 0 && f.totalLeft >= 0;
    const auto doRightAlpha = f.rightAlpha != 0 && f.right < clipRight;

    if (f.topAlpha != 0 && f.totalTop >= 0)
    {
        // Corner pixels are partly covered in both directions, so they take a combined alpha of
        // their own.
        if (doLeftAlpha)       blendPixel (pixels, f.totalLeft, f.totalTop, source, f.getTopLeftCornerAlpha());
        if (clippedWidth > 0)  run (clippedLeft, f.totalTop, clippedWidth, 1, withCoverage (source, f.topAlpha));
        if (doRightAlpha)      blendPixel (pixels, f.right, f.totalTop, source, f.getTopRightCornerAlpha());
    }

    const auto y1 = juce::jmax (0, f.top), y2 = juce::jmin (f.bottom, clipBottom);

    if (y2 > y1)
    {
        // One row passes the coverage to the blend, while taller columns multiply it into the
        // colour first. The two ways may round differently, so merging the branches could change
        // edge pixels.
        if (y2 - y1 == 1)
        {
            if (doLeftAlpha)       blendPixel (pixels, f.totalLeft, y1, source, f.leftAlpha);
            if (clippedWidth > 0)  run (clippedLeft, y1, clippedWidth, 1, source);
            if (doRightAlpha)      blendPixel (pixels, f.right, y1, source, f.rightAlpha);
        }
        else
        {
            if (doLeftAlpha)       run (f.totalLeft, y1, 1, y2 - y1, withCoverage (source, f.leftAlpha));
            if (clippedWidth > 0)  run (clippedLeft, y1, clippedWidth, y2 - y1, source);
            if (doRightAlpha)      run (f.right, y1, 1, y2 - y1, withCoverage (source, f.rightAlpha));
        }
    }

    // The bottom row lies just past the full rows, so its index is checked against the image
    // height by itself.
    if (f.bottomAlpha != 0 && f.bottom < clipBottom)
    {
        if (doLeftAlpha)       blendPixel (pixels, f.totalLeft, f.bottom, source, f.getBottomLeftCornerAlpha());
        if (clippedWidth > 0)  run (clippedLeft, f.bottom, clippedWidth, 1, withCoverage (source, f.bottomAlpha));
        if (doRightAlpha)      blendPixel (pixels, f.right, f.bottom, source, f.getBottomRightCornerAlpha());
    }
}
