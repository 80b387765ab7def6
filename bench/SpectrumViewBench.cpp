// The spectrum view's two hot paths, each against a baseline from the same run:
//  - one tick (stereo combination, tilt, smoothing, peak, 124 bands, envelopes) at orders 13
//    and 16, against one plain smoothing pass over the same bins, and a tick once the view has
//    come to rest on spectra that do not change;
//  - one paint of a busy scene with the software renderer at 900x568 and 1800x1068, against
//    filling the same image with a vertical gradient; once as the picture usually stands
//    (frozen snapshots drawn from their cache), once with the snapshots drawn afresh, and on
//    every frame of a ruler drag over snapshots at order 16.

#include "display/SpectrumComponent.h"
#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace
{
    /** A processor whose analyzers have published a spectrum of the order asked for, and a
        view on it (its timer stopped: the benchmark ticks it). */
    struct Scene
    {
        explicit Scene (int order, int width = 900, int height = 568)
        {
            processor.prepareToPlay (48000.0, 512);
            processor.mainAnalyzer.requestOrder (order);
            processor.rightAnalyzer.requestOrder (order);

            juce::Random random (4);
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;
            const auto bins = (4 << order) / 2 + 1;

            // Feed noise until both analyzers publish at this order (they analyse only while
            // something reads them).
            const SpectrumAnalyzer::Reader mainReader (processor.mainAnalyzer), rightReader (processor.rightAnalyzer);

            while (processor.mainAnalyzer.readNewest().numBins != bins || processor.rightAnalyzer.readNewest().numBins != bins)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                        buffer.setSample (ch, i, random.nextFloat() - 0.5f);

                processor.processBlock (buffer, midi);
                std::this_thread::sleep_for (std::chrono::microseconds (300));
            }

            processor.releaseResources();
            processor.displayMode.setBandCount (124);
            processor.tiltDbPerOctave.store (3.0f);

            view = std::make_unique<SpectrumComponent> (processor.mainAnalyzer, processor.viewport, processor.displayMode,
                                                        processor.annotations, processor.rightAnalyzer,
                                                        processor.analysisSource, processor.tiltDbPerOctave);
            view->stopTimer();
            view->setSize (width, height);

            // The view asks for its own order from its width; the benchmark wants the one it set.
            processor.mainAnalyzer.requestOrder (order);
            processor.rightAnalyzer.requestOrder (order);

            for (int i = 0; i < 60; ++i)
                view->advance();
        }

        /** Five snapshots, six meters, the FFT shown. The snapshots hold the live spectrum, or
            with `snapshotOrder` one captured from an analysis of that order (noise through the
            real analyzer and the view's smoothing), each 4 dB below the one before. */
        void makeBusy (int snapshotOrder = 0)
        {
            processor.displayMode.fftVisible = true;
            auto& model = processor.annotations;
            std::unique_ptr<Scene> source;

            if (snapshotOrder > 0)
                source = std::make_unique<Scene> (snapshotOrder, view->getWidth(), view->getHeight());

            const auto& capturedView = source != nullptr ? *source->view : *view;

            for (int s = 0; s < 5; ++s)
            {
                SnapshotCaptureData capture;
                capture.fftMagnitudes = capturedView.getSmoothedSpectrum();
                capture.bandMagnitudes = capturedView.getBandLevels();
                capture.bandDrMin = capturedView.getBandEnvelopeMin();
                capture.bandCount = 124;
                capture.sampleRate = capturedView.getBinMapping().sampleRate;
                capture.fftSize = capturedView.getBinMapping().fftSize;

                for (auto* values : { &capture.fftMagnitudes, &capture.bandMagnitudes, &capture.bandDrMin })
                    for (auto& v : *values)
                        v -= 4.0f * (float) s;

                model.addSnapshot (std::move (capture))->opacity = s;
            }

            for (const auto freq : { 60.0f, 250.0f, 1000.0f, 2500.0f, 6000.0f, 12000.0f })
                model.addMeasurement (freq, {});
        }

        QuillviewProcessor processor;
        std::unique_ptr<SpectrumComponent> view;
    };

    /** The view's analysis on a new spectrum every tick: the analyzers' two spectra and the
        same 1 dB lower, in turn, through a stage as the view's tick runs it. */
    void viewTick (benchmark::State& state)
    {
        Scene scene ((int) state.range (0));
        auto& processor = scene.processor;
        const auto live = processor.mainAnalyzer.readNewest();
        const auto right = processor.rightAnalyzer.readNewest();

        std::vector<float> spectra[4];

        for (int i = 0; i < 4; ++i)
        {
            const auto& from = i % 2 == 0 ? live : right;
            spectra[i].assign (from.db, from.db + from.numBins);

            if (i >= 2)
                for (auto& v : spectra[i])
                    v -= 1.0f;
        }

        SpectrumAnalysisStage stage;
        stage.startFrom (live);
        std::uint64_t frame = 1;

        for (auto _ : state)
        {
            const auto turn = (size_t) (frame % 2) * 2;
            const SpectrumAnalyzer::Spectrum left { spectra[turn].data(), live.numBins, live.fftSize, live.sampleRate, ++frame };
            const SpectrumAnalyzer::Spectrum other { spectra[turn + 1].data(), live.numBins, live.fftSize, live.sampleRate, frame };
            benchmark::DoNotOptimize (stage.advance (left, &other, processor.tiltDbPerOctave.load(), 124));
        }

        state.SetLabel (std::to_string (live.numBins) + " bins, stereo, tilt, 124 bands");
    }

    /** The view's tick while nothing new arrives and it has come to rest: a still picture. */
    void viewTickAtRest (benchmark::State& state)
    {
        Scene scene ((int) state.range (0));

        while (scene.view->advance())
            ;

        for (auto _ : state)
            benchmark::DoNotOptimize (scene.view->advance());
    }

    void plainPassOverBins (benchmark::State& state)
    {
        const auto bins = (size_t) ((4 << state.range (0)) / 2 + 1);
        std::vector<float> in (bins, -40.0f), smoothed (bins, -100.0f);

        for (auto _ : state)
        {
            for (size_t i = 0; i < bins; ++i)
                smoothed[i] += 0.3f * (in[i] - smoothed[i]);

            benchmark::DoNotOptimize (smoothed.data());
        }

        state.SetLabel (std::to_string (bins) + " bins");
    }

    void paintBusyScene (benchmark::State& state)
    {
        const auto width = (int) state.range (0), height = (int) state.range (1);
        Scene scene (13, width, height);
        scene.makeBusy();

        juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());

        for (auto _ : state)
        {
            juce::Graphics g (image);
            scene.view->paint (g);
        }
    }

    /** The same, while the frozen snapshots must be drawn again on every paint (as while the
        viewport is being dragged). */
    void paintBusySceneRedrawingSnapshots (benchmark::State& state)
    {
        const auto width = (int) state.range (0), height = (int) state.range (1);
        Scene scene (13, width, height);
        scene.makeBusy();

        juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        auto& snapshot = *scene.processor.annotations.snapshots.getFirst();
        int flip = 0;

        for (auto _ : state)
        {
            snapshot.opacity = (flip ^= 1);
            juce::Graphics g (image);
            scene.view->paint (g);
        }
    }

    /** Every frame of a ruler drag over five snapshots captured at order 16: the viewport
        moves, so the frozen snapshots are drawn again for each paint. The live analysis runs at
        order 13, as the view asks for it at this zoom. */
    void paintWhileDraggingARuler (benchmark::State& state)
    {
        const auto width = (int) state.range (0), height = (int) state.range (1);
        Scene scene (13, width, height);
        scene.makeBusy (16);

        juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        auto& viewport = scene.processor.viewport;
        int frame = 0;

        for (auto _ : state)
        {
            const auto t = (float) (frame++ % 60) / 60.0f;
            viewport.setFrequencyRange (20.0f + 200.0f * t, 20000.0f - 8000.0f * t);
            juce::Graphics g (image);
            scene.view->paint (g);
        }

        state.SetLabel (std::to_string (scene.processor.annotations.snapshots.getFirst()->fftMagnitudes.size()) + " bins per snapshot");
    }

    void gradientFill (benchmark::State& state)
    {
        const auto width = (int) state.range (0), height = (int) state.range (1);
        juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());

        for (auto _ : state)
        {
            juce::Graphics g (image);
            g.setGradientFill (juce::ColourGradient::vertical (juce::Colour (0xff0e1111), 0.0f, juce::Colour (0xff113f3d), (float) height));
            g.fillAll();
        }
    }
}

BENCHMARK (plainPassOverBins)->Arg (13)->Arg (16)->Unit (benchmark::kMicrosecond);
BENCHMARK (viewTick)->Arg (13)->Arg (16)->Unit (benchmark::kMicrosecond);
BENCHMARK (viewTickAtRest)->Arg (13)->Arg (16)->Unit (benchmark::kMicrosecond);
BENCHMARK (gradientFill)->Args ({ 900, 568 })->Args ({ 1800, 1068 })->Unit (benchmark::kMicrosecond);
BENCHMARK (paintBusyScene)->Args ({ 900, 568 })->Args ({ 1800, 1068 })->Unit (benchmark::kMicrosecond);
BENCHMARK (paintBusySceneRedrawingSnapshots)->Args ({ 900, 568 })->Args ({ 1800, 1068 })->Unit (benchmark::kMicrosecond);
BENCHMARK (paintWhileDraggingARuler)->Args ({ 900, 568 })->Args ({ 1800, 1068 })->Unit (benchmark::kMicrosecond);
