// Feeds arbitrary text to the spectrum file reader, as a user's file would reach it, and checks
// what it gives back: either a refusal with a message, or points and arrays that are safe to
// draw (sorted, in range, finite, with arrays of the sizes their grids say).

#include "model/SpectrumFileReader.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace
{
    void require (bool condition)
    {
        if (! condition)
            std::abort();
    }

    bool isHeldLevel (float level)
    {
        return std::isfinite (level) && std::abs (level) <= SpectrumFileReader::levelLimit;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, size_t size)
{
    const auto result = SpectrumFileReader::readText (std::string_view (reinterpret_cast<const char*> (data), size));

    if (! result.ok())
    {
        require (result.curve.empty() && result.bins.empty() && result.bands.empty());
        return 0;
    }

    require (result.curve.size() >= 2 || ! result.bins.empty() || ! result.bands.empty());
    require (result.skippedLines >= 0);

    for (size_t i = 0; i < result.curve.size(); ++i)
    {
        const auto& p = result.curve[i];
        require (p.frequency > 0.0 && p.frequency <= SpectrumFileReader::highestFrequency);
        require (isHeldLevel (p.level));
        require (i == 0 || result.curve[i - 1].frequency < p.frequency);
    }

    if (! result.bins.empty())
    {
        require (result.ownFormat);
        require (result.fftSize >= 2 && result.bins.size() == (size_t) result.fftSize / 2 + 1);
        require (std::isfinite (result.sampleRate) && result.sampleRate > 0.0);
    }

    require (result.bands.size() <= (size_t) SpectrumFileReader::maxBands);
    require (result.bandDrMin.empty() || result.bandDrMin.size() == result.bands.size());

    for (auto level : result.bins)       require (isHeldLevel (level));
    for (auto level : result.bands)      require (isHeldLevel (level));
    for (auto level : result.bandDrMin)  require (isHeldLevel (level));

    require (result.tiltDbPerOctave < 0.0f || result.tiltDbPerOctave <= 24.0f);
    return 0;
}
