// A whole window's frame while the spectrum moves, as the window paints it on each tick: the
// scenes of the cost measurement (tests/fixtures/scenes) at both sizes, the analysis fed with a
// new spectrum before every paint so every live layer is drawn again. Against filling an image
// of the same size with a vertical gradient in the same run (bench/GradientBaseline.h).

#include "editor/PluginEditor.h"

#include "bench/Counted.h"
#include "bench/GradientBaseline.h"
#include "tests/support/MessagePump.h"
#include "tests/support/RepaintLog.h"

#include <benchmark/benchmark.h>

namespace
{
    struct Scene
    {
        Scene (const char* name, int width, int height)
        {
            const auto text = juce::File (QUILLVIEW_FIXTURES_DIR "/scenes").getChildFile (juce::String (name) + ".xml").loadFileAsString();
            juce::MemoryOutputStream out;
            out.writeInt (0x21324356);
            out.writeInt ((int) text.getNumBytesAsUTF8() + 1);
            out.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
            processor.setStateInformation (out.getData(), (int) out.getDataSize());

            editor = std::make_unique<QuillviewEditor> (processor);
            editor->getSpectrumView().stopTimer();
            editor->setSize (width, height);
            editor->rebuildDomeTexture();
            target = juce::Image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
            processor.prepareToPlay (48000.0, 4096);
        }

        ~Scene()
        {
            editor = nullptr;
            processor.releaseResources();
        }

        /** A hop of noise into the analysis, and the time for all of it to be transformed, so
            that every tick draws from the same analysis on every run. */
        void feed()
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, random.nextFloat() * 0.2f - 0.1f);

            processor.processBlock (buffer, midi);

            for (int waited = 0; waited < 200 && (processor.mainAnalyzer.getNumSamplesQueued() > 0
                                                  || processor.rightAnalyzer.getNumSamplesQueued() > 0); ++waited)
                juce::Thread::sleep (1);

            juce::Thread::sleep (2);   // the last window's transform
        }

        /** A hop of noise in and a tick of the view, as between two frames. */
        void move()
        {
            feed();
            editor->getSpectrumView().advance();

            for (int i = 0; i < 4; ++i)
                editor->getAnnotationLayer().updateStrokePolySmoothing();
        }

        QuillviewProcessor processor;
        std::unique_ptr<QuillviewEditor> editor;
        juce::Image target;
        juce::AudioBuffer<float> buffer { 2, 4096 };
        juce::MidiBuffer midi;
        juce::Random random { 5 };
    };

    /** The parts of a benchmark whose instructions scripts/counts.sh counts, each a function of
        its own for callgrind to find. */
    [[gnu::noinline]] void countedPaint (QuillviewEditor& editor, juce::Image& target)
    {
        juce::Graphics g (target);
        editor.paintEntireComponent (g, true);
    }

    void windowFrame (benchmark::State& state, const char* name)
    {
        Scene scene (name, (int) state.range (0), (int) state.range (1));
        scene.move();

        for (auto _ : state)
        {
            state.PauseTiming();
            scene.move();
            state.ResumeTiming();

            countedPaint (*scene.editor, scene.target);
        }
    }

    /** One tick of the window: the view's and the layer's, then the areas they asked for painted. */
    template <typename PaintAreas>
    void tickTheWindow (QuillviewEditor& editor, juce::RectangleList<int>& viewAreas, juce::RectangleList<int>& layerAreas, PaintAreas& paintAreas)
    {
        auto* log = new RepaintLog (editor.getLocalBounds());
        editor.setCachedComponentImage (log);
        log->areas.clear();   // setting it asked for everything
        editor.getSpectrumView().timerCallback();
        viewAreas = log->areas;
        log->areas.clear();
        editor.getAnnotationLayer().tick();
        layerAreas = log->areas;
        editor.setCachedComponentImage (nullptr);

        auto areas = viewAreas;
        areas.add (layerAreas);

        if (! areas.isEmpty())
            paintAreas (areas);
    }

    template <typename PaintAreas>
    [[gnu::noinline]] void countedTick (QuillviewEditor& editor, juce::RectangleList<int>& viewAreas,
                                        juce::RectangleList<int>& layerAreas, PaintAreas& paintAreas)
    {
        tickTheWindow (editor, viewAreas, layerAreas, paintAreas);
    }

    /** What the message thread does for a frame while a scene moves: the view's tick (its frame
        drawn ahead, the areas where it changed asked for), the layer's, and the window painting
        those areas as the window does. The window itself (its own copy to the screen) is not in
        it.
        `settled`: as a user leaves a scene: noise for a while, then Input Monitoring switched
        off with the noise still arriving, and ticked on until nothing moves any more. */
    void windowTick (benchmark::State& state, const char* name, bool settled = false, bool history = false)
    {
        Scene scene (name, (int) state.range (0), (int) state.range (1));
        auto& editor = *scene.editor;
        editor.setHistoryShown (history);
        editor.addToDesktop (0);
        editor.setVisible (true);
        pumpMessages (200);

        // As the window does it: the areas merged into one list and painted through the context
        // the window's look-and-feel makes, clipped to that list (a window that is not opaque
        // clears them first).
        const auto paintAreas = [&] (const juce::RectangleList<int>& areas)
        {
            juce::RectangleList<int> clip;
            clip.add (areas);

            if (! editor.isOpaque())
                for (const auto& area : clip)
                    scene.target.clear (area);

            const auto context = editor.getLookAndFeel().createGraphicsContext (scene.target, {}, clip);
            juce::Graphics g (*context);
            editor.paintEntireComponent (g, true);
        };

        paintAreas (editor.getLocalBounds());
        juce::int64 repainted = 0, byView = 0, byLayer = 0, areasOfLayer = 0;

        if (settled)
        {
            for (int tick = 0; tick < 60; ++tick)
            {
                scene.feed();
                juce::RectangleList<int> view, layer;
                tickTheWindow (editor, view, layer, paintAreas);
            }

            scene.processor.setMonitoringFromGui (false);

            // A window left alone is to be at rest 10 s after the last sound: 300 ticks at 30 a
            // second (fewer once a hundred in a row have asked for nothing).
            for (int tick = 0, still = 0; tick < 300 && still < 100; ++tick)
            {
                scene.feed();
                juce::RectangleList<int> view, layer;
                tickTheWindow (editor, view, layer, paintAreas);
                still = view.isEmpty() && layer.isEmpty() ? still + 1 : 0;
            }
        }

        const auto pixelsIn = [] (const juce::RectangleList<int>& areas)
        {
            juce::RectangleList<int> covered;   // without overlaps
            covered.add (areas);
            juce::int64 pixels = 0;

            for (const auto& area : covered)
                pixels += (juce::int64) area.getWidth() * area.getHeight();

            return pixels;
        };

        // Areas are counted outside the timed part: at the next frame's pause, and after the last.
        juce::RectangleList<int> viewAreas, layerAreas;

        const auto count = [&]
        {
            auto areas = viewAreas;
            areas.add (layerAreas);
            repainted += pixelsIn (areas);
            byView += pixelsIn (viewAreas);
            byLayer += pixelsIn (layerAreas);
            areasOfLayer += layerAreas.getNumRectangles();
        };

        for (auto _ : state)
        {
            state.PauseTiming();
            count();
            scene.feed();
            state.ResumeTiming();

            countedTick (editor, viewAreas, layerAreas, paintAreas);
        }

        count();
        const auto windows = (double) state.iterations() * editor.getWidth() * editor.getHeight();
        state.counters["repainted %"] = 100.0 * (double) repainted / windows;
        state.counters["by view %"] = 100.0 * (double) byView / windows;
        state.counters["by layer %"] = 100.0 * (double) byLayer / windows;
        state.counters["layer areas"] = (double) areasOfLayer / (double) state.iterations();
    }

    void busyWindowFrame (benchmark::State& state)     { windowFrame (state, "busy"); }
    void busyWindowTick (benchmark::State& state)      { windowTick (state, "busy"); }
    void settledBusyWindowTick (benchmark::State& state)  { windowTick (state, "busy", true); }
    /** The busy scene with the history pane open under the display, its rows coming in. */
    void busyWindowTickWithHistory (benchmark::State& state)  { windowTick (state, "busy", false, true); }
    void defaultWindowTick (benchmark::State& state)   { windowTick (state, "default"); }
    void defaultWindowFrame (benchmark::State& state)  { windowFrame (state, "default"); }

    void gradientFillOfTheWindow (benchmark::State& state)
    {
        for (auto _ : state)
            paintGradientBaseline ((int) state.range (0), (int) state.range (1));
    }

    /** A second of noise through a closed instance (no window): 94 blocks of 512 at 48 kHz. */
    [[gnu::noinline]] void countedSecondOfAudio (QuillviewProcessor& processor, juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
    {
        for (int block = 0; block < 94; ++block)
            processor.processBlock (buffer, midi);
    }

    void closedInstanceSecondOfAudio (benchmark::State& state)
    {
        QuillviewProcessor processor;
        processor.prepareToPlay (48000.0, 512);
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        juce::Random random (11);

        for (auto _ : state)
        {
            state.PauseTiming();

            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, random.nextFloat() * 0.2f - 0.1f);

            state.ResumeTiming();
            countedSecondOfAudio (processor, buffer, midi);
        }

        processor.releaseResources();
    }
}

BENCHMARK (gradientFillOfTheWindow)->Args ({ 900, 568 })->Args ({ 1800, 1068 })->Unit (benchmark::kMillisecond);
BENCHMARK (defaultWindowFrame)->Args ({ 900, 568 })->Args ({ 1800, 1068 })->Apply (countedIterations)->Unit (benchmark::kMillisecond);
BENCHMARK (busyWindowFrame)->Args ({ 900, 568 })->Args ({ 1800, 1068 })->Apply (countedIterations)->Unit (benchmark::kMillisecond);
BENCHMARK (defaultWindowTick)->Args ({ 900, 568 })->Args ({ 1800, 1068 })->Apply (countedIterations)->Unit (benchmark::kMillisecond);
BENCHMARK (busyWindowTick)->Args ({ 900, 568 })->Args ({ 1800, 1068 })->Apply (countedIterations)->Unit (benchmark::kMillisecond);
BENCHMARK (busyWindowTickWithHistory)->Args ({ 900, 568 })->Args ({ 1800, 1068 })->Apply (countedIterations)->Unit (benchmark::kMillisecond);
BENCHMARK (settledBusyWindowTick)->Args ({ 900, 568 })->Args ({ 1800, 1068 })->Apply (countedIterations)->Unit (benchmark::kMillisecond);
BENCHMARK (closedInstanceSecondOfAudio)->Apply (countedIterations)->Unit (benchmark::kMillisecond);
