#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

/** Which signal the analyzers hear. Stored as a 32-bit integer in the session. */
enum class AnalysisSource : std::int32_t
{
    left   = 0,
    right  = 1,
    mid    = 2,
    side   = 3,
    stereo = 4
};

/** The fixed menus of the analyzer: band resolutions, DR windows and tilts. */
namespace AnalyzerOptions
{
    struct BandResolutionOption
    {
        int bandCount;
        const char* label;
        const char* shortLabel;
    };

    struct DrWindowOption
    {
        float seconds;
        const char* label;
        const char* shortLabel;
    };

    struct TiltOption
    {
        float dbPerOctave;
        const char* label;
        const char* shortLabel;
    };

    inline constexpr std::array<BandResolutionOption, 5> bandResolutions {{
        { 11,  "1/1 Octave (11 bands)",   "1/1" },
        { 31,  "1/3 Octave (31 bands)",   "1/3" },
        { 62,  "1/6 Octave (62 bands)",   "1/6" },
        { 93,  "1/9 Octave (93 bands)",   "1/9" },
        { 124, "1/12 Octave (124 bands)", "1/12" },
    }};

    inline constexpr std::array<DrWindowOption, 6> drWindows {{
        { 0.4f,  "400 ms - EBU momentary (BS.1770)", ".4" },
        { 1.0f,  "1 s",                              "1" },
        { 3.0f,  "3 s - EBU DR gating (default)",    "3" },
        { 6.0f,  "6 s",                              "6" },
        { 10.0f, "10 s",                             "10" },
        { 30.0f, "30 s",                             "30" },
    }};

    inline constexpr std::array<TiltOption, 3> tilts {{
        { 0.0f, "Flat (no tilt)", "No Tilt" },
        { 3.0f, "+3.0 dB/octave", "3.0 dB/octave tilt" },
        { 4.5f, "+4.5 dB/octave", "4.5 dB/octave tilt" },
    }};

    inline constexpr int defaultBandResolutionIndex = 1;
    inline constexpr int defaultDrWindowIndex = 2;
    inline constexpr int defaultTiltIndex = 0;

    juce::StringArray bandResolutionChoices();
    juce::StringArray drWindowChoices();
    juce::StringArray tiltChoices();
    juce::StringArray tiltCogLabels();

    /** The table row of a stored band count; an unknown count falls back to 31 bands. */
    int bandResolutionIndexForCount (int bandCount) noexcept;
}
