// Frames of the toolbars where something moves, at the largest window size, against filling the
// same image with a vertical gradient in the same run:
//  - a cog wheel turning: each frame repaints the wheel's bounds, and with them whatever lies
//    under it in the editor (background, spectrum view, grid, ruler, toolbar);
//  - a wheel fading (its transparency layer);
//  - a whole editor frame with both toolbars, against the same frame with the toolbars hidden.

#include "editor/PluginEditor.h"

#include "bench/GradientBaseline.h"

#include <benchmark/benchmark.h>

namespace
{
    struct EditorScene
    {
        EditorScene()
        {
            editor.setSize (1800, 1068);
            editor.rebuildDomeTexture();
            editor.getSpectrumView().stopTimer();
            target = juce::Image (juce::Image::RGB, editor.getWidth(), editor.getHeight(), false, juce::SoftwareImageType());

            cog = editor.getToolbars().findCog ("Bands");
            cog->getWheel().setFadeTarget (true);
            cog->getWheel().settleFade();
        }

        /** Paints what the message loop paints when the given area of the editor is invalidated. */
        void paintArea (juce::Rectangle<int> area)
        {
            juce::Graphics g (target);
            g.reduceClipRegion (area);
            editor.paintEntireComponent (g, true);
        }

        juce::Rectangle<int> wheelArea()
        {
            return editor.getLocalArea (&cog->getWheel(), cog->getWheel().getLocalBounds());
        }

        QuillviewProcessor processor;
        QuillviewEditor editor { processor };
        CogSelect* cog = nullptr;
        juce::Image target;
    };

    void controlsGradientBaseline (benchmark::State& state)
    {
        for (auto _ : state)
            paintGradientBaseline (1800, 1068);
    }

    void cogWheelTurningFrame (benchmark::State& state)
    {
        EditorScene scene;
        auto& wheel = scene.cog->getWheel();
        float degrees = 0.0f;

        for (auto _ : state)
        {
            degrees = std::fmod (degrees + 7.0f, 120.0f);
            wheel.setRotation (degrees);
            scene.paintArea (scene.wheelArea());
        }
    }

    void cogWheelFadingFrame (benchmark::State& state)
    {
        EditorScene scene;
        auto& wheel = scene.cog->getWheel();

        for (auto _ : state)
        {
            // Half-way through a fade: the wheel and its label drawn through a transparency layer.
            wheel.setFadeTarget (false);
            scene.paintArea (scene.wheelArea());
            wheel.setFadeTarget (true);
            wheel.settleFade();
        }
    }

    void editorFrame (benchmark::State& state)
    {
        EditorScene scene;
        scene.editor.getToolbars().setVisible (state.range (0) != 0);

        for (auto _ : state)
            scene.paintArea (scene.editor.getLocalBounds());

        state.SetLabel (state.range (0) != 0 ? "with toolbars" : "toolbars hidden");
    }
}

BENCHMARK (controlsGradientBaseline)->Unit (benchmark::kMillisecond);
BENCHMARK (cogWheelTurningFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (cogWheelFadingFrame)->Unit (benchmark::kMillisecond);
BENCHMARK (editorFrame)->Arg (0)->Arg (1)->Unit (benchmark::kMillisecond);
