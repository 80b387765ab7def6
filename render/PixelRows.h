#pragma once

#include "render/PixelBlend.h"

#include <cstring>

/** Rows of pixels moved from one picture to another.

    `rgbToArgb` lays a row of opaque RGB pixels (3 bytes) as ARGB ones (4 bytes), as the window
    copies an RGB picture wherever it repaints. Both keep blue, green and red in the same byte
    order, so the row is repacked by adding an opaque alpha after every third byte. The compiler
    does not vectorise this loop (it moves each byte on its own, about 0.7 ns a pixel in a
    benchmark and nearer 2 in the window); a byte shuffle moves four pixels at once.

    `copyIfChanged` brings a row of ARGB pixels up to date and says whether it was not, and
    `copyStripBandIfChanged` the rows of many strips at once: how the view's `LiveFrame` finds
    where a frame differs from the one the window shows.
*/
namespace PixelRows
{
    static_assert ((int) juce::PixelARGB::indexB == (int) juce::PixelRGB::indexB && (int) juce::PixelARGB::indexG == (int) juce::PixelRGB::indexG
                   && (int) juce::PixelARGB::indexR == (int) juce::PixelRGB::indexR && (int) juce::PixelARGB::indexA == 3);

    inline void rgbToArgbPlain (const juce::uint8* src, juce::uint8* dst, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            dst[4 * i + 0] = src[3 * i + 0];
            dst[4 * i + 1] = src[3 * i + 1];
            dst[4 * i + 2] = src[3 * i + 2];
            dst[4 * i + 3] = 0xff;
        }
    }

   #if QUILLVIEW_AVX2_PIXELS
    // Eight pixels a step, four in each 128-bit lane, reading exactly the 24 RGB bytes of the
    // step: a lane's 16-byte load from byte 12 would reach 4 bytes past them.
    __attribute__ ((target ("avx2")))
    inline void rgbToArgbAvx2 (const juce::uint8* src, juce::uint8* dst, int count) noexcept
    {
        // The second lane is loaded from byte 8, so its four pixels start at its byte 4.
        const auto spread = _mm256_setr_epi8 (0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1,
                                              4, 5, 6, -1, 7, 8, 9, -1, 10, 11, 12, -1, 13, 14, 15, -1);
        const auto opaque = _mm256_set1_epi32 ((int) 0xff000000u);
        int i = 0;

        for (; i + 8 <= count; i += 8)
        {
            const auto* s = src + 3 * i;
            const auto rgb = _mm256_inserti128_si256 (_mm256_castsi128_si256 (_mm_loadu_si128 (reinterpret_cast<const __m128i*> (s))),
                                                      _mm_loadu_si128 (reinterpret_cast<const __m128i*> (s + 8)), 1);
            _mm256_storeu_si256 (reinterpret_cast<__m256i*> (dst + 4 * i), _mm256_or_si256 (_mm256_shuffle_epi8 (rgb, spread), opaque));
        }

        rgbToArgbPlain (src + 3 * i, dst + 4 * i, count - i);
    }
   #endif

    /** Lays `count` opaque RGB pixels as ARGB ones, alpha full: JUCE's `PixelARGB::blend (PixelRGB)`. */
    inline void rgbToArgb (const juce::uint8* src, juce::uint8* dst, int count) noexcept
    {
       #if QUILLVIEW_AVX2_PIXELS
        if (PixelBlend::useAvx2())
            return rgbToArgbAvx2 (src, dst, count);
       #endif

        rgbToArgbPlain (src, dst, count);
    }

    inline bool copyIfChangedPlain (const juce::uint8* src, juce::uint8* dst, int count) noexcept
    {
        if (count <= 0)
            return false;   // an empty row may have no storage behind it at all

        const auto bytes = (size_t) count * 4;

        if (std::memcmp (src, dst, bytes) == 0)
            return false;

        std::memcpy (dst, src, bytes);
        return true;
    }

   #if QUILLVIEW_AVX2_PIXELS
    // Eight pixels a step, compared and copied in registers, with no call.
    __attribute__ ((target ("avx2")))
    inline bool copyIfChangedAvx2 (const juce::uint8* src, juce::uint8* dst, int count) noexcept
    {
        const auto* s = reinterpret_cast<const juce::uint32*> (src);
        auto* d = reinterpret_cast<juce::uint32*> (dst);
        auto differs = _mm256_setzero_si256();
        juce::uint32 tailDiffers = 0;
        int i = 0;

        for (; i + 8 <= count; i += 8)
            differs = _mm256_or_si256 (differs, _mm256_xor_si256 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (s + i)),
                                                                  _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (d + i))));

        for (int j = i; j < count; ++j)
            tailDiffers |= s[j] ^ d[j];

        if (_mm256_testz_si256 (differs, differs) && tailDiffers == 0)
            return false;

        for (i = 0; i + 8 <= count; i += 8)
            _mm256_storeu_si256 (reinterpret_cast<__m256i*> (d + i), _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (s + i)));

        for (; i < count; ++i)
            d[i] = s[i];

        return true;
    }
   #endif

    /** Copies `count` ARGB pixels from `src` over `dst` where they differ; true when any did. */
    inline bool copyIfChanged (const juce::uint8* src, juce::uint8* dst, int count) noexcept
    {
       #if QUILLVIEW_AVX2_PIXELS
        if (PixelBlend::useAvx2())
            return copyIfChangedAvx2 (src, dst, count);
       #endif

        return copyIfChangedPlain (src, dst, count);
    }

    /** The view's frame is kept in strips 16 pixels wide, each with a range of rows to bring up
        to date. These go through one band of rows at a time across every strip, so that a pass
        reads and writes a few neighbouring rows at once: walking one strip down the rows of a
        picture as wide as a window lands on another page of memory with every row.

        `src` and `dst` point at the pictures' first pixel, `width` pixels wide; strip s holds
        columns [16 s, 16 s + 16) and `rows[s]` its rows. `copyStripBand` copies the strips' rows
        inside `band`; `copyStripBandIfChanged` copies those that differ, and sets bit k of
        `changed[s]` when row `band.getStart() + k` of strip s did (a band is at most 8 rows). */
    inline void copyStripBandPlain (const juce::uint8* src, size_t srcStride, juce::uint8* dst, size_t dstStride, int width,
                                    const juce::Range<int>* rows, int firstStrip, int numStrips, juce::Range<int> band) noexcept
    {
        for (int s = firstStrip; s < numStrips; ++s)
        {
            const auto r = rows[s].getIntersectionWith (band);
            const auto offset = (size_t) s * 64;
            const auto bytes = (size_t) juce::jmin (16, width - s * 16) * 4;

            for (auto y = r.getStart(); y < r.getEnd(); ++y)
                std::memcpy (dst + (size_t) y * dstStride + offset, src + (size_t) y * srcStride + offset, bytes);
        }
    }

    inline void copyStripBandIfChangedPlain (const juce::uint8* src, size_t srcStride, juce::uint8* dst, size_t dstStride, int width,
                                             const juce::Range<int>* rows, int firstStrip, int numStrips, juce::Range<int> band,
                                             juce::uint8* changed) noexcept
    {
        for (int s = firstStrip; s < numStrips; ++s)
        {
            const auto r = rows[s].getIntersectionWith (band);
            const auto offset = (size_t) s * 64;
            const auto count = juce::jmin (16, width - s * 16);
            unsigned bits = 0;

            for (auto y = r.getStart(); y < r.getEnd(); ++y)
                if (copyIfChangedPlain (src + (size_t) y * srcStride + offset, dst + (size_t) y * dstStride + offset, count))
                    bits |= 1u << (y - band.getStart());

            changed[s] = (juce::uint8) bits;
        }
    }

   #if QUILLVIEW_AVX2_PIXELS
    __attribute__ ((target ("avx2")))
    inline void copyStripBandAvx2 (const juce::uint8* src, size_t srcStride, juce::uint8* dst, size_t dstStride, int width,
                                   const juce::Range<int>* rows, int numStrips, juce::Range<int> band) noexcept
    {
        const auto wholeStrips = juce::jmin (numStrips, width / 16);

        for (int s = 0; s < wholeStrips; ++s)
        {
            const auto r = rows[s].getIntersectionWith (band);
            const auto* from = src + (size_t) r.getStart() * srcStride + (size_t) s * 64;
            auto* to = dst + (size_t) r.getStart() * dstStride + (size_t) s * 64;

            for (auto y = r.getStart(); y < r.getEnd(); ++y, from += srcStride, to += dstStride)
            {
                const auto a0 = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (from));
                const auto a1 = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (from + 32));
                _mm256_storeu_si256 (reinterpret_cast<__m256i*> (to), a0);
                _mm256_storeu_si256 (reinterpret_cast<__m256i*> (to + 32), a1);
            }
        }

        copyStripBandPlain (src, srcStride, dst, dstStride, width, rows, wholeStrips, numStrips, band);
    }

    __attribute__ ((target ("avx2")))
    inline void copyStripBandIfChangedAvx2 (const juce::uint8* src, size_t srcStride, juce::uint8* dst, size_t dstStride, int width,
                                            const juce::Range<int>* rows, int numStrips, juce::Range<int> band, juce::uint8* changed) noexcept
    {
        const auto wholeStrips = juce::jmin (numStrips, width / 16);

        for (int s = 0; s < wholeStrips; ++s)
        {
            const auto r = rows[s].getIntersectionWith (band);
            const auto* from = src + (size_t) r.getStart() * srcStride + (size_t) s * 64;
            auto* to = dst + (size_t) r.getStart() * dstStride + (size_t) s * 64;
            unsigned bits = 0;

            for (auto y = r.getStart(); y < r.getEnd(); ++y, from += srcStride, to += dstStride)
            {
                const auto a0 = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (from));
                const auto a1 = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (from + 32));
                const auto differs = _mm256_or_si256 (_mm256_xor_si256 (a0, _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (to))),
                                                      _mm256_xor_si256 (a1, _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (to + 32))));

                if (_mm256_testz_si256 (differs, differs))
                    continue;

                _mm256_storeu_si256 (reinterpret_cast<__m256i*> (to), a0);
                _mm256_storeu_si256 (reinterpret_cast<__m256i*> (to + 32), a1);
                bits |= 1u << (y - band.getStart());
            }

            changed[s] = (juce::uint8) bits;
        }

        copyStripBandIfChangedPlain (src, srcStride, dst, dstStride, width, rows, wholeStrips, numStrips, band, changed);
    }
   #endif

    inline void copyStripBand (const juce::uint8* src, size_t srcStride, juce::uint8* dst, size_t dstStride, int width,
                               const juce::Range<int>* rows, int numStrips, juce::Range<int> band) noexcept
    {
       #if QUILLVIEW_AVX2_PIXELS
        if (PixelBlend::useAvx2())
            return copyStripBandAvx2 (src, srcStride, dst, dstStride, width, rows, numStrips, band);
       #endif

        copyStripBandPlain (src, srcStride, dst, dstStride, width, rows, 0, numStrips, band);
    }

    inline void copyStripBandIfChanged (const juce::uint8* src, size_t srcStride, juce::uint8* dst, size_t dstStride, int width,
                                        const juce::Range<int>* rows, int numStrips, juce::Range<int> band, juce::uint8* changed) noexcept
    {
        jassert (band.getLength() <= 8);

       #if QUILLVIEW_AVX2_PIXELS
        if (PixelBlend::useAvx2())
            return copyStripBandIfChangedAvx2 (src, srcStride, dst, dstStride, width, rows, numStrips, band, changed);
       #endif

        copyStripBandIfChangedPlain (src, srcStride, dst, dstStride, width, rows, 0, numStrips, band, changed);
    }
}
