/*
 * Calls `process` in a loop on a thread of its own, so whatever the callback captures must outlive
 * this object and tolerate calls from that thread.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

/** A host's audio thread: stereo white noise (±`amplitude`) handed to `process` one block of 512
    every 512 / 48000 s of wall time, from construction until destruction. */
class RealTimeNoise
{
public:
    using Process = std::function<void (juce::AudioBuffer<float>&, juce::MidiBuffer&)>;

    RealTimeNoise (Process processToUse, float amplitude, int seed)
        : process (std::move (processToUse)),
          thread ([this, amplitude, seed] { run (amplitude, seed); })
    {
    }

    ~RealTimeNoise()
    {
        running = false;
        /* Waits out the block in progress and its sleep; `process` is not called after this. */
        thread.join();
    }

private:
    void run (float amplitude, int seed)
    {
        juce::AudioBuffer<float> buffer (2, 512);
        juce::MidiBuffer midi;
        juce::Random random (seed);
        auto next = std::chrono::steady_clock::now();

        while (running)
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (ch, i, amplitude * (2.0f * random.nextFloat() - 1.0f));

            process (buffer, midi);
            /* Integer division gives 10666 µs. Stepping from the last deadline, not from now,
               makes late blocks catch up without sleeping. */
            next += std::chrono::microseconds (512 * 1000000 / 48000);
            std::this_thread::sleep_until (next);
        }
    }

    Process process;
    std::atomic<bool> running { true };
    /* Declared last, since members initialise in declaration order: `process` and `running` must
       exist before the thread reads them. */
    std::thread thread;
};
