#pragma once

#include "display/PixelBlend.h"

/** Rows of pixels moved between JUCE's two pixel layouts: ARGB (4 bytes) and opaque RGB
    (3 bytes). Both keep blue, green and red in the same byte order, so a row is repacked by
    dropping or adding every fourth byte.

    The compiler turns the plain byte loops into scalar moves through the stack, at about 2 ns a
    pixel; a byte shuffle moves four pixels in one instruction. The window copies the view's
    picture in this way wherever it repaints, and the view repacks every row it rebuilds.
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

    inline void argbToRgbPlain (const juce::uint8* src, juce::uint8* dst, int count) noexcept
    {
        for (int i = 0; i < count; ++i)
        {
            dst[3 * i + 0] = src[4 * i + 0];
            dst[3 * i + 1] = src[4 * i + 1];
            dst[3 * i + 2] = src[4 * i + 2];
        }
    }

   #if QUILLVIEW_AVX2_PIXELS
    // Eight pixels a step, four in each 128-bit lane, touching exactly the 24 RGB bytes of the
    // step: a lane's 16-byte load or store would reach 4 bytes past them.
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

    __attribute__ ((target ("avx2")))
    inline void argbToRgbAvx2 (const juce::uint8* src, juce::uint8* dst, int count) noexcept
    {
        const auto pack = _mm256_setr_epi8 (0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1,
                                            0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
        int i = 0;

        for (; i + 8 <= count; i += 8)
        {
            const auto packed = _mm256_shuffle_epi8 (_mm256_loadu_si256 (reinterpret_cast<const __m256i*> (src + 4 * i)), pack);
            const auto first = _mm256_castsi256_si128 (packed), second = _mm256_extracti128_si256 (packed, 1);
            auto* d = dst + 3 * i;
            // The first lane's 12 bytes with the second's first 4, then the second's other 8.
            _mm_storeu_si128 (reinterpret_cast<__m128i*> (d), _mm_or_si128 (first, _mm_slli_si128 (second, 12)));
            _mm_storel_epi64 (reinterpret_cast<__m128i*> (d + 16), _mm_srli_si128 (second, 4));
        }

        argbToRgbPlain (src + 4 * i, dst + 3 * i, count - i);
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

    /** Packs `count` ARGB pixels as RGB, dropping their alpha. */
    inline void argbToRgb (const juce::uint8* src, juce::uint8* dst, int count) noexcept
    {
       #if QUILLVIEW_AVX2_PIXELS
        if (PixelBlend::useAvx2())
            return argbToRgbAvx2 (src, dst, count);
       #endif

        argbToRgbPlain (src, dst, count);
    }
}
