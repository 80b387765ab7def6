// The crosshair's read-out laid out tick after tick while the spectrum moves under a still
// pointer: the whole line shaped each time (its width, then its glyphs, as the layer did) against
// the line set from words shaped once, in one run.

#include "annotation/WordLayoutCache.h"

#include <benchmark/benchmark.h>

namespace
{
    /** The read-outs of a few seconds of noise: the levels wander a few dB, a tenth at a time. */
    std::vector<juce::String> readOuts()
    {
        juce::Random random (19);
        std::vector<juce::String> texts;
        float level = -23.4f, low = -30.1f, high = -15.2f;

        for (int tick = 0; tick < 300; ++tick)
        {
            level = juce::jlimit (-26.0f, -21.0f, level + 0.1f * (float) (random.nextInt (9) - 4));
            low = juce::jlimit (-32.0f, -28.0f, low + 0.1f * (float) (random.nextInt (5) - 2));
            high = juce::jlimit (-17.0f, -13.0f, high + 0.1f * (float) (random.nextInt (5) - 2));
            texts.push_back ("1.00 kHz   Lvl " + juce::String (level, 1) + " dB   DR " + juce::String (low, 1)
                             + " to " + juce::String (high, 1) + " dB");
        }

        return texts;
    }

    void wholeLine (benchmark::State& state)
    {
        const auto texts = readOuts();
        const juce::Font font (juce::FontOptions (11.0f));
        size_t next = 0;

        for (auto _ : state)
        {
            const auto& text = texts[next++ % texts.size()];
            juce::GlyphArrangement line;
            const auto width = juce::GlyphArrangement::getStringWidth (font, text);
            line.addCurtailedLineOfText (font, text, 0.0f, 0.0f, width + 12.0f, false);
            benchmark::DoNotOptimize (line.getNumGlyphs());
        }
    }

    void fromWords (benchmark::State& state)
    {
        const auto texts = readOuts();
        WordLayoutCache words (juce::Font (juce::FontOptions (11.0f)));
        size_t next = 0;

        for (auto _ : state)
        {
            const auto& text = texts[next++ % texts.size()];
            juce::GlyphArrangement line;
            words.layOut (text, line);
            benchmark::DoNotOptimize (line.getBoundingBox (0, -1, true).getWidth());
        }
    }
}

BENCHMARK (wholeLine)->Unit (benchmark::kMicrosecond);
BENCHMARK (fromWords)->Unit (benchmark::kMicrosecond);
