#pragma once

#include <juce_core/juce_core.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

/** Known test signals and small helpers shared by the engine tests. */
namespace TestSignals
{
    /** Frequency of FFT bin k for an FFT of length n. */
    inline double binFrequency (int k, int fftLength, double sampleRate)
    {
        return k * sampleRate / fftLength;
    }

    inline std::vector<float> sine (double frequency, double sampleRate, int numSamples, float amplitude = 1.0f, int startSample = 0)
    {
        std::vector<float> out ((size_t) numSamples);

        for (int i = 0; i < numSamples; ++i)
            out[(size_t) i] = amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * frequency * (startSample + i) / sampleRate);

        return out;
    }

    inline std::vector<float> whiteNoise (int numSamples, juce::int64 seed, float amplitude = 0.5f)
    {
        juce::Random random (seed);
        std::vector<float> out ((size_t) numSamples);

        for (auto& s : out)
            s = amplitude * (random.nextFloat() * 2.0f - 1.0f);

        return out;
    }

    /** Polls until the predicate holds or the timeout passes; true when it held. */
    template <typename Predicate>
    bool waitUntil (Predicate&& predicate, int timeoutMs = 5000)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

        while (! predicate())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        return true;
    }
}
