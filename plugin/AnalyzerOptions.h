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

    struct SnapshotOpacityOption
    {
        float alpha;
        const char* label;
        const char* shortLabel;
    };

    /** A snapshot is never drawn fully opaque: the top step is 0.9. */
    inline constexpr std::array<SnapshotOpacityOption, 6> snapshotOpacities {{
        { 0.9f,  "100% - full",   "100" },
        { 0.75f, "75%",           "75" },
        { 0.5f,  "50%",           "50" },
        { 0.25f, "25%",           "25" },
        { 0.1f,  "10%",           "10" },
        { 0.05f, "5% - very dim", "5" },
    }};

    struct PointScaleOption
    {
        const char* label;
        float scale;   // points per drawn point; negative means one point per RTA band
    };

    inline constexpr std::array<PointScaleOption, 10> pointScales {{
        { "1/16", 0.0625f },
        { "1/8",  0.125f },
        { "1/4",  0.25f },
        { "1/2",  0.5f },
        { "\xe2\x89\xa1", 1.0f },    // the stroke as drawn
        { "2",    2.0f },
        { "4",    4.0f },
        { "8",    8.0f },
        { "16",   16.0f },
        { "\xe2\x88\x9e", -1.0f },   // one point per band
    }};

    inline constexpr int asDrawnPointScaleIndex = 4;

    inline constexpr int defaultBandResolutionIndex = 1;
    inline constexpr int defaultDrWindowIndex = 2;
    inline constexpr int defaultTiltIndex = 0;

    juce::StringArray bandResolutionChoices();
    juce::StringArray drWindowChoices();
    juce::StringArray tiltChoices();
    juce::StringArray tiltCogLabels();

    /** The saved-state text of an analysis source ("left" ... "stereo"); values outside the
        enumeration are written as "mid". */
    const char* analysisSourceName (AnalysisSource source) noexcept;
    /** The source a text names; any other text reads as mid. */
    AnalysisSource analysisSourceFromName (const juce::String& name) noexcept;

    /** The table row of a stored band count; an unknown count falls back to 31 bands. */
    int bandResolutionIndexForCount (int bandCount) noexcept;
}
