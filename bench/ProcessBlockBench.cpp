// processBlock for each analysis source against a plain copy of the same stereo block into a
// pair of rings, the least any analyzer fed from the audio thread can do.
//
// Both sides have threads draining their rings meanwhile (the real analysis threads, or plain
// readers for the baseline), and both wait, untimed, whenever a ring is half full, so every
// timed block really copies into a ring with room in it, whose memory another core reads.

#include "plugin/PluginProcessor.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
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

    /** Times body() alone; afterwards() runs outside the measured time. */
    template <typename Body, typename Afterwards>
    void timeEachIteration (benchmark::State& state, Body&& body, Afterwards&& afterwards)
    {
        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            body();
            const auto end = std::chrono::steady_clock::now();
            state.SetIterationTime (std::chrono::duration<double> (end - start).count());
            afterwards();
        }
    }

    /** The baseline's ring: a sample FIFO that a thread of its own drains and reads every few
        milliseconds, as an analysis thread does (without analysing anything). */
    class DrainedRing
    {
    public:
        DrainedRing()  : storage ((size_t) SpectrumAnalyzer::fifoCapacity), drainer ([this] { drain(); }) {}

        ~DrainedRing()
        {
            running = false;
            drainer.join();
        }

        void push (const float* data, int n)
        {
            const auto scope = fifo.write (n);
            std::copy (data, data + scope.blockSize1, storage.begin() + scope.startIndex1);
            std::copy (data + scope.blockSize1, data + scope.blockSize1 + scope.blockSize2, storage.begin() + scope.startIndex2);
        }

        int queued() const { return fifo.getNumReady(); }

    private:
        void drain()
        {
            while (running)
            {
                const auto scope = fifo.read (fifo.getNumReady());
                float sum = 0.0f;

                for (int i = 0; i < scope.blockSize1; ++i)  sum += storage[(size_t) (scope.startIndex1 + i)];
                for (int i = 0; i < scope.blockSize2; ++i)  sum += storage[(size_t) (scope.startIndex2 + i)];

                benchmark::DoNotOptimize (sum);

                // The analysis thread's cadence: take what is there, then be busy a while.
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
        }

        juce::AbstractFifo fifo { SpectrumAnalyzer::fifoCapacity };
        std::vector<float> storage;
        std::atomic<bool> running { true };
        std::thread drainer;
    };

    void waitWhileMoreThanHalfFull (const std::function<int()>& queued)
    {
        while (queued() > SpectrumAnalyzer::fifoCapacity / 2)
            std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    void plainCopyIntoRing (benchmark::State& state)
    {
        auto buffer = noiseBlock();
        DrainedRing left, right;

        timeEachIteration (state, [&]
        {
            left.push (buffer.getReadPointer (0), blockSize);
            right.push (buffer.getReadPointer (1), blockSize);
        },
        [&] { waitWhileMoreThanHalfFull ([&] { return std::max (left.queued(), right.queued()); }); });

        state.SetLabel ("two channels");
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
        },
        [&]
        {
            waitWhileMoreThanHalfFull ([&] { return std::max (processor.mainAnalyzer.getNumSamplesQueued(),
                                                              processor.rightAnalyzer.getNumSamplesQueued()); });
        });

        processor.releaseResources();
        static const char* names[] { "left", "right", "mid", "side", "stereo" };
        state.SetLabel (names[state.range (0)]);
    }
}

BENCHMARK (plainCopyIntoRing)->UseManualTime()->Iterations (iterations)->Unit (benchmark::kNanosecond);
BENCHMARK (processBlock)->DenseRange (0, 4)->UseManualTime()->Iterations (iterations)->Unit (benchmark::kNanosecond);
