/*
 * Decides on each tick whether a stored moment stands in for the live spectrum, and answers
 * questions about that moment. Once setSource has supplied the cache and the transport's atomics,
 * advance compares the host time with the one noted at the stop and fills the levels from the
 * cache when the position has moved. pin and returnToLive change the same state for the user and
 * note the current position again, so that advance reacts only to later moves. levelAt and
 * describe read what these leave behind.
 */
#include "display/RecalledMoment.h"

void RecalledMoment::setSource (const SpectralTimelineCache& c, Position p) noexcept
{
    cache = &c;
    position = p;
}

bool RecalledMoment::advance()
{
    if (cache == nullptr || position.hostTime == nullptr || position.playing == nullptr)
        return false;

    const auto wasShown = shown;
    const auto previousTime = shownTime;
    const auto wasPinned = pinned;
    const auto t = position.hostTime->load (std::memory_order_relaxed);

    if (position.playing->load (std::memory_order_relaxed))
    {
        // Cleared so that the next stop notes its own position.
        stopped = false;
        shown = pinned = false;
    }
    else
    {
        // Stopped where it was playing, the picture stays live; moved, it shows that moment.
        if (! stopped)
        {
            stopped = true;
            stoppedAt = t;
        }

        const auto moved = std::abs (t - stoppedAt) > 1.0e-6;

        if (moved)
        {
            pinned = false;
            // The levels already hold this slot, so the cache is not read again. Pinned levels are
            // excluded: they came from the caller.
            const auto sameSlot = wasShown && ! wasPinned && SpectralTimelineCache::keyOf (t) == SpectralTimelineCache::keyOf (shownTime);
            shown = sameSlot || cache->readSlot (t, levels.data());
            shownTime = shown ? t : -1.0;
        }
        else if (! pinned)
        {
            // Neither moved nor pinned, which includes a position put back where the transport
            // stopped: live again.
            shown = false;
        }
    }

    // A pinned row keeps no bar or beat, since the transport's position is not the row's.
    if (shown && ! pinned)
    {
        shownBar = position.bar != nullptr ? position.bar->load (std::memory_order_relaxed) : 0;
        shownBeat = position.beat != nullptr ? position.beat->load (std::memory_order_relaxed) : 0.0;
    }

    const auto changed = shown != wasShown || pinned != wasPinned
                      || (shown && ! pinned && SpectralTimelineCache::keyOf (shownTime) != SpectralTimelineCache::keyOf (previousTime));

    if (changed)
        ++revision;

    return changed;
}

void RecalledMoment::pin (const float* newLevels, double hostTime, double ageSeconds)
{
    std::copy (newLevels, newLevels + numColumns, levels.begin());
    shown = pinned = true;
    // NaN, infinite and negative times all become -1, which makes describe give the session age.
    shownTime = std::isfinite (hostTime) && hostTime >= 0.0 ? hostTime : -1.0;
    pinnedAge = ageSeconds;

    // Only a move of the transport from here recalls the song instead.
    if (position.hostTime != nullptr)
    {
        stoppedAt = position.hostTime->load (std::memory_order_relaxed);
        stopped = true;
    }

    ++revision;
}

void RecalledMoment::returnToLive()
{
    if (! shown)
        return;

    shown = pinned = false;
    shownTime = -1.0;

    if (position.hostTime != nullptr)
        stoppedAt = position.hostTime->load (std::memory_order_relaxed);

    ++revision;
}

float RecalledMoment::levelAt (double frequency) const noexcept
{
    constexpr auto n = numColumns;

    // Written as a negation so that NaN is turned away too.
    if (! (frequency > 0.0))
        return SpectrumColumns::dbFloor;

    // Column j's centre lies at position j + 0.5 on the axis.
    const auto axisPosition = n * std::log (frequency / 20.0) / std::log (1000.0) - 0.5;
    // About 632.5 Hz is the middle of the axis: 256 - 0.5 = 255.5, so halfway between columns 255
    // and 256. Beyond the outer centres the end column's level holds.
    const auto j = juce::jlimit (0, n - 2, (int) std::floor (axisPosition));
    const auto fraction = (float) juce::jlimit (0.0, 1.0, axisPosition - j);
    return levels[(size_t) j] + fraction * (levels[(size_t) j + 1] - levels[(size_t) j]);
}

juce::String RecalledMoment::describe() const
{
    if (! shown)
        return {};

    if (shownTime < 0.0)
        return "Session " + ageText (pinnedAge);

    auto text = "Song " + songTimeText (shownTime);

    if (! pinned && shownBar > 0)
        text << juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 bar ")) << shownBar
             << ", beat " << juce::jmax (1, (int) std::floor (shownBeat));

    return text;
}

juce::String RecalledMoment::songTimeText (double seconds)
{
    // The small addition keeps a time just under a tenth through rounding from dropping to the one
    // before. 3723.4 s gives 37234 tenths: 1 hour, 2 minutes, 3 seconds and 4 tenths, "1:02:03.4".
    const auto tenths = (juce::int64) std::floor (juce::jmax (0.0, seconds) * 10.0 + 1.0e-6);
    const auto hours = tenths / 36000, minutes = (tenths / 600) % 60, secs = (tenths / 10) % 60;
    const auto rest = juce::String (secs).paddedLeft ('0', 2) + "." + juce::String (tenths % 10);

    if (hours > 0)
        return juce::String (hours) + ":" + juce::String (minutes).paddedLeft ('0', 2) + ":" + rest;

    return juce::String (minutes) + ":" + rest;
}

juce::String RecalledMoment::ageText (double seconds)
{
    return juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92")) + songTimeText (seconds);
}
