#include "editor/SnapshotCapture.h"

SnapshotCaptureData SnapshotCapture::take (const QuillviewProcessor& processor, const SpectrumComponent& spectrum,
                                           const AnnotationLayer& annotationLayer)
{
    const auto& model = processor.annotations;
    const auto& mode = processor.displayMode;
    SnapshotCaptureData data;
    data.sampleRate = processor.mainAnalyzer.sampleRate.load();
    data.fftSize = processor.mainAnalyzer.fftSize.load();
    data.source = processor.analysisSource.load();
    data.timeline = annotationLayer.getHostTimeSeconds ? annotationLayer.getHostTimeSeconds() : -1.0;
    data.tiltDbPerOctave = AnalyzerOptions::tilts[(size_t) juce::jlimit (0, (int) AnalyzerOptions::tilts.size() - 1,
                                                                          processor.getTiltIndex())].dbPerOctave;

    if (mode.fftVisible)
    {
        data.fftMagnitudes = spectrum.getSmoothedSpectrum();

        if (data.fftMagnitudes.size() <= 1)
            data.fftMagnitudes.clear();
    }

    if (mode.bandsVisible)
    {
        const auto n = mode.bandCount;
        const auto& top = spectrum.getBandEnvelopeMax();
        const auto& bottom = spectrum.getBandEnvelopeMin();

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
    return ! (data.fftMagnitudes.empty() && data.bandMagnitudes.empty() && data.capturedMeters.empty() && data.capturedStrokes.empty());
}
