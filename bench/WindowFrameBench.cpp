// A whole window's frame while the spectrum moves, as the window paints it on each tick: the
// scenes of the cost measurement (tests/fixtures/scenes) at both sizes, the analysis fed with a
// new spectrum before every paint so every live layer is drawn again. Against filling an image
// of the same size with a vertical gradient in the same run (bench/GradientBaseline.h).

#include "editor/PluginEditor.h"

#include "bench/GradientBaseline.h"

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

        /** A hop of noise in and a tick of the view, as between two frames. */
        void move()
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, random.nextFloat() * 0.2f - 0.1f);

            processor.processBlock (buffer, midi);
            juce::Thread::sleep (1);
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

    void windowFrame (benchmark::State& state, const char* name)
    {
        Scene scene (name, (int) state.range (0), (int) state.range (1));
        scene.move();

        for (auto _ : state)
        {
            state.PauseTiming();
            scene.move();
            state.ResumeTiming();

            juce::Graphics g (scene.target);
            scene.editor->paintEntireComponent (g, true);
        }
    }

    void busyWindowFrame (benchmark::State& state)     { windowFrame (state, "busy"); }
    void defaultWindowFrame (benchmark::State& state)  { windowFrame (state, "default"); }

    void gradientFillOfTheWindow (benchmark::State& state)
    {
        for (auto _ : state)
            paintGradientBaseline ((int) state.range (0), (int) state.range (1));
    }
}

BENCHMARK (gradientFillOfTheWindow)->Args ({ 900, 568 })->Args ({ 1800, 1068 })->Unit (benchmark::kMillisecond);
BENCHMARK (defaultWindowFrame)->Args ({ 900, 568 })->Args ({ 1800, 1068 })->Unit (benchmark::kMillisecond);
BENCHMARK (busyWindowFrame)->Args ({ 900, 568 })->Args ({ 1800, 1068 })->Unit (benchmark::kMillisecond);
