/*
 * Turns analysed sample counts into evenly spaced rows in a circular store and copies rows back
 * out. append() is the one writer; readRow() and readRowNumber() both go through copyRow(), which
 * tells from the running row count whether a row is still held. A row's number modulo numRows is
 * its place in the store.
 */
#include "plugin/SessionSpectrumRing.h"

void SessionSpectrumRing::append (const SpectrumColumns::Levels& columns, int samples, double sampleRate, double hostTime)
{
    // Written this way round, the test also turns away a NaN rate.
    if (samples <= 0 || ! (sampleRate > 0.0))
        return;

    const auto samplesPerRow = sampleRate / rowsPerSecond;
    pendingSamples += samples;
    // At 48000 Hz a row takes 4800 samples: after three calls of 2048, 6144 are pending, one row
    // is due and 1344 carry over.
    auto due = (int) std::floor (pendingSamples / samplesPerRow);

    if (due <= 0)
        return;

    pendingSamples -= due * samplesPerRow;
    // Capped only after all due rows were subtracted, so a huge call leaves no backlog and writes
    // no slot twice.
    due = juce::jmin (due, numRows);

    // The first row allocates the whole ring, here on the analysis thread.
    if (levels.empty())
    {
        std::vector<std::int16_t> store ((size_t) numRows * numColumns);
        std::vector<double> times ((size_t) numRows, -1.0);
        const juce::SpinLock::ScopedLockType guard (lock);
        levels.swap (store);
        hostTimes.swap (times);
    }

    const juce::SpinLock::ScopedLockType guard (lock);
    auto written = rowsWritten.load (std::memory_order_relaxed);

    for (int i = 0; i < due; ++i, ++written)
    {
        // Rows due together share the spectrum; their host times step back a row each.
        const auto row = (size_t) (written % numRows);
        std::copy (columns.begin(), columns.end(), levels.begin() + (std::ptrdiff_t) (row * numColumns));
        hostTimes[row] = hostTime >= 0.0 ? juce::jmax (0.0, hostTime - (double) (due - 1 - i) / rowsPerSecond) : -1.0;
    }

    rowsWritten.store (written, std::memory_order_release);
}

bool SessionSpectrumRing::readRow (int age, float* destination, double& hostTime) const
{
    const juce::SpinLock::ScopedLockType guard (lock);
    const auto written = rowsWritten.load (std::memory_order_relaxed);

    // Tested before the subtraction below, which would wrap for an age beyond the first row.
    if (age < 0 || (juce::uint64) age >= written)
        return false;

    return copyRow (written, written - 1 - (juce::uint64) age, destination, hostTime);
}

bool SessionSpectrumRing::readRowNumber (juce::uint64 index, float* destination, double& hostTime) const
{
    const juce::SpinLock::ScopedLockType guard (lock);
    return copyRow (rowsWritten.load (std::memory_order_relaxed), index, destination, hostTime);
}

// The caller must hold the lock.
bool SessionSpectrumRing::copyRow (juce::uint64 written, juce::uint64 index, float* destination, double& hostTime) const
{
    // Kept: written already, and not yet overwritten.
    if (destination == nullptr || index >= written || written - index > (juce::uint64) numRows)
        return false;

    const auto row = (size_t) (index % numRows);
    const auto* levelsOfRow = levels.data() + row * numColumns;

    for (int j = 0; j < numColumns; ++j)
        destination[j] = SpectrumColumns::levelOf (levelsOfRow[j]);

    hostTime = hostTimes[row];
    return true;
}

int SessionSpectrumRing::getNumRows() const
{
    return (int) juce::jmin (getRowsWritten(), (juce::uint64) numRows);
}

size_t SessionSpectrumRing::getBytesHeld() const
{
    // The lock keeps append() from swapping the vectors in meanwhile.
    const juce::SpinLock::ScopedLockType guard (lock);
    return levels.capacity() * sizeof (std::int16_t) + hostTimes.capacity() * sizeof (double);
}
