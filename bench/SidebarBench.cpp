// One frame of the 300 ms sidebar slide at 1800 x 1068 (the layout of that frame plus a paint of
// the whole editor), with five snapshots, 124 bands, live noise and both toolbars, against filling
// the same image with a vertical gradient in the same run. The frames run through a whole slide,
// so the figure covers every frame of it, not only the steady picture.

#include "editor/PluginEditor.h"

#include "bench/GradientBaseline.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace
{
    void slideGradientBaseline (benchmark::State& state)
    {
        for (auto _ : state)
            paintGradientBaseline (1800, 1068);
    }

    struct SlideScene
    {
        SlideScene()
        {
            processor.prepareToPlay (48000.0, 512);
            juce::Random random (7);
            juce::AudioBuffer<float> buffer (2, 512);
            juce::MidiBuffer midi;

            for (int block = 0; block < 400; ++block)
            {
                for (int ch = 0; ch < 2; ++ch)
                    for (int i = 0; i < 512; ++i)
                        buffer.setSample (ch, i, random.nextFloat() - 0.5f);

                processor.processBlock (buffer, midi);

                if (block % 40 == 0)
                    std::this_thread::sleep_for (std::chrono::milliseconds (2));
            }

            processor.displayMode.setBandCount (124);
            processor.displayMode.fftVisible = true;
            processor.displayMode.notify();

            editor = std::make_unique<QuillviewEditor> (processor);
            editor->setSize (1800, 1068);
            editor->rebuildDomeTexture();
            editor->getSpectrumView().stopTimer();

            for (int i = 0; i < 30; ++i)
                editor->getSpectrumView().advance();

            for (int s = 0; s < 5; ++s)
            {
                SnapshotCaptureData capture;
                capture.sampleRate = 48000.0;
                capture.fftSize = processor.mainAnalyzer.fftSize.load();
                capture.fftMagnitudes = editor->getSpectrumView().getSmoothedSpectrum();

                for (auto& v : capture.fftMagnitudes)
                    v -= 6.0f * (float) s;

                capture.bandCount = 124;
                capture.bandMagnitudes = editor->getSpectrumView().getBandEnvelopeMax();
                capture.bandDrMin = editor->getSpectrumView().getBandEnvelopeMin();
                processor.annotations.addSnapshot (std::move (capture))->opacity = s;
            }

            for (const auto f : { 80.0f, 440.0f, 2000.0f })
                processor.annotations.addMeasurement (f, {});

            target = juce::Image (juce::Image::RGB, 1800, 1068, false, juce::SoftwareImageType());
            paint();   // the steady picture, caches built
        }

        ~SlideScene()
        {
            editor.reset();
            processor.releaseResources();
        }

        void paint()
        {
            juce::Graphics g (target);
            editor->paintEntireComponent (g, true);
        }

        QuillviewProcessor processor;
        std::unique_ptr<QuillviewEditor> editor;
        juce::Image target;
    };

    void sidebarSlideFrame (benchmark::State& state)
    {
        SlideScene scene;
        auto& editor = *scene.editor;

        // The toggle that starts a slide (its animator is driven by hand here, one frame per step).
        editor.getToolbars().findButton ("Snapshots")->setToggleState (true, juce::sendNotificationSync);
        int frame = 0;

        for (auto _ : state)
        {
            editor.setSidebarProgress ((float) (frame++ % 19) / 18.0f);
            scene.paint();
        }
    }

    /** What a slide frame repaints on screen: where the panel and the right strip were and are. */
    void sidebarSlideFrameDirtyRegion (benchmark::State& state)
    {
        SlideScene scene;
        auto& editor = *scene.editor;
        editor.getToolbars().findButton ("Snapshots")->setToggleState (true, juce::sendNotificationSync);
        int frame = 0;

        for (auto _ : state)
        {
            const auto before = editor.getToolbars().getWidth() - 36;
            editor.setSidebarProgress ((float) (frame++ % 19) / 18.0f);
            const auto after = editor.getToolbars().getWidth() - 36;
            const auto left = juce::jmin (before, after);

            juce::Graphics g (scene.target);
            g.reduceClipRegion ({ left, 0, 1800 - left, 1068 });
            editor.paintEntireComponent (g, true);
        }
    }

    /** The first frame of a slide: the toggle, the views frozen into one picture, a paint. */
    void sidebarSlideFirstFrame (benchmark::State& state)
    {
        SlideScene scene;
        auto& editor = *scene.editor;
        auto* button = editor.getToolbars().findButton ("Snapshots");

        for (auto _ : state)
        {
            button->setToggleState (true, juce::sendNotificationSync);
            editor.setSidebarProgress (0.1f);
            scene.paint();

            state.PauseTiming();
            button->setToggleState (false, juce::sendNotificationSync);
            editor.settleSidebar();
            editor.setSidebarProgress (0.0f);
            editor.settleSidebar();
            scene.paint();
            state.ResumeTiming();
        }
    }

    void steadyEditorFrame (benchmark::State& state)
    {
        SlideScene scene;

        for (auto _ : state)
            scene.paint();
    }
}

BENCHMARK (slideGradientBaseline)->Unit (benchmark::kMillisecond);
BENCHMARK (steadyEditorFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (sidebarSlideFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (sidebarSlideFrameDirtyRegion)->Unit (benchmark::kMillisecond);
BENCHMARK (sidebarSlideFirstFrame)->Unit (benchmark::kMillisecond);
