#include "plugin/SpectralTimelineCache.h"

juce::int64 SpectralTimelineCache::keyOf (double hostTimeSeconds) noexcept
{
    // A time no song reaches (or none at all) has a key of its own that nothing is stored at.
    if (! std::isfinite (hostTimeSeconds) || std::abs (hostTimeSeconds) > 1.0e12)
        return std::numeric_limits<juce::int64>::min();

    return (juce::int64) std::floor (hostTimeSeconds * slotsPerSecond);
}

void SpectralTimelineCache::storeSnapshot (double hostTimeSeconds, const float* db, int numBins, int fftSize, double sampleRate)
{
    if (db != nullptr && numBins >= 1 && fftSize >= 2 && sampleRate > 0.0)
        storeColumns (hostTimeSeconds, columns.reduce (db, numBins, fftSize, sampleRate));
}

void SpectralTimelineCache::storeColumns (double hostTimeSeconds, const SpectrumColumns::Levels& reduced)
{
    if (! (hostTimeSeconds >= 0.0) || ! std::isfinite (hostTimeSeconds) || hostTimeSeconds > 1.0e9)
        return;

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

    // A hop longer than a slot leaves slots between two spectra: while the song plays on, they
    // take the newer one, whose window covers them. A jump (a loop, a locate) fills nothing.
    const auto key = keyOf (hostTimeSeconds);
    const auto first = key > lastStoredKey && key - lastStoredKey <= maxFilledSlots ? lastStoredKey + 1 : key;
    lastStoredKey = key;

    for (auto slot = first; slot <= key; ++slot)
        storeSlot (slot, reduced);
}

void SpectralTimelineCache::storeSlot (juce::int64 key, const SpectrumColumns::Levels& reduced)
{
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
        destination[j] = SpectrumColumns::levelOf (row[j]);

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
