#include "plugin/SpectrumColumns.h"

std::int16_t SpectrumColumns::quantised (float db) noexcept
{
    if (! (db > dbFloor))
        return (std::int16_t) (dbFloor * 100.0f);

    return (std::int16_t) juce::jlimit (-32768, 32767, juce::roundToInt (db * 100.0f));
}

std::pair<int, int> SpectrumColumns::columnBins (int column, int numBins, int fftSize, double sampleRate) noexcept
{
    const auto lastBin = juce::jmax (0, numBins - 1);
    const auto binOf = [&] (int edge) { return 20.0 * std::pow (1000.0, (double) edge / numColumns) * fftSize / sampleRate; };
    const auto first = juce::jlimit (0, lastBin, (int) std::floor (binOf (column)));
    const auto end = juce::jlimit (first + 1, juce::jmax (first + 1, numBins), (int) std::ceil (binOf (column + 1)));
    return { first, end };
}

const SpectrumColumns::Levels& SpectrumColumns::silence()
{
    static const auto floor = []
    {
        Levels levels;
        levels.fill (quantised (dbFloor));
        return levels;
    }();

    return floor;
}

const SpectrumColumns::Levels& SpectrumColumns::reduce (const float* db, int numBins, int fftSize, double sampleRate)
{
    if (db == nullptr || numBins < 1 || fftSize < 2 || ! (sampleRate > 0.0))
        return silence();

    // Made again whenever the spectrum's geometry changes: a map made for another order would
    // put every column at the wrong frequencies.
    if (key.numBins != numBins || key.fftSize != fftSize || ! juce::exactlyEqual (key.sampleRate, sampleRate))
    {
        for (int j = 0; j < numColumns; ++j)
            columns[(size_t) j] = columnBins (j, numBins, fftSize, sampleRate);

        key = { numBins, fftSize, sampleRate };
    }

    for (int j = 0; j < numColumns; ++j)
    {
        const auto [first, end] = columns[(size_t) j];
        auto loudest = dbFloor;

        for (int k = first; k < end; ++k)
            loudest = juce::jmax (loudest, db[k]);

        reduced[(size_t) j] = quantised (loudest);
    }

    return reduced;
}
