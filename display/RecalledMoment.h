#pragma once

#include "plugin/SpectralTimelineCache.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>

/** A moment shown again in place of the live spectrum.

    From the host's transport: while it is stopped and its position is moved to a moment the
    song's history holds, that moment's spectrum stands in for the live one. From the history
    pane: a row picked there (`pin`) stays shown until the user returns to live.

    Either way the live display comes back when the transport plays or the user returns to live
    (`returnToLive`); a transport recall also ends when the position moves to a moment never
    recorded, and a new move of the position after a return recalls again.

    Message thread (the view's tick); the host's time and play state are read from the atomics
    the audio thread stores.
*/
class RecalledMoment
{
public:
    static constexpr int numColumns = SpectralTimelineCache::numColumns;

    /** Where the host's bar and beat at its current position are kept (the audio thread stores
        them from its play head: bar from 1, beat from 1 within the bar; 0 when not given). */
    struct Position
    {
        const std::atomic<double>* hostTime = nullptr;
        const std::atomic<bool>* playing = nullptr;
        const std::atomic<int>* bar = nullptr;
        const std::atomic<double>* beat = nullptr;
    };

    void setSource (const SpectralTimelineCache& cache, Position) noexcept;

    /** One tick: true when what is shown changed (a moment recalled, left, or another one). */
    bool advance();

    /** Shows these 512 columns until the user returns to live or the transport plays: a row of
        the session's history, taken `ageSeconds` before its newest, at `hostTime` (negative
        when the host had none). */
    void pin (const float* levels, double hostTime, double ageSeconds);
    /** The live display again; a transport that stays where it is keeps it live. */
    void returnToLive();

    bool isShown() const noexcept                        { return shown; }
    /** Shown because the user picked it in the history, not from the transport. */
    bool isPinned() const noexcept                       { return shown && pinned; }
    /** The moment's host time, or negative when it has none (a row of the session clock). */
    double getHostTime() const noexcept                  { return shownTime; }
    /** The moment's 512 columns, 20 Hz to 20 kHz on a log axis (see `SpectrumColumns`). */
    const std::array<float, numColumns>& getLevels() const noexcept   { return levels; }
    /** The moment's level at a frequency, between the columns' centres. */
    float levelAt (double frequency) const noexcept;

    /** What the read-out says of the moment: "Song 0:02.0 · bar 2, beat 1", or "Session −0:12.5"
        for a row with no host time. Empty while live. */
    juce::String describe() const;

    /** Song time as the read-outs write it: "0:02.0", "12:03.4", "1:02:03.4". */
    static juce::String songTimeText (double seconds);
    /** An age as the session clock writes it: "−0:12.5" (a tenth of a second). */
    static juce::String ageText (double seconds);

    std::uint64_t getRevision() const noexcept           { return revision; }

private:
    const SpectralTimelineCache* cache = nullptr;
    Position position;

    bool shown = false, stopped = false, pinned = false;
    double stoppedAt = -1.0, shownTime = -1.0, pinnedAge = 0.0;
    int shownBar = 0;
    double shownBeat = 0.0;
    std::array<float, numColumns> levels {};
    std::uint64_t revision = 0;
};
