// processBlock for each analysis source against a plain copy of the same stereo block into a
// ring, the least any analyzer fed from the audio thread can do.
//
// The analysis threads run meanwhile and the benchmark waits (untimed) whenever their rings
// fill up, so every timed block really copies into a ring with room in it.

#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

namespace
{
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int iterations = 20000;

    juce::AudioBuffer<float> noiseBlock()
    {
        juce::Random random (9);
        juce::AudioBuffer<float> buffer (2, blockSize);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, random.nextFloat() - 0.5f);

        return buffer;
    }

    template <typename Body>
    void timeEachIteration (benchmark::State& state, Body&& body)
    {
        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            body();
            const auto end = std::chrono::steady_clock::now();
            state.SetIterationTime (std::chrono::duration<double> (end - start).count());
        }
    }

    void plainCopyIntoRing (benchmark::State& state)
    {
        auto buffer = noiseBlock();
        juce::AbstractFifo fifo (SpectrumAnalyzer::fifoCapacity);
        std::vector<float> ring ((size_t) SpectrumAnalyzer::fifoCapacity * 2);

        timeEachIteration (state, [&]
        {
            for (int ch = 0; ch < 2; ++ch)
            {
                const auto* data = buffer.getReadPointer (ch);
                const auto scope = fifo.write (blockSize);
                auto* base = ring.data() + ch * SpectrumAnalyzer::fifoCapacity;
                std::copy (data, data + scope.blockSize1, base + scope.startIndex1);
                std::copy (data + scope.blockSize1, data + scope.blockSize1 + scope.blockSize2, base + scope.startIndex2);
            }

            benchmark::DoNotOptimize (ring.data());
            fifo.finishedRead (fifo.getNumReady());
        });
    }

    void processBlock (benchmark::State& state)
    {
        QuillviewProcessor processor;
        processor.analysisSource.store ((AnalysisSource) state.range (0));
        processor.prepareToPlay (rate, blockSize);

        auto buffer = noiseBlock();
        juce::MidiBuffer midi;

        timeEachIteration (state, [&]
        {
            processor.processBlock (buffer, midi);
            benchmark::DoNotOptimize (buffer.getReadPointer (0));

            while (processor.mainAnalyzer.getNumSamplesQueued() > SpectrumAnalyzer::fifoCapacity / 2
                   || processor.rightAnalyzer.getNumSamplesQueued() > SpectrumAnalyzer::fifoCapacity / 2)
                std::this_thread::sleep_for (std::chrono::microseconds (200));
        });

        processor.releaseResources();
        static const char* names[] { "left", "right", "mid", "side", "stereo" };
        state.SetLabel (names[state.range (0)]);
    }
}

BENCHMARK (plainCopyIntoRing)->UseManualTime()->Iterations (iterations)->Unit (benchmark::kNanosecond);
BENCHMARK (processBlock)->DenseRange (0, 4)->UseManualTime()->Iterations (iterations)->Unit (benchmark::kNanosecond);
