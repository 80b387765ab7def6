#pragma once

#include <juce_graphics/juce_graphics.h>

#include "render/VectorCode.h"

#include <atomic>

/** JUCE's blend of a premultiplied ARGB pixel over another (`PixelARGB::blend`), eight pixels at
    a time with AVX2.

    Each of the pixel's byte pairs (red and blue, alpha and green) sits in a 32-bit lane as two
    16-bit halves, and no product of a byte with an alpha of at most 256 leaves its half: the
    16-bit multiply gives JUCE's 32-bit arithmetic to the bit, in half the work.
*/
namespace PixelBlend
{
    /** Set by tests to run the plain C++ paths on a machine that has AVX2. */
    inline std::atomic<bool>& scalarForced() noexcept
    {
        static std::atomic<bool> forced { false };
        return forced;
    }

    /** Whether the AVX2 paths run: where the processor has it, unless the plain paths are forced. */
    inline bool useAvx2() noexcept
    {
       #if QUILLVIEW_AVX2_PIXELS
        static const bool hasAvx2 = __builtin_cpu_supports ("avx2");
        return hasAvx2 && ! scalarForced().load (std::memory_order_relaxed);
       #else
        return false;
       #endif
    }

    /** True when no colour byte of `p` is above its alpha, as in every premultiplied colour. */
    inline bool isPremultiplied (juce::PixelARGB p) noexcept
    {
        const auto a = p.getAlpha();
        return p.getRed() <= a && p.getGreen() <= a && p.getBlue() <= a;
    }

   #if QUILLVIEW_AVX2_PIXELS
    /** Both 16-bit halves of each lane set to the lane's low half. */
    __attribute__ ((target ("avx2"), always_inline))
    inline __m256i inBothHalves (__m256i v) noexcept
    {
        return _mm256_or_si256 (v, _mm256_slli_epi32 (v, 16));
    }

    /** (pairs * factor) >> 8 in each 16-bit half, with factor <= 256 and pairs 0x00xx00yy. */
    __attribute__ ((target ("avx2"), always_inline))
    inline __m256i scalePairs (__m256i pairs, __m256i factorInBothHalves) noexcept
    {
        return _mm256_srli_epi16 (_mm256_mullo_epi16 (pairs, factorInBothHalves), 8);
    }

    __attribute__ ((target ("avx2"), always_inline))
    inline __m256i clampPairs (__m256i v) noexcept
    {
        const auto low = _mm256_set1_epi32 (0x00ff00ff);
        const auto over = _mm256_and_si256 (_mm256_srli_epi32 (v, 8), low);
        return _mm256_and_si256 (_mm256_or_si256 (v, _mm256_sub_epi32 (_mm256_set1_epi32 (0x01000100), over)), low);
    }

    /** True when no colour byte of any of the eight pixels is above its alpha. */
    __attribute__ ((target ("avx2"), always_inline))
    inline bool arePremultiplied (__m256i pixels) noexcept
    {
        const auto alphas = _mm256_shuffle_epi8 (pixels, _mm256_setr_epi8 (3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15,
                                                                            3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15));
        const auto atMost = _mm256_cmpeq_epi8 (_mm256_max_epu8 (pixels, alphas), alphas);
        return _mm256_movemask_epi8 (atMost) == -1;
    }

    /** Eight source pixels, ready to be laid over destinations. */
    struct Source
    {
        __attribute__ ((target ("avx2"), always_inline))
        explicit Source (__m256i colour) noexcept
        {
            const auto low = _mm256_set1_epi32 (0x00ff00ff);
            rb = _mm256_and_si256 (colour, low);
            ag = _mm256_and_si256 (_mm256_srli_epi32 (colour, 8), low);
            remaining = inBothHalves (_mm256_sub_epi32 (_mm256_set1_epi32 (0x100), _mm256_srli_epi32 (ag, 16)));
        }

        /** A source already split into its byte pairs (0x00rr00bb and 0x00aa00gg per lane). */
        __attribute__ ((target ("avx2"), always_inline))
        Source (__m256i redBlue, __m256i alphaGreen, std::nullptr_t) noexcept
            : rb (redBlue), ag (alphaGreen),
              remaining (inBothHalves (_mm256_sub_epi32 (_mm256_set1_epi32 (0x100), _mm256_srli_epi32 (alphaGreen, 16))))
        {
        }

        /** The source scaled by extraAlpha (<= 256) first, as `blend (source, extraAlpha)`. */
        __attribute__ ((target ("avx2"), always_inline))
        Source (__m256i colour, __m256i extraAlphaInBothHalves) noexcept
        {
            const auto low = _mm256_set1_epi32 (0x00ff00ff);
            rb = scalePairs (_mm256_and_si256 (colour, low), extraAlphaInBothHalves);
            ag = scalePairs (_mm256_and_si256 (_mm256_srli_epi32 (colour, 8), low), extraAlphaInBothHalves);
            remaining = inBothHalves (_mm256_sub_epi32 (_mm256_set1_epi32 (0x100), _mm256_srli_epi32 (ag, 16)));
        }

        __attribute__ ((target ("avx2"), always_inline))
        __m256i over (__m256i d) const noexcept
        {
            const auto low = _mm256_set1_epi32 (0x00ff00ff);
            const auto rbSum = _mm256_add_epi32 (rb, scalePairs (_mm256_and_si256 (d, low), remaining));
            const auto agSum = _mm256_add_epi32 (ag, scalePairs (_mm256_and_si256 (_mm256_srli_epi32 (d, 8), low), remaining));
            return _mm256_or_si256 (clampPairs (rbSum), _mm256_slli_epi32 (clampPairs (agSum), 8));
        }

        /** `over` for a source whose colour bytes are none above its alpha (any premultiplied
            colour): each sum is then at most 255, as the clamp would leave it. */
        __attribute__ ((target ("avx2"), always_inline))
        __m256i overUnclamped (__m256i d) const noexcept
        {
            const auto low = _mm256_set1_epi32 (0x00ff00ff);
            const auto rbSum = _mm256_add_epi32 (rb, scalePairs (_mm256_and_si256 (d, low), remaining));
            const auto agSum = _mm256_add_epi32 (ag, scalePairs (_mm256_and_si256 (_mm256_srli_epi32 (d, 8), low), remaining));
            return _mm256_or_si256 (rbSum, _mm256_slli_epi32 (agSum, 8));
        }

        /** What `over` gives on clear pixels: the source as it is. */
        __attribute__ ((target ("avx2"), always_inline))
        __m256i alone() const noexcept
        {
            return _mm256_or_si256 (rb, _mm256_slli_epi32 (ag, 8));
        }

        __m256i rb, ag, remaining;
    };
   #endif
}
