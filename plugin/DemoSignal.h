#pragma once

#include <juce_core/juce_core.h>

/** The built-in signal the Standalone app analyses when it has no input (or is asked for it
    with --demo): pink noise with a slow sine sweep on top, so a first run shows the analyzer
    at work. */
class DemoSignal
{
public:
    /** Pink noise (-3 dB per octave) from white noise through a bank of one-pole filters
        (Paul Kellet's refined method, within 0.05 dB above 9 Hz at 44.1 kHz). */
    class PinkNoise
    {
    public:
        explicit PinkNoise (juce::int64 seed = 1) : random (seed) {}
        float next() noexcept;

    private:
        juce::Random random;
        float b0 = 0, b1 = 0, b2 = 0, b3 = 0, b4 = 0, b5 = 0, b6 = 0;
    };

    explicit DemoSignal (double sampleRate);

    /** Fills `numSamples` samples of the demo signal. */
    void render (float* destination, int numSamples) noexcept;

    static constexpr float noiseGain = 0.05f;         // about -30 dB per band in the mids
    static constexpr float sweepGain = 0.25f;         // -12 dBFS
    static constexpr double sweepSeconds = 20.0;      // 20 Hz to 20 kHz and back

private:
    double rate;
    PinkNoise pink;
    double sweepPhase = 0.0, sweepPosition = 0.0;
};
