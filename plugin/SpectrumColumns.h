#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <utility>

/** A spectrum reduced to 512 columns on a log axis from 20 Hz to 20 kHz, as the song's and the
    session's histories keep it: column j covers 20 x 1000^(j/512) Hz to 20 x 1000^((j+1)/512) Hz
    and holds the loudest bin inside it, in steps of 0.01 dB (16 bits), which no picture or
    read-out can tell from floats.

    One thread at a time (the analysis thread); the map of columns to bins is made again only
    when the spectrum's geometry changes.
*/
class SpectrumColumns
{
public:
    static constexpr int numColumns = 512;
    static constexpr float dbFloor = -100.0f;
    using Levels = std::array<std::int16_t, numColumns>;

    /** The columns of `db` (numBins values, bin k at k x sampleRate / fftSize Hz). */
    const Levels& reduce (const float* db, int numBins, int fftSize, double sampleRate);

    /** Every column at the floor. */
    static const Levels& silence();

    /** The bins of column j, [first, end): never empty, never past the spectrum. */
    static std::pair<int, int> columnBins (int column, int numBins, int fftSize, double sampleRate) noexcept;

    static std::int16_t quantised (float db) noexcept;
    static float levelOf (std::int16_t step) noexcept   { return (float) step * 0.01f; }

private:
    std::array<std::pair<int, int>, numColumns> columns {};
    struct { int numBins = 0, fftSize = 0; double sampleRate = 0.0; } key;
    Levels reduced {};
};
