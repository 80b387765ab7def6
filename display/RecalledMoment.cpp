#include "display/RecalledMoment.h"

void RecalledMoment::setSource (const SpectralTimelineCache& c, const std::atomic<double>& time, const std::atomic<bool>& play) noexcept
{
    cache = &c;
    hostTime = &time;
    playing = &play;
}

bool RecalledMoment::advance()
{
    if (cache == nullptr)
        return false;

    const auto wasShown = shown;
    const auto previousTime = shownTime;
    const auto t = hostTime->load (std::memory_order_relaxed);

    if (playing->load (std::memory_order_relaxed))
    {
        stopped = false;
        shown = false;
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
        shown = moved && (SpectralTimelineCache::keyOf (t) == SpectralTimelineCache::keyOf (shownTime) && wasShown
                              ? true
                              : cache->readSlot (t, levels.data()));
        shownTime = shown ? t : -1.0;
    }

    const auto changed = shown != wasShown || (shown && SpectralTimelineCache::keyOf (shownTime) != SpectralTimelineCache::keyOf (previousTime));

    if (changed)
        ++revision;

    return changed;
}

float RecalledMoment::levelAt (double frequency) const noexcept
{
    constexpr auto n = SpectralTimelineCache::numColumns;

    if (! (frequency > 0.0))
        return SpectrumColumns::dbFloor;

    // Column j's centre lies at position j + 0.5 on the axis.
    const auto position = n * std::log (frequency / 20.0) / std::log (1000.0) - 0.5;
    const auto j = juce::jlimit (0, n - 2, (int) std::floor (position));
    const auto fraction = (float) juce::jlimit (0.0, 1.0, position - j);
    return levels[(size_t) j] + fraction * (levels[(size_t) j + 1] - levels[(size_t) j]);
}
