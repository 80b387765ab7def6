/*
 * Moves a trace one step per tick towards the given spectrum, or towards the floor without one,
 * and counts the ticks that changed it. The rest flag and last frame number carry over between
 * calls, which lets advance return early when a tick could change nothing.
 */
#include "display/SecondSignalLayer.h"

bool SecondSignalLayer::advance (const SpectrumAnalyzer::Spectrum* live)
{
    const auto present = live != nullptr && live->db != nullptr && live->numBins > 1;

    if (present && (live->numBins != (int) smoothed.size() || live->fftSize != mapping.fftSize
                    || ! juce::exactlyEqual (live->sampleRate, mapping.sampleRate)))
    {
        // A new order or rate: the bins are other frequencies, so it starts again from the floor.
        smoothed.assign ((size_t) live->numBins, dbFloor);
        mapping = { live->fftSize, live->sampleRate };
        loudest = dbFloor;
        atRest = false;
        lastFrame = 0;
    }

    // At rest on the same spectrum (or on the floor with none), a tick changes nothing.
    if (atRest && (present ? (live->frame != 0 && live->frame == lastFrame) : loudest <= dbFloor))
        return false;

    // No signal has arrived yet, so there are no bins to lower.
    if (! present && smoothed.empty())
        return false;

    const auto target = [&] (size_t i) { return present ? juce::jmax (dbFloor, live->db[i]) : dbFloor; };
    auto changed = false, settled = true;
    auto newLoudest = dbFloor;

    for (size_t i = 0; i < smoothed.size(); ++i)
    {
        const auto to = target (i), from = smoothed[i];
        // From -60 dB towards -40 the first step reaches -54; from -40 towards -60 it reaches only
        // -41.
        auto next = from + (to - from) * (to > from ? riseFactor : fallFactor);

        // Steps in proportion to the distance would only creep closer; landing on the target lets
        // the layer settle.
        if (std::abs (to - next) <= SpectrumAnalysisStage::restingDistanceDb)
            next = to;
        else
            settled = false;

        changed = changed || ! juce::exactlyEqual (next, from);
        smoothed[i] = next;
        newLoudest = juce::jmax (newLoudest, next);
    }

    loudest = newLoudest;
    atRest = settled;
    lastFrame = present ? live->frame : 0;

    if (changed)
        ++revision;

    return changed;
}

void SecondSignalLayer::reset()
{
    std::fill (smoothed.begin(), smoothed.end(), dbFloor);
    ++revision;
    loudest = dbFloor;
    // A signal that is still present rises again, as its frame number cannot match the cleared
    // one.
    atRest = true;
    lastFrame = 0;
}
