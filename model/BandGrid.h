#pragma once

#include <algorithm>
#include <cmath>

/** The fixed grid of the RTA bands: n bands of equal width in log frequency over the three
    decades from 20 Hz to 20 kHz (n = 10 gives third-octave bands, n = 30 ninth-octave ...).
    Every view, the analysis and the files read their bands from here. Plain C++. */
namespace BandGrid
{
    inline constexpr double lowestHz = 20.0, highestHz = 20000.0;

    /** The lower edge of band `band` of `bands` (its upper edge is that of band + 1). */
    inline double edge (int band, int bands)
    {
        return lowestHz * std::pow (1000.0, (double) band / bands);
    }

    /** The centre of a band in log frequency: the geometric mean of its edges. */
    inline double centre (int band, int bands)
    {
        return lowestHz * std::pow (1000.0, (band + 0.5) / bands);
    }

    /** The band a frequency lies in; below the grid the first, above it the last. */
    inline int bandOf (double freq, int bands)
    {
        if (bands < 1 || ! (freq >= lowestHz))
            return 0;

        const auto position = std::log (std::min (freq, highestHz) / lowestHz) / std::log (highestHz / lowestHz);
        return std::clamp ((int) std::floor (position * bands), 0, bands - 1);
    }
}
