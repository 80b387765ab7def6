#pragma once

#include "plugin/SpectrumColumns.h"

#include <atomic>
#include <vector>

/** The session's spectra on a clock of their own: the last ten minutes of what the analysis saw,
    ten rows a second of audio, whether or not the host has a transport or plays it. Each row is
    a spectrum reduced to 512 columns, tagged with the host's time where there was one (the
    Standalone app and a stopped transport have none).

    Rows follow the audio, not the clock on the wall: every tenth of a second of samples
    analysed gives one row, the spectrum analysed last (an order whose hop is longer than that
    repeats it). About 6 MB, allocated at the first row and never again.

    Written by the analysis thread, read by the message thread, each under a spin lock held for a
    copy of one row. Never on the audio thread.
*/
class SessionSpectrumRing
{
public:
    static constexpr int numColumns = SpectrumColumns::numColumns;
    static constexpr int rowsPerSecond = 10;
    static constexpr int numRows = 10 * 60 * rowsPerSecond;

    /** Analysis thread: `samples` more samples at `sampleRate` were analysed, and `columns` is the
        spectrum they gave; a row for every tenth of a second of them. `hostTime` is the host's
        time at the newest of them, or negative when there is none. */
    void append (const SpectrumColumns::Levels& columns, int samples, double sampleRate, double hostTime);

    /** The row `age` rows before the newest (0: the newest), and its host time (negative: none). */
    bool readRow (int age, float* destination, double& hostTime) const;
    /** The same by the row's number since the start (0: the first row ever written), while the
        ring still keeps it: a reader that counted the rows reads exactly those. */
    bool readRowNumber (juce::uint64 index, float* destination, double& hostTime) const;

    /** The rows kept, at most `numRows`. */
    int getNumRows() const;
    /** Every row written since the start: a reader sees by it that new rows came. */
    juce::uint64 getRowsWritten() const noexcept   { return rowsWritten.load (std::memory_order_acquire); }
    size_t getBytesHeld() const;

private:
    bool copyRow (juce::uint64 written, juce::uint64 index, float* destination, double& hostTime) const;

    mutable juce::SpinLock lock;
    std::vector<std::int16_t> levels;     // numRows x numColumns, once written into
    std::vector<double> hostTimes;
    std::atomic<juce::uint64> rowsWritten { 0 };
    double pendingSamples = 0.0;          // analysis thread: towards the next row
};
