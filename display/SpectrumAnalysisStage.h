#pragma once

#include "model/BandGrid.h"
#include "plugin/SpectrumAnalyzer.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

/** What the view's tick makes of the newest spectra, as plain data: a smoothed per-bin spectrum
    (stereo combined by power, tilted about 1 kHz), its peak hold, the levels of the fixed RTA
    band grid, and the Level/DR envelopes of bins and bands; and the readouts taken from them at
    a frequency. No GUI: one thread at a time (the message thread in the plug-in).

    A steady input comes to rest: every smoothed value and envelope that gets within
    `restingDistanceDb` of where it is heading is put there, so after a while nothing changes
    and `advance` says so (the view then repaints nothing). From then on, while the analyzer
    publishes nothing new and no setting changes, a tick does no work at all.
*/
class SpectrumAnalysisStage
{
public:
    static constexpr float dbFloor = SpectrumAnalyzer::dbFloor;
    /** A hundredth of a pixel on the tallest view: nothing anyone can see. */
    static constexpr float restingDistanceDb = 1.0e-3f;
    static constexpr double lowestBandHz = BandGrid::lowestHz, highestBandHz = BandGrid::highestHz;

    /** Where bins lie in frequency for one spectrum: bin k at k * sampleRate / fftSize Hz. */
    struct BinMapping
    {
        int fftSize = 32768;
        double sampleRate = 44100.0;

        double rate() const noexcept               { return sampleRate > 0.0 ? sampleRate : 44100.0; }
        double binOf (double freq) const noexcept  { return freq * fftSize / rate(); }
        double freqOf (double bin) const noexcept  { return bin * rate() / fftSize; }
    };

    /** Starts from the floor, at the size and mapping of `spectrum`. */
    void startFrom (const SpectrumAnalyzer::Spectrum& spectrum);

    /** One tick: `live` (and `right`, when the two are combined) smoothed into the traces, the
        bands (when numBands > 0) and every envelope followed. True when anything changed.
        After a tick that changed nothing, the same spectra (by their frame numbers) and settings
        again are not looked at: they could change nothing either. */
    bool advance (const SpectrumAnalyzer::Spectrum& live, const SpectrumAnalyzer::Spectrum* right,
                  float tiltDbPerOctave, int numBands);

    /** The levels of numBands bands from the smoothed spectrum. */
    void aggregateBandMagnitudes (int numBands);

    /** Drops the smoothed trace and the peak hold to the floor. */
    void resetTraces();

    void setEnvelopeDecayPerTick (float decay) noexcept   { envelopeDecayPerTick = decay; }
    /** The lowest level the view shows: below it, the envelopes come to rest at once. */
    void setLowestShownDb (float db) noexcept             { lowestShownDb = db; }

    /** Counts the changes of what is drawn from here: equal revisions, equal pictures. */
    std::uint64_t getRevision() const noexcept            { return revision; }
    float getEnvelopeDecayPerTick() const noexcept        { return envelopeDecayPerTick; }

    //==============================================================================
    /** The level of the band fLo..fHi on a spectrum: the loudest bin inside it, or the value
        interpolated at its geometric centre when no bin falls inside. */
    static float bandLevel (const std::vector<float>& spectrum, const BinMapping& mapping, float fLo, float fHi);
    /** A spectrum read between its bins at freq (held at its ends); the floor when it has fewer
        than two bins. */
    static float levelBetweenBins (const std::vector<float>& spectrum, const BinMapping& mapping, float freq);
    static float maximumOf (const float* values, size_t n, float start);

    /** Readouts at a frequency: from the bands when `shownBands` (the bands drawn, 0 when they
        are hidden) matches the grid, otherwise interpolated between bins. */
    float levelAt (float freq, int shownBands) const;
    float recentMaxAt (float freq, int shownBands) const;
    float recentMinAt (float freq, int shownBands) const;

    /** The band under freq (20 Hz..20 kHz): its level, DR envelope and how lively it is (DR over
        12 dB, at most 1). False when there is no band grid of numBands. */
    bool bandDanceData (float freq, int numBands, float& level, float& activity, float& drMin, float& drMax) const;

    //==============================================================================
    const std::vector<float>& getSmoothedSpectrum() const noexcept    { return smoothedSpectrum; }
    const std::vector<float>& getPeakSpectrum() const noexcept        { return peakSpectrum; }
    const std::vector<float>& getSpectrumEnvelopeMin() const noexcept { return spectrumEnvelopeMin; }
    const std::vector<float>& getSpectrumEnvelopeMax() const noexcept { return spectrumEnvelopeMax; }
    const std::vector<float>& getBandLevels() const noexcept          { return bandLevels; }
    const std::vector<float>& getBandEnvelopeMin() const noexcept     { return bandEnvelopeMin; }
    const std::vector<float>& getBandEnvelopeMax() const noexcept     { return bandEnvelopeMax; }
    const BinMapping& getBinMapping() const noexcept                  { return mapping; }

private:
    friend class SpectrumComponentProbe;   // tests set the analysis state directly

    float readBinOrBand (float freq, int shownBands, const std::vector<float>& bands, const std::vector<float>& bins) const;
    void aggregateBands (int numBands);
    void ensureTiltTable (float dbPerOctave);
    void ensureBinBands (int numBands);

    std::vector<float> smoothedSpectrum, peakSpectrum;
    std::vector<float> spectrumEnvelopeMin, spectrumEnvelopeMax;
    std::vector<float> bandLevels, bandEnvelopeMin, bandEnvelopeMax;
    float envelopeDecayPerTick = 0.011f;
    float lowestShownDb = std::numeric_limits<float>::lowest();
    BinMapping mapping;
    std::uint64_t revision = 0;

    // What a tick that changed nothing was given. A tick is a function of the state and these,
    // so with the state unchanged (the revision) the same inputs again leave everything as it is.
    struct Inputs
    {
        std::uint64_t liveFrame = 0, rightFrame = 0;
        bool combined = false;
        float tilt = 0.0f, decayPerTick = 0.0f, lowestShown = 0.0f;
        int bands = 0;
        std::uint64_t revision = 0;

        bool operator== (const Inputs&) const = default;
    };

    std::optional<Inputs> restingOn;

    // Per-bin tables, rebuilt only when the spectrum's geometry (or the tilt) changes.
    std::vector<float> tiltTable;
    std::uint64_t tiltRevision = 0;

    // The smoothing's input, channels combined and tilt added, for the spectra it was made from
    // (frame 0: none).
    struct CombinedInputs
    {
        std::uint64_t liveFrame = 0, rightFrame = 0;
        bool stereo = false;
        std::uint64_t tilt = 0;
        size_t bins = 0;

        bool operator== (const CombinedInputs&) const = default;
    };

    std::vector<float> combinedInput;
    CombinedInputs combinedFor;
    struct { int bins = 0, fftSize = 0; double rate = 0.0; float dbPerOctave = 0.0f; } tiltKey;
    std::vector<std::pair<int, int>> bandBins;
    struct { int bins = 0, fftSize = 0, bands = 0; double rate = 0.0; } binBandsKey;
};
