// Frames of the annotation layers where something moves, at the largest window size, against
// filling the same image with a vertical gradient in the same run:
//  - one tick of the stroke dance with three strokes of 40 points (smoothing, then a repaint of
//    the layer: polygons, lines, the crosshair read-out);
//  - one frame of a bubble drag: the meter moves a band, the bubbles are rebuilt and painted;
//  - one frame of a crowded layer: 20 dancing strokes of 200 points and 5 snapshots that each
//    hold those strokes frozen (rails and polygons), every one drawn across the display: the
//    live strokes alone (/0), with the snapshots (/1), and with the snapshots drawn afresh
//    because the document changed (/2).

#include "annotation/AnnotationLayer.h"
#include "annotation/MeasurementBubbleLayer.h"

#include "bench/GradientBaseline.h"

#include <benchmark/benchmark.h>

namespace
{
    void annotationGradientBaseline (benchmark::State& state)
    {
        for (auto _ : state)
            paintGradientBaseline (1800, 1068);
    }

    /** One frame of a layer, painted over a cleared picture as a window would paint it. */
    void paintFrame (juce::Component& layer, juce::Image& target)
    {
        target.clear (target.getBounds());
        juce::Graphics g (target);
        layer.paintEntireComponent (g, true);
    }

    /** Bands that rise and fall along the spectrum as the phase moves on. */
    std::function<bool (float, float&, float&, float&, float&)> wavingBands (const float& phase)
    {
        return [&phase] (float f, float& level, float& activity, float& lo, float& hi)
        {
            level = -50.0f + 10.0f * std::sin (phase + f * 0.001f);
            activity = 0.8f;
            lo = level - 12.0f;
            hi = level + 3.0f;
            return true;
        };
    }

    void strokeDanceFrame (benchmark::State& state)
    {
        AnnotationModel model;
        ViewportRange range;
        AnnotationLayer layer (model, range);
        layer.setSize (1700, 1034);

        for (int s = 0; s < 3; ++s)
        {
            std::vector<StrokePoint> points;

            for (int i = 0; i < 40; ++i)
                points.emplace_back (30.0f * std::pow (600.0f, (float) i / 39.0f), -60.0f + 10.0f * (float) s + 6.0f * std::sin ((float) i));

            model.addStroke (points)->caps.assign (40, -70.0f);
        }

        float phase = 0.0f;
        layer.bandDanceDataAt = wavingBands (phase);

        juce::Image target (juce::Image::ARGB, 1700, 1034, true, juce::SoftwareImageType());

        for (auto _ : state)
        {
            phase += 0.1f;
            layer.updateStrokePolySmoothing();
            paintFrame (layer, target);
        }
    }

    void crowdedLayerFrame (benchmark::State& state)
    {
        AnnotationModel model;
        ViewportRange range;
        AnnotationLayer layer (model, range);
        layer.setSize (1700, 1034);
        juce::Random random (7);

        for (int s = 0; s < 20; ++s)
        {
            std::vector<StrokePoint> points;

            for (int i = 0; i < 200; ++i)
                points.emplace_back (25.0f * std::pow (760.0f, (float) i / 199.0f),
                                     -80.0f + 3.0f * (float) s + 8.0f * std::sin ((float) i * 0.2f + (float) s));

            model.addStroke (points)->caps.assign (200, -70.0f);
        }

        float phase = 0.0f;
        layer.bandDanceDataAt = wavingBands (phase);

        for (int tick = 0; tick < 10; ++tick)
            layer.updateStrokePolySmoothing();

        for (int s = 0; s < 5; ++s)
        {
            SnapshotCaptureData data;

            for (const auto* stroke : model.strokes)
            {
                auto copy = *stroke;
                layer.freezePolygonRailsInto (copy);

                for (auto& [f, db] : copy.points)
                    db -= 2.0f * (float) s + random.nextFloat();

                data.capturedStrokes.push_back (std::move (copy));
            }

            model.addSnapshot (std::move (data))->opacity = s;
        }

        // 0: the live strokes alone; 1: with the snapshots, as they stand; 2: with the snapshots,
        // the document changed before every frame (their strokes drawn again each time).
        const auto variant = state.range (0);
        model.snapshotsVisible = variant != 0;

        juce::Image target (juce::Image::ARGB, 1700, 1034, true, juce::SoftwareImageType());
        {
            juce::Graphics first (target);
            layer.paintEntireComponent (first, true);
        }

        for (auto _ : state)
        {
            phase += 0.1f;

            if (variant == 2)
                model.annotationsUpdated();

            layer.updateStrokePolySmoothing();
            paintFrame (layer, target);
        }
    }

    void bubbleDragFrame (benchmark::State& state)
    {
        AnnotationModel model;
        ViewportRange range;
        SpectrumDisplayMode displayMode;
        displayMode.setBandCount (124);
        MeasurementBubbleLayer layer (model, range, displayMode);
        layer.setSize (1784, 42);

        for (const auto f : { 60.0f, 250.0f, 1000.0f, 4000.0f, 12000.0f })
            model.addMeasurement (f, {});

        juce::Image target (juce::Image::ARGB, 1784, 42, true, juce::SoftwareImageType());
        auto step = 0;

        for (auto _ : state)
        {
            model.measurements[2]->freq = layer.snapFrequency (1000.0f * std::pow (2.0f, (float) (step++ % 24) / 12.0f));
            model.annotationsUpdated();
            paintFrame (layer, target);
        }
    }
}

BENCHMARK (annotationGradientBaseline)->Unit (benchmark::kMillisecond);
BENCHMARK (strokeDanceFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (crowdedLayerFrame)->Arg (0)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (bubbleDragFrame)->Unit (benchmark::kMillisecond);
