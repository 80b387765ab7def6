// Rebuilding the editor's dome texture at the largest window size (once a resize settles), and
// painting the editor's background (on every tick of the spectrum view), against filling an
// image of the same size with a vertical gradient in the same run.

#include "editor/PluginEditor.h"

#include "bench/GradientBaseline.h"

#include <benchmark/benchmark.h>

namespace
{
    /** An editor at the benchmark's size with its texture built, and an image to paint into. */
    struct SizedEditor
    {
        explicit SizedEditor (const benchmark::State& state)
        {
            editor.setSize ((int) state.range (0), (int) state.range (1));
            editor.rebuildDomeTexture();
            target = juce::Image (juce::Image::RGB, editor.getWidth(), editor.getHeight(), false, juce::SoftwareImageType());
        }

        QuillviewProcessor processor;
        QuillviewEditor editor { processor };
        juce::Image target;
    };

    void domeTextureRebuild (benchmark::State& state)
    {
        SizedEditor scene (state);

        for (auto _ : state)
            scene.editor.rebuildDomeTexture();
    }

    /** What the editor paints under the spectrum view on each of its 30 ticks a second. */
    void editorBackgroundPaint (benchmark::State& state)
    {
        SizedEditor scene (state);

        for (auto _ : state)
        {
            juce::Graphics g (scene.target);
            scene.editor.paint (g);
        }
    }

    /** The same picture composed on every paint: the colour, then the glow over it. */
    void backgroundComposedEachPaint (benchmark::State& state)
    {
        SizedEditor scene (state);

        for (auto _ : state)
        {
            juce::Graphics g (scene.target);
            g.fillAll (juce::Colour (0xff0e1111));
            g.drawImageAt (scene.editor.getDomeTexture(), 0, 0);
        }
    }

    void gradientImage (benchmark::State& state)
    {
        for (auto _ : state)
            paintGradientBaseline ((int) state.range (0), (int) state.range (1));
    }
}

BENCHMARK (gradientImage)->Args ({ 1800, 1068 })->Unit (benchmark::kMillisecond);
BENCHMARK (domeTextureRebuild)->Args ({ 1800, 1068 })->Unit (benchmark::kMillisecond);
BENCHMARK (backgroundComposedEachPaint)->Args ({ 1800, 1068 })->Unit (benchmark::kMillisecond);
BENCHMARK (editorBackgroundPaint)->Args ({ 1800, 1068 })->Unit (benchmark::kMillisecond);
