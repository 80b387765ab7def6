#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

/** A host's audio thread playing a signal in real time (48 kHz, blocks of 512) through
    `process`: each block is filled by `fill`, given the block and the index of its first sample,
    on the audio thread. */
class RealTimeSignal
{
public:
    using Process = std::function<void (juce::AudioBuffer<float>&, juce::MidiBuffer&)>;
    using Fill = std::function<void (juce::AudioBuffer<float>&, juce::int64 firstSample)>;

    RealTimeSignal (Process processToUse, int numChannels, Fill fillToUse)
        : process (std::move (processToUse)), fill (std::move (fillToUse)),
          thread ([this, numChannels] { run (numChannels); })
    {
    }

    ~RealTimeSignal()
    {
        running = false;
        thread.join();
    }

private:
    void run (int numChannels)
    {
        juce::AudioBuffer<float> buffer (numChannels, 512);
        juce::MidiBuffer midi;
        juce::int64 played = 0;
        auto next = std::chrono::steady_clock::now();

        while (running)
        {
            fill (buffer, played);
            played += buffer.getNumSamples();
            process (buffer, midi);
            next += std::chrono::microseconds (512 * 1000000 / 48000);
            std::this_thread::sleep_until (next);
        }
    }

    Process process;
    Fill fill;
    std::atomic<bool> running { true };
    std::thread thread;
};
