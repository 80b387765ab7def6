/*
 * Compares the band levels of a signal with those of up to two layers behind it and keeps the
 * bands where they collide. Each update computes fresh lists into `found`, then copies one to
 * `shown` only if it differs visibly. Lookups read `shown`, so they stay steady between such
 * changes.
 */
#include "display/BandCollisions.h"
#include "model/BandGrid.h"

void BandCollisions::find (const std::vector<float>& signal, const std::vector<float>& other, std::vector<Collision>& out)
{
    out.clear();

    // An empty list has no maximum to dereference, so it leaves here with `out` already cleared.
    if (signal.size() != other.size() || signal.empty())
        return;

    const auto loudest = [] (const std::vector<float>& levels) { return *std::max_element (levels.begin(), levels.end()); };
    // A loudest band of -12 dB puts the threshold at -36; one of -70 would give -94, so it is
    // raised to -80.
    const auto signalLoud = juce::jmax (quietestDb, loudest (signal) - loudWithinDb);
    const auto otherLoud = juce::jmax (quietestDb, loudest (other) - loudWithinDb);

    for (size_t b = 0; b < signal.size(); ++b)
    {
        const auto a = signal[b], o = other[b];

        if (a >= signalLoud && o >= otherLoud && a > quietestDb && o > quietestDb && std::abs (a - o) <= closeWithinDb)
            out.push_back ({ (int) b, a - o });
    }
}

bool BandCollisions::update (const SpectrumAnalysisStage& stage, float tiltDbPerOctave, int numBands,
                             const std::array<const SecondSignalLayer*, numSignals>& behind)
{
    const auto& bands = stage.getBandLevels();
    const auto haveBands = numBands > 0 && bands.size() == (size_t) numBands;

    if (haveBands)
    {
        // The tilt is the display's, not the sound's: taken off again at each band's centre.
        signalBands.resize ((size_t) numBands);

        // At 4.5 dB per octave, a band centred on 4 kHz is two octaves above 1 kHz and loses 9 dB.
        for (int b = 0; b < numBands; ++b)
            signalBands[(size_t) b] = bands[(size_t) b] - tiltDbPerOctave * (float) std::log2 (BandGrid::centre (b, numBands) / 1000.0);
    }

    auto changed = false;

    for (size_t i = 0; i < numSignals; ++i)
    {
        // Clearing first means a null or hidden layer, or a band count that doesn't match, removes
        // the marks shown earlier.
        found[i].clear();
        const auto* layer = behind[i];

        if (haveBands && layer != nullptr && layer->isShown())
        {
            otherBands.resize ((size_t) numBands);

            for (int b = 0; b < numBands; ++b)
                otherBands[(size_t) b] = SpectrumAnalysisStage::bandLevel (layer->getSpectrum(), layer->getBinMapping(),
                                                                           (float) BandGrid::edge (b, numBands), (float) BandGrid::edge (b + 1, numBands));

            find (signalBands, otherBands, found[i]);
        }

        // The read-out's tenths of a dB are all that is shown of a difference.
        const auto same = found[i].size() == shown[i].size()
                       && std::equal (found[i].begin(), found[i].end(), shown[i].begin(), [] (const auto& x, const auto& y)
                                      { return x.band == y.band && std::abs (x.difference - y.difference) < 0.05f; });

        // The comparison is with what is shown, not the last find, so slow drift adds up: from
        // 1.00, 1.04 is ignored but 1.08 is taken.
        if (! same)
        {
            shown[i] = found[i];
            changed = true;
        }
    }

    if (changed)
        ++revision;

    return changed;
}

std::optional<BandCollisions::Collision> BandCollisions::at (size_t signal, int band) const
{
    if (signal >= numSignals)
        return std::nullopt;

    for (const auto& c : shown[signal])
        if (c.band == band)
            return c;

    return std::nullopt;
}
