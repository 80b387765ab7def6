// A whole window's rows of RGB laid as ARGB, as the window copies the view's picture: the byte
// shuffles against the plain byte loop they replaced, in one run.

#include "render/PixelRows.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
    constexpr int width = 1800, height = 1068;

    template <void (*Repack) (const juce::uint8*, juce::uint8*, int), int fromBytes, int toBytes>
    void repackWindow (benchmark::State& state)
    {
        std::vector<juce::uint8> from ((size_t) (width * height * fromBytes), 0x5a), to ((size_t) (width * height * toBytes));

        for (auto _ : state)
        {
            for (int y = 0; y < height; ++y)
                Repack (from.data() + y * width * fromBytes, to.data() + y * width * toBytes, width);

            benchmark::DoNotOptimize (to.data());
        }

        state.counters["per pixel"] = benchmark::Counter ((double) state.iterations() * width * height,
                                                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }

    void rgbToArgbPlain (benchmark::State& s)   { repackWindow<PixelRows::rgbToArgbPlain, 3, 4> (s); }
    void rgbToArgb (benchmark::State& s)        { repackWindow<PixelRows::rgbToArgb, 3, 4> (s); }
}

BENCHMARK (rgbToArgbPlain)->Unit (benchmark::kMillisecond);
BENCHMARK (rgbToArgb)->Unit (benchmark::kMillisecond);
