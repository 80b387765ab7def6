#pragma once

#include <juce_core/juce_core.h>

#include "plugin/SpectrumColumns.h"

#include <array>
#include <limits>
#include <cstdint>
#include <utility>
#include <vector>

/** The song's spectra, kept by host time: each spectrum published while the host plays is
    reduced to 512 columns on a log axis from 20 Hz to 20 kHz and stored in the 200 ms slot of
    its host time, so that any moment of the song can be shown again.

    Column j covers 20 x 1000^(j/512) Hz to 20 x 1000^((j+1)/512) Hz and holds the loudest bin
    inside it. At most `maxSlots` slots are kept (30 minutes of song); beyond them the slot of
    the smallest time goes. Levels are kept in steps of 0.01 dB (16 bits), which no picture or
    read-out can tell from floats, so the whole store is about 9 MB, allocated at its first
    spectrum and never again.

    Written by the analysis thread, read by the message thread, each under a spin lock held for a
    copy of one slot (or, when a slot is new, a move of the index: at most 144 kB). Never on the
    audio thread.
*/
class SpectralTimelineCache
{
public:
    static constexpr int numColumns = SpectrumColumns::numColumns;
    static constexpr int maxSlots = 9000;
    static constexpr double slotsPerSecond = 5.0;
    static constexpr float dbFloor = -100.0f;

    /** The slot of a host time: floor (t x 5). */
    static juce::int64 keyOf (double hostTimeSeconds) noexcept;

    /** Analysis thread: `db` (numBins values, bin k at k x sampleRate / fftSize Hz) into the
        slot of `hostTimeSeconds`, replacing what it held. Nothing for a negative or unknown time. */
    void storeSnapshot (double hostTimeSeconds, const float* db, int numBins, int fftSize, double sampleRate);
    /** The same, from a spectrum already reduced to its columns. */
    void storeColumns (double hostTimeSeconds, const SpectrumColumns::Levels&);

    /** Any thread but the audio thread: the 512 levels of the slot of `hostTimeSeconds`, when
        that exact slot is kept. */
    bool readSlot (double hostTimeSeconds, float* destination) const;

    int getNumSlots() const;
    /** What the store holds in memory, in bytes. */
    size_t getBytesHeld() const;

    /** The bins of column j, [first, end), for a spectrum of that geometry (as stored). */
    static std::pair<int, int> columnBins (int column, int numBins, int fftSize, double sampleRate) noexcept
    {
        return SpectrumColumns::columnBins (column, numBins, fftSize, sampleRate);
    }

    /** The most slots a hop may leave between two spectra that the newer one fills (a second). */
    static constexpr int maxFilledSlots = 5;

private:
    void storeSlot (juce::int64 key, const SpectrumColumns::Levels&);

    mutable juce::SpinLock lock;
    std::vector<std::int16_t> levels;                      // maxSlots x numColumns, once stored into
    std::vector<std::pair<juce::int64, int>> index;         // by key: the slot's row in `levels`

    SpectrumColumns columns;   // analysis thread only
    juce::int64 lastStoredKey = std::numeric_limits<juce::int64>::min() / 2;   // analysis thread only
};
