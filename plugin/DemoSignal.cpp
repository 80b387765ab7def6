/*
 * Synthesises the demo signal one sample at a time; filter memory and sweep phase persist between
 * render calls, so consecutive blocks join without a click.
 */
#include "plugin/DemoSignal.h"

float DemoSignal::PinkNoise::next() noexcept
{
    const auto white = random.nextFloat() * 2.0f - 1.0f;
    b0 = 0.99886f * b0 + white * 0.0555179f;
    b1 = 0.99332f * b1 + white * 0.0750759f;
    b2 = 0.96900f * b2 + white * 0.1538520f;
    b3 = 0.86650f * b3 + white * 0.3104856f;
    b4 = 0.55000f * b4 + white * 0.5329522f;
    b5 = -0.7616f * b5 - white * 0.0168980f;
    // b6 still holds the previous sample's white noise here, so it must be updated after this sum.
    const auto pinkSample = b0 + b1 + b2 + b3 + b4 + b5 + b6 + white * 0.5362f;
    b6 = white * 0.115926f;
    return pinkSample * 0.11f;   // the bank's gain is about 9: back to about unit peak level
}

DemoSignal::DemoSignal (double sampleRate)
    : rate (sampleRate > 0.0 ? sampleRate : 48000.0)
{
}

void DemoSignal::render (float* destination, int numSamples) noexcept
{
    const auto step = 1.0 / (rate * sweepSeconds);

    for (int i = 0; i < numSamples; ++i)
    {
        // Up and down the audio band, logarithmically.
        sweepPosition += step;

        if (sweepPosition >= 1.0)
            sweepPosition -= 1.0;

        // Position 0.25 gives triangle 0.5, so 20 * sqrt (1000), about 632 Hz.
        const auto triangle = sweepPosition < 0.5 ? 2.0 * sweepPosition : 2.0 - 2.0 * sweepPosition;
        const auto frequency = 20.0 * std::pow (1000.0, triangle);
        sweepPhase += juce::MathConstants<double>::twoPi * frequency / rate;

        // One subtraction is enough while the frequency stays below the sample rate.
        if (sweepPhase > juce::MathConstants<double>::twoPi)
            sweepPhase -= juce::MathConstants<double>::twoPi;

        destination[i] = noiseGain * pink.next() + sweepGain * (float) std::sin (sweepPhase);
    }
}
