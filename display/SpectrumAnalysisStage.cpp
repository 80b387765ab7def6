#include "display/SpectrumAnalysisStage.h"
#include "model/BandGrid.h"
#include "plugin/FastDecibels.h"
#include "render/VectorCode.h"

namespace
{
    constexpr float attack = 0.3f, release = 0.05f, peakRelease = 0.08f;
    constexpr float rest = SpectrumAnalysisStage::restingDistanceDb;

    /** True when the vector was resized (and so filled with the floor). */
    bool refill (std::vector<float>& v, size_t size)
    {
        // An equal size keeps the old contents, so a caller that needs a clean vector must fill it
        // itself.
        if (v.size() == size)
            return false;

        v.assign (size, SpectrumAnalysisStage::dbFloor);
        return true;
    }

    /** `value` moved a step towards `target`, or onto it once the step would leave it closer
        than the resting distance, or would be lost to rounding (a slow decay stalls a few
        thousandths of a dB short of its target otherwise). */
    inline float approach (float value, float target, float step) noexcept
    {
        const auto next = value + step * (target - value);
        return std::abs (target - next) < rest || juce::exactlyEqual (next, value) ? target : next;
    }

    /** Level/DR envelopes: each follows a value at once outwards and decays towards it by `a`
        per tick. Below `shownFloor` (the lowest level the view shows) every level is drawn
        alike, so an envelope there heading for a value there is put on it: a DR window's slow
        decay to the floor would otherwise creep on unseen for half a minute, moving the dance
        of the strokes by fractions of a pixel. Returns non-zero when any moved. */
    QUILLVIEW_VECTOR_CLONES
    int followEnvelopes (const float* values, float* lo, float* hi, size_t n, float a, float shownFloor)
    {
        int moved = 0;

        for (size_t i = 0; i < n; ++i)
        {
            const auto c = values[i];
            const auto oldHi = hi[i], oldLo = lo[i];
            const auto unseen = c <= shownFloor;
            auto h = c > oldHi || (unseen && oldHi <= shownFloor) ? c : approach (oldHi, c, a);
            auto l = c < oldLo || (unseen && oldLo <= shownFloor) ? c : approach (oldLo, c, a);
            const auto crossed = l > h;
            h = crossed ? c : h;
            l = crossed ? c : l;
            moved |= (int) ! juce::exactlyEqual (h, oldHi) | (int) ! juce::exactlyEqual (l, oldLo);
            hi[i] = h;
            lo[i] = l;
        }

        return moved;
    }

    /** The per-bin stage's input: the channels combined by power (when `right` is given) and
        the tilt added (when `tilts` is given). */
    QUILLVIEW_VECTOR_CLONES
    void combineBins (const float* in, const float* right, const float* tilts, float* out, size_t n)
    {
        const auto combined = [=] (size_t i)
        {
            return FastDecibels::fromPower (0.5f * (FastDecibels::toPower (in[i]) + FastDecibels::toPower (right[i])));
        };

        if (right != nullptr && tilts != nullptr)   for (size_t i = 0; i < n; ++i) out[i] = combined (i) + tilts[i];
        else if (right != nullptr)                  for (size_t i = 0; i < n; ++i) out[i] = combined (i);
        else if (tilts != nullptr)                  for (size_t i = 0; i < n; ++i) out[i] = in[i] + tilts[i];
    }

    /** One tick of the per-bin stage: attack/release smoothing and peak hold. Returns non-zero
        when any value moved. */
    QUILLVIEW_VECTOR_CLONES
    int smoothBins (const float* in, float* smooth, float* peak, size_t n)
    {
        int moved = 0;

        for (size_t i = 0; i < n; ++i)
        {
            const auto v = in[i];
            const auto s = smooth[i];
            const auto nextS = approach (s, v, v > s ? attack : release);

            const auto p = peak[i];
            const auto nextP = v > p ? v : approach (p, v, peakRelease);

            moved |= (int) ! juce::exactlyEqual (nextS, s) | (int) ! juce::exactlyEqual (nextP, p);
            smooth[i] = nextS;
            peak[i] = nextP;
        }

        return moved;
    }
}

//==============================================================================
void SpectrumAnalysisStage::startFrom (const SpectrumAnalyzer::Spectrum& spectrum)
{
    mapping = { spectrum.fftSize, spectrum.sampleRate };
    // A negative bin count becomes an empty trace; cast directly to size_t it would ask for an
    // enormous one.
    smoothedSpectrum.assign ((size_t) juce::jmax (0, spectrum.numBins), dbFloor);
    peakSpectrum.assign ((size_t) juce::jmax (0, spectrum.numBins), dbFloor);
    // The revision is part of the remembered resting inputs, so raising it makes the next
    // `advance` do its work even for the same frames.
    ++revision;
}

// Only the two traces drop here. Band levels and envelopes keep their values until a later tick
// works them out from the lowered traces.
void SpectrumAnalysisStage::resetTraces()
{
    std::fill (smoothedSpectrum.begin(), smoothedSpectrum.end(), dbFloor);
    std::fill (peakSpectrum.begin(), peakSpectrum.end(), dbFloor);
    ++revision;
}

bool SpectrumAnalysisStage::advance (const SpectrumAnalyzer::Spectrum& live, const SpectrumAnalyzer::Spectrum* right,
                                     float tiltDbPerOctave, int numBands)
{
    const auto stereo = right != nullptr && right->numBins == live.numBins;

    // Spectra made elsewhere (frame 0) carry no identity: they are always worked through.
    const Inputs inputs { live.frame, stereo ? right->frame : 0, stereo, tiltDbPerOctave, envelopeDecayPerTick, lowestShownDb, numBands, revision };
    const auto known = live.frame != 0 && (! stereo || right->frame != 0);

    if (known && restingOn == inputs)
        return false;

    const auto bins = (size_t) juce::jmax (0, live.numBins);
    const BinMapping liveMapping { live.fftSize, live.sampleRate };
    auto moved = liveMapping.fftSize != mapping.fftSize || ! juce::exactlyEqual (liveMapping.sampleRate, mapping.sampleRate);
    mapping = liveMapping;
    moved = refill (smoothedSpectrum, bins) || moved;
    moved = refill (peakSpectrum, bins) || moved;

    const auto tilted = ! juce::exactlyEqual (tiltDbPerOctave, 0.0f);

    if (tilted)
        ensureTiltTable (tiltDbPerOctave);

    // A spectrum arrives once a hop, and ticks in between smooth towards the same one: its
    // channels are combined and tilted once.
    const auto* input = live.db;

    if (stereo || tilted)
    {
        const CombinedInputs wanted { live.frame, stereo ? right->frame : 0, stereo, tilted ? tiltRevision : 0, bins };

        if (! known || ! (combinedFor == wanted) || combinedInput.size() != bins)
        {
            combinedInput.resize (bins);
            combineBins (live.db, stereo ? right->db : nullptr, tilted ? tiltTable.data() : nullptr, combinedInput.data(), bins);
            combinedFor = known ? wanted : CombinedInputs {};
        }

        input = combinedInput.data();
    }

    moved = smoothBins (input, smoothedSpectrum.data(), peakSpectrum.data(), bins) != 0 || moved;

    if (numBands > 0)
    {
        const auto bandsBefore = bandLevels.size();
        aggregateBands (numBands);
        moved = moved || bandLevels.size() != bandsBefore;

        // The band grid may have changed size since the envelopes were made (here, or through a
        // direct call of aggregateBandMagnitudes): both start over whenever either differs.
        if (bandEnvelopeMin.size() != bandLevels.size() || bandEnvelopeMax.size() != bandLevels.size())
        {
            bandEnvelopeMin.assign (bandLevels.size(), dbFloor);
            bandEnvelopeMax.assign (bandLevels.size(), dbFloor);
            moved = true;
        }

        moved = followEnvelopes (bandLevels.data(), bandEnvelopeMin.data(), bandEnvelopeMax.data(),
                                 bandLevels.size(), envelopeDecayPerTick, lowestShownDb) != 0 || moved;
    }

    if (spectrumEnvelopeMin.size() != smoothedSpectrum.size() || spectrumEnvelopeMax.size() != smoothedSpectrum.size())
    {
        spectrumEnvelopeMin.assign (smoothedSpectrum.size(), dbFloor);
        spectrumEnvelopeMax.assign (smoothedSpectrum.size(), dbFloor);
        moved = true;
    }

    moved = followEnvelopes (smoothedSpectrum.data(), spectrumEnvelopeMin.data(), spectrumEnvelopeMax.data(),
                             smoothedSpectrum.size(), envelopeDecayPerTick, lowestShownDb) != 0 || moved;

    if (moved)
        ++revision;

    restingOn = moved || ! known ? std::nullopt : std::optional<Inputs> (inputs);
    return moved;
}

void SpectrumAnalysisStage::aggregateBandMagnitudes (int numBands)
{
    aggregateBands (numBands);
    ++revision;
}

void SpectrumAnalysisStage::aggregateBands (int numBands)
{
    if (numBands <= 0 || smoothedSpectrum.size() < 2)
        return;

    refill (bandLevels, (size_t) numBands);
    std::fill (bandLevels.begin(), bandLevels.end(), dbFloor);
    ensureBinBands (numBands);

    for (size_t b = 0; b < (size_t) numBands; ++b)
        if (const auto [first, end] = bandBins[b]; end > first)
            bandLevels[b] = maximumOf (smoothedSpectrum.data() + first, (size_t) (end - first), dbFloor);

    // Narrow low bands may hold no bin at all: they read the spectrum between its bins.
    for (int b = 0; b < numBands; ++b)
        if (bandLevels[(size_t) b] <= dbFloor)
            bandLevels[(size_t) b] = bandLevel (smoothedSpectrum, mapping, (float) BandGrid::edge (b, numBands), (float) BandGrid::edge (b + 1, numBands));
}

//==============================================================================
void SpectrumAnalysisStage::ensureTiltTable (float dbPerOctave)
{
    const auto bins = (int) smoothedSpectrum.size();

    if (tiltKey.bins == bins && tiltKey.fftSize == mapping.fftSize && juce::exactlyEqual (tiltKey.rate, mapping.rate())
        && juce::exactlyEqual (tiltKey.dbPerOctave, dbPerOctave))
        return;

    tiltKey = { bins, mapping.fftSize, mapping.rate(), dbPerOctave };
    tiltTable.resize ((size_t) bins);
    ++tiltRevision;

    // 0 dB at 1 kHz; bins at or below 1 Hz are left as they are.
    for (int i = 0; i < bins; ++i)
    {
        const auto f = mapping.freqOf (i);
        tiltTable[(size_t) i] = f > 1.0 ? (float) (dbPerOctave * std::log2 (f / 1000.0)) : 0.0f;
    }
}

void SpectrumAnalysisStage::ensureBinBands (int numBands)
{
    const auto bins = (int) smoothedSpectrum.size();

    if (binBandsKey.bins == bins && binBandsKey.fftSize == mapping.fftSize && juce::exactlyEqual (binBandsKey.rate, mapping.rate())
        && binBandsKey.bands == numBands)
        return;

    binBandsKey = { bins, mapping.fftSize, numBands, mapping.rate() };

    // Bins rise in frequency, so each band's bins are one run: [first, end).
    bandBins.assign ((size_t) numBands, { 0, 0 });

    for (int i = 0; i < bins; ++i)
    {
        const auto f = mapping.freqOf (i);

        if (f < lowestBandHz || f > highestBandHz)
            continue;

        const auto band = (size_t) BandGrid::bandOf (f, numBands);

        if (bandBins[band].second == 0)
            bandBins[band].first = i;

        bandBins[band].second = i + 1;
    }
}

//==============================================================================
QUILLVIEW_VECTOR_CLONES
float SpectrumAnalysisStage::maximumOf (const float* values, size_t n, float start)
{
    return n == 0 ? start : juce::jmax (start, juce::FloatVectorOperations::findMaximum (values, (int) n));
}

float SpectrumAnalysisStage::bandLevel (const std::vector<float>& spectrum, const BinMapping& binMapping, float fLo, float fHi)
{
    if (spectrum.empty())
        return dbFloor;

    const auto last = (int) spectrum.size() - 1;
    const auto firstBin = juce::jmax ((int) std::ceil (binMapping.binOf (fLo)), 0);
    const auto lastBin = juce::jmin ((int) std::floor (binMapping.binOf (fHi)), last);

    // Both ends are inclusive, so a bin exactly on a shared edge counts for both neighbours here,
    // whereas `ensureBinBands` gives it to one.
    if (firstBin <= lastBin)
        return maximumOf (spectrum.data() + firstBin, (size_t) (lastBin - firstBin + 1), dbFloor);

    // For 20 to 21.43 Hz at fftSize 4096 and 44100 Hz, the edges lie at bins 1.86 and 1.99, so
    // firstBin is 2 and lastBin 1. The centre is at 1.92: 92 % of the way from bin 1 to bin 2.
    const auto centre = binMapping.binOf (std::sqrt ((double) fLo * (double) fHi));

    // These two returns leave centre strictly between 0 and last, which keeps k + 1 inside the
    // vector.
    if (centre <= 0.0 || last < 1)   return spectrum.front();
    if (centre >= last)              return spectrum.back();

    const auto k = (int) std::floor (centre);
    const auto t = (float) (centre - k);
    return spectrum[(size_t) k] + t * (spectrum[(size_t) k + 1] - spectrum[(size_t) k]);
}

float SpectrumAnalysisStage::readBinOrBand (float freq, int shownBands, const std::vector<float>& bands, const std::vector<float>& bins) const
{
    if (shownBands > 0 && bands.size() == (size_t) shownBands)
        return bands[(size_t) BandGrid::bandOf (freq, shownBands)];

    return levelBetweenBins (bins, mapping, freq);
}

float SpectrumAnalysisStage::levelBetweenBins (const std::vector<float>& bins, const BinMapping& binMapping, float freq)
{
    if (bins.size() < 2)
        return dbFloor;

    const auto position = binMapping.binOf (freq);
    // k stops at the last but one bin so that k + 1 exists. With 4 bins and position 5.2, k is 2
    // and t is limited to 1, which reads the last bin.
    const auto k = juce::jlimit (0, (int) bins.size() - 2, (int) std::floor (position));
    const auto t = (float) juce::jlimit (0.0, 1.0, position - k);
    return bins[(size_t) k] + t * (bins[(size_t) k + 1] - bins[(size_t) k]);
}

float SpectrumAnalysisStage::levelAt (float freq, int shownBands) const      { return readBinOrBand (freq, shownBands, bandLevels, smoothedSpectrum); }
float SpectrumAnalysisStage::recentMaxAt (float freq, int shownBands) const  { return readBinOrBand (freq, shownBands, bandEnvelopeMax, spectrumEnvelopeMax); }
float SpectrumAnalysisStage::recentMinAt (float freq, int shownBands) const  { return readBinOrBand (freq, shownBands, bandEnvelopeMin, spectrumEnvelopeMin); }

bool SpectrumAnalysisStage::bandDanceData (float freq, int numBands, float& level, float& activity, float& drMin, float& drMax) const
{
    const auto n = (size_t) juce::jmax (0, numBands);

    if (n == 0 || bandLevels.size() != n || bandEnvelopeMin.size() != n
        || bandEnvelopeMax.size() != n || ! (freq >= 20.0f && freq <= 20000.0f))
        return false;

    const auto band = (size_t) BandGrid::bandOf (freq, numBands);
    level = bandLevels[band];
    drMin = bandEnvelopeMin[band];
    drMax = bandEnvelopeMax[band];
    activity = juce::jmin (juce::jmax (drMax - drMin, 0.0f) / 12.0f, 1.0f);
    return true;
}
