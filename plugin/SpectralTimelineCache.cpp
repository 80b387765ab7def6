#include "plugin/SpectralTimelineCache.h"

namespace
{
    std::int16_t quantised (float db) noexcept
    {
        if (! (db > SpectralTimelineCache::dbFloor))
            return (std::int16_t) (SpectralTimelineCache::dbFloor * 100.0f);

        return (std::int16_t) juce::jlimit (-32768, 32767, juce::roundToInt (db * 100.0f));
    }
}

juce::int64 SpectralTimelineCache::keyOf (double hostTimeSeconds) noexcept
{
    return (juce::int64) std::floor (hostTimeSeconds * slotsPerSecond);
}

std::pair<int, int> SpectralTimelineCache::columnBins (int column, int numBins, int fftSize, double sampleRate) noexcept
{
    const auto lastBin = juce::jmax (0, numBins - 1);
    const auto binOf = [&] (int edge) { return 20.0 * std::pow (1000.0, (double) edge / numColumns) * fftSize / sampleRate; };
    const auto first = juce::jlimit (0, lastBin, (int) std::floor (binOf (column)));
    const auto end = juce::jlimit (first + 1, juce::jmax (first + 1, numBins), (int) std::ceil (binOf (column + 1)));
    return { first, end };
}

void SpectralTimelineCache::updateColumnMap (int numBins, int fftSize, double sampleRate)
{
    // Rebuilt whenever the spectrum's geometry changes: a map made for another order would put
    // every column at the wrong frequencies.
    if (columnKey.numBins == numBins && columnKey.fftSize == fftSize && juce::exactlyEqual (columnKey.sampleRate, sampleRate))
        return;

    for (int j = 0; j < numColumns; ++j)
        columns[(size_t) j] = columnBins (j, numBins, fftSize, sampleRate);

    columnKey = { numBins, fftSize, sampleRate };
}

void SpectralTimelineCache::storeSnapshot (double hostTimeSeconds, const float* db, int numBins, int fftSize, double sampleRate)
{
    if (db == nullptr || numBins < 1 || fftSize < 2 || ! (sampleRate > 0.0)
         || ! (hostTimeSeconds >= 0.0) || ! std::isfinite (hostTimeSeconds) || hostTimeSeconds > 1.0e9)
        return;

    updateColumnMap (numBins, fftSize, sampleRate);

    for (int j = 0; j < numColumns; ++j)
    {
        const auto [first, end] = columns[(size_t) j];
        auto loudest = dbFloor;

        for (int k = first; k < end && k < numBins; ++k)
            loudest = juce::jmax (loudest, db[k]);

        reduced[(size_t) j] = quantised (loudest);
    }

    // The first spectrum stored allocates the whole store, here on the analysis thread.
    if (levels.empty())
    {
        std::vector<std::int16_t> store ((size_t) maxSlots * numColumns);
        std::vector<std::pair<juce::int64, int>> keys;
        keys.reserve ((size_t) maxSlots);
        const juce::SpinLock::ScopedLockType guard (lock);
        levels.swap (store);
        index.swap (keys);
    }

    const auto key = keyOf (hostTimeSeconds);
    const juce::SpinLock::ScopedLockType guard (lock);
    auto at = std::lower_bound (index.begin(), index.end(), key, [] (const auto& entry, juce::int64 k) { return entry.first < k; });
    int row;

    if (at != index.end() && at->first == key)
    {
        row = at->second;
    }
    else if ((int) index.size() < maxSlots)
    {
        row = (int) index.size();
        index.insert (at, { key, row });
    }
    else
    {
        // Full: the smallest time gives its row up (unless the new one is smaller still).
        if (key < index.front().first)
            return;

        row = index.front().second;
        index.erase (index.begin());
        at = std::lower_bound (index.begin(), index.end(), key, [] (const auto& entry, juce::int64 k) { return entry.first < k; });
        index.insert (at, { key, row });
    }

    std::copy (reduced.begin(), reduced.end(), levels.begin() + (std::ptrdiff_t) row * numColumns);
}

void SpectralTimelineCache::storeSilence (double hostTimeSeconds)
{
    const float floor[] { dbFloor, dbFloor };
    storeSnapshot (hostTimeSeconds, floor, 2, 2, 2.0);
}

bool SpectralTimelineCache::readSlot (double hostTimeSeconds, float* destination) const
{
    if (destination == nullptr || ! (hostTimeSeconds >= 0.0) || ! std::isfinite (hostTimeSeconds))
        return false;

    const auto key = keyOf (hostTimeSeconds);
    const juce::SpinLock::ScopedLockType guard (lock);
    const auto at = std::lower_bound (index.begin(), index.end(), key, [] (const auto& entry, juce::int64 k) { return entry.first < k; });

    if (at == index.end() || at->first != key)
        return false;

    const auto* row = levels.data() + (std::ptrdiff_t) at->second * numColumns;

    for (int j = 0; j < numColumns; ++j)
        destination[j] = (float) row[j] * 0.01f;

    return true;
}

int SpectralTimelineCache::getNumSlots() const
{
    const juce::SpinLock::ScopedLockType guard (lock);
    return (int) index.size();
}

size_t SpectralTimelineCache::getBytesHeld() const
{
    const juce::SpinLock::ScopedLockType guard (lock);
    return levels.capacity() * sizeof (std::int16_t) + index.capacity() * sizeof (index[0]);
}
