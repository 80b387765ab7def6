/*
 * Copies what the analyzer shows into one capture that later changes to the model do not touch.
 * The spectrum and bands come from the recalled moment when one is shown, otherwise from the live
 * display, and follow the display mode's visibility flags. Visible meters and strokes are added in
 * both cases. `holdsAnything` then tells whether any of the four layers was filled.
 */
#include "editor/SnapshotCapture.h"
#include "model/BandGrid.h"

namespace
{
    /** A recalled moment's capture: its levels on the analysis's bins, its bands as the loudest
        of them (no DR: a moment has none) and the meters' levels on it, at the moment's time.
        The histories keep spectra before the tilt, so the capture holds none. */
    void takeRecalled (SnapshotCaptureData& data, const RecalledMoment& moment, const SpectrumDisplayMode& mode)
    {
        // Replaces the host time and tilt that `take` has already set; `take` must also have
        // filled in the FFT size and sample rate, which the bins below are built from.
        data.timeline = moment.getHostTime();
        data.tiltDbPerOctave = 0.0f;

        // An FFT size of 4096 gives 2049 bins, from 0 Hz up to half the sample rate.
        const auto numBins = data.fftSize / 2 + 1;
        std::vector<float> bins ((size_t) juce::jmax (0, numBins));
        const SpectrumAnalysisStage::BinMapping mapping { data.fftSize, data.sampleRate };

        // Bin 0 takes the level at bin 1's frequency, so the moment is not asked for a level at 0
        // Hz.
        for (int k = 0; k < numBins; ++k)
            bins[(size_t) k] = moment.levelAt (mapping.freqOf (juce::jmax (1, k)));

        if (mode.bandsVisible && mode.bandCount > 0)
        {
            const auto n = mode.bandCount;
            data.bandMagnitudes.resize ((size_t) n);

            for (int b = 0; b < n; ++b)
                data.bandMagnitudes[(size_t) b] = SpectrumAnalysisStage::bandLevel (bins, mapping, (float) BandGrid::edge (b, n),
                                                                                   (float) BandGrid::edge (b + 1, n));

            // The foot equals the level, so the bands' range has no height.
            data.bandDrMin = data.bandMagnitudes;
            data.bandCount = n;
        }

        // The move comes last because the bands above are worked out from the bins, even when the
        // curve itself is hidden.
        if (mode.fftVisible && bins.size() > 1)
            data.fftMagnitudes = std::move (bins);
    }
}

SnapshotCaptureData SnapshotCapture::take (const QuillviewProcessor& processor, const SpectrumComponent& spectrum,
                                           const AnnotationLayer& annotationLayer)
{
    const auto& model = processor.annotations;
    const auto& mode = processor.displayMode;
    SnapshotCaptureData data;
    data.sampleRate = processor.mainAnalyzer.sampleRate.load();
    data.fftSize = processor.mainAnalyzer.fftSize.load();
    data.source = processor.analysisSource.load();
    // A negative time means that none is known; the CSV export leaves out its host time line for
    // it.
    data.timeline = annotationLayer.getHostTimeSeconds ? annotationLayer.getHostTimeSeconds() : -1.0;
    data.tiltDbPerOctave = AnalyzerOptions::tilts[(size_t) juce::jlimit (0, (int) AnalyzerOptions::tilts.size() - 1,
                                                                          processor.getTiltIndex())].dbPerOctave;

    const auto& recalled = spectrum.getRecalledMoment();

    if (recalled.isShown())
    {
        takeRecalled (data, recalled, mode);
    }
    else if (mode.fftVisible)
    {
        data.fftMagnitudes = spectrum.getSmoothedSpectrum();

        // Fewer than two levels make no curve, and clearing them lets `holdsAnything` count the
        // layer as empty.
        if (data.fftMagnitudes.size() <= 1)
            data.fftMagnitudes.clear();
    }

    if (mode.bandsVisible && ! recalled.isShown())
    {
        const auto n = mode.bandCount;
        const auto& top = spectrum.getBandEnvelopeMax();
        const auto& bottom = spectrum.getBandEnvelopeMin();

        // Both envelopes must have one value per band of the current mode. With 31 bands chosen
        // and envelopes still of another length, the capture gets no bands rather than mismatched
        // ones.
        if (n > 0 && top.size() == (size_t) n && bottom.size() == (size_t) n)
        {
            data.bandMagnitudes = top;
            data.bandDrMin = bottom;
            data.bandCount = n;
        }
    }

    for (const auto* meter : model.measurements)
    {
        if (! meter->visible)
            continue;

        CapturedMeter captured;
        captured.freq = meter->freq;
        captured.note = meter->note;
        captured.colour = meter->colour;
        captured.visible = true;
        spectrum.readMeter (meter->freq, captured.level, captured.drMin, captured.drMax);
        data.capturedMeters.push_back (captured);
    }

    for (const auto* stroke : model.strokes)
    {
        if (! stroke->visible)
            continue;

        // The model's stroke stays as it is. Rails it may already carry are cleared from the copy
        // first, so that none of them linger beside what `freezePolygonRailsInto` writes.
        auto copy = *stroke;
        copy.pointScale = AnalyzerOptions::asDrawnPointScaleIndex;
        copy.sourcePoints = stroke->points;
        copy.sourceCaps = stroke->caps;
        copy.frozenDrUpper.clear();
        copy.frozenDrLower.clear();
        copy.frozenLevelEdge.clear();
        annotationLayer.freezePolygonRailsInto (copy);
        data.capturedStrokes.push_back (std::move (copy));
    }

    return data;
}

bool SnapshotCapture::holdsAnything (const SnapshotCaptureData& data)
{
    // Host time, tilt and analysis settings do not count: a capture with those alone is empty,
    // while a single meter is enough.
    return ! (data.fftMagnitudes.empty() && data.bandMagnitudes.empty() && data.capturedMeters.empty() && data.capturedStrokes.empty());
}
