// Rebuilding the editor's dome texture at the largest window size, against filling an image of
// the same size with a vertical gradient in the same run. It happens once a resize settles.

#include "editor/PluginEditor.h"

#include <benchmark/benchmark.h>

namespace
{
    void domeTextureRebuild (benchmark::State& state)
    {
        QuillviewProcessor processor;
        QuillviewEditor editor (processor);
        editor.setSize ((int) state.range (0), (int) state.range (1));

        for (auto _ : state)
            editor.rebuildDomeTexture();
    }

    void gradientImage (benchmark::State& state)
    {
        for (auto _ : state)
        {
            juce::Image image (juce::Image::ARGB, (int) state.range (0), (int) state.range (1), true, juce::SoftwareImageType());
            juce::Graphics g (image);
            g.setGradientFill (juce::ColourGradient::vertical (juce::Colours::white.withAlpha (0.02f), 0.0f,
                                                               juce::Colours::transparentWhite, (float) state.range (1)));
            g.fillAll();
        }
    }
}

BENCHMARK (gradientImage)->Args ({ 1800, 1068 })->Unit (benchmark::kMillisecond);
BENCHMARK (domeTextureRebuild)->Args ({ 1800, 1068 })->Unit (benchmark::kMillisecond);
