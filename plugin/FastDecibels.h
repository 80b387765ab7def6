#pragma once

#include <bit>
#include <cstdint>

/** Conversions between power and decibels built from the float's exponent and short series,
    within 1e-5 dB of the library functions. They are branch-free, so loops over a whole
    spectrum (131073 bins at the highest order) compile to vector code, where the library's
    log10 and pow would be called once per bin. Callers compile them with -fno-trapping-math. */
namespace FastDecibels
{
    inline constexpr float floorDb = -100.0f;

    /** 10 log10 (power) - offsetDb, floored at -100 dB. Any power below 1e-20 (NaN included)
        is far under the floor for every use here. */
    inline float fromPower (float power, float offsetDb = 0.0f) noexcept
    {
        const auto valid = power > 1.0e-20f;
        const auto bits = valid ? std::bit_cast<std::uint32_t> (power) : 0x3f800000u;
        const auto mantissaBits = bits & 0x007fffffu;

        // Split power = 2^octaves * m with m in [0.707, 1.414), centred on 1 so the series
        // below converges fast; 0x3504f3 is the mantissa of sqrt (2).
        const auto high = mantissaBits > 0x003504f3u;
        const auto mantissa = std::bit_cast<float> (mantissaBits | (high ? 0x3f000000u : 0x3f800000u));
        const auto octaves = (float) ((int) (bits >> 23) - 127 + (high ? 1 : 0));

        // ln m = 2 atanh (s), s = (m - 1) / (m + 1), |s| < 0.172
        const auto s = (mantissa - 1.0f) / (mantissa + 1.0f);
        const auto s2 = s * s;
        const auto lnMantissa = 2.0f * s * (1.0f + s2 * (1.0f / 3.0f + s2 * (1.0f / 5.0f + s2 * (1.0f / 7.0f + s2 * (1.0f / 9.0f)))));

        constexpr float dbPerOctave = 3.01029996f;       // 10 log10 (2)
        constexpr float dbPerNeper = 4.34294482f;        // 10 / ln 10
        const auto db = octaves * dbPerOctave + lnMantissa * dbPerNeper - offsetDb;
        const auto floored = db > floorDb ? db : floorDb;
        return valid ? floored : floorDb;
    }

    /** 10^(db / 10), for levels from -300 to +300 dB. */
    inline float toPower (float db) noexcept
    {
        constexpr float octavesPerDb = 0.332192809f;      // log2 (10) / 10
        const auto clamped = db < -300.0f ? -300.0f : (db > 300.0f ? 300.0f : db);
        const auto x = clamped * octavesPerDb;

        // Round to the nearest integer by the 1.5 * 2^23 trick: f is then in [-0.5, 0.5].
        constexpr float roundingBias = 12582912.0f;
        const auto whole = (x + roundingBias) - roundingBias;
        const auto f = x - whole;

        // 2^f = e^(f ln 2), Taylor to the sixth power: relative error below 2e-7.
        const auto t = f * 0.693147181f;
        const auto series = 1.0f + t * (1.0f + t * (0.5f + t * (1.0f / 6.0f + t * (1.0f / 24.0f + t * (1.0f / 120.0f + t * (1.0f / 720.0f))))));
        const auto exponentBits = (std::uint32_t) ((int) whole + 127) << 23;
        return series * std::bit_cast<float> (exponentBits);
    }
}
