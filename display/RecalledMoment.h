#pragma once

#include "plugin/SpectralTimelineCache.h"

#include <array>
#include <atomic>
#include <cstdint>

/** A moment of the song shown again: while the host's transport is stopped and its position is
    moved to a moment the song's history holds, that moment's spectrum stands in for the live
    one. The live display comes back when the transport plays, or when the position moves to a
    moment never recorded.

    Message thread (the view's tick); the host's time and play state are read from the atomics
    the audio thread stores.
*/
class RecalledMoment
{
public:
    void setSource (const SpectralTimelineCache& cache, const std::atomic<double>& hostTime, const std::atomic<bool>& playing) noexcept;

    /** One tick: true when what is shown changed (a moment recalled, left, or another one). */
    bool advance();

    bool isShown() const noexcept                        { return shown; }
    double getHostTime() const noexcept                  { return shownTime; }
    /** The moment's 512 columns, 20 Hz to 20 kHz on a log axis (see `SpectrumColumns`). */
    const std::array<float, SpectralTimelineCache::numColumns>& getLevels() const noexcept   { return levels; }
    /** The moment's level at a frequency, between the columns' centres. */
    float levelAt (double frequency) const noexcept;

    std::uint64_t getRevision() const noexcept           { return revision; }

private:
    const SpectralTimelineCache* cache = nullptr;
    const std::atomic<double>* hostTime = nullptr;
    const std::atomic<bool>* playing = nullptr;

    bool shown = false, stopped = false;
    double stoppedAt = -1.0, shownTime = -1.0;
    std::array<float, SpectralTimelineCache::numColumns> levels {};
    std::uint64_t revision = 0;
};
