// One analysis frame (window, zero-padded transform, dB conversion) against the bare FFTW
// real-to-complex transform of the same length, which is the floor of what a frame can cost.
// Two baselines: the out-of-place transform, and the in-place one that juce::dsp::FFT's FFTW
// engine plans (same flags), fed a fresh zero-padded input each time as a frame is.

#include "plugin/SpectrumAnalyzer.h"

#include <benchmark/benchmark.h>
#include <fftw3.h>

namespace
{
    std::vector<float> noise (int n)
    {
        juce::Random random (5);
        std::vector<float> out ((size_t) n);

        for (auto& s : out)
            s = random.nextFloat() - 0.5f;

        return out;
    }

    void analysisFrame (benchmark::State& state)
    {
        const auto order = (int) state.range (0);
        SpectrumAnalyzer::Frame frame (order);
        const auto input = noise (frame.windowLength);
        std::vector<float> spectrum ((size_t) frame.numBins());

        frame.consume (input.data(), (int) input.size(), [] (auto&) {});

        for (auto _ : state)
        {
            frame.transformInto (spectrum.data());
            benchmark::DoNotOptimize (spectrum.data());
        }

        state.SetLabel ("N = " + std::to_string (frame.transformLength));
    }

    void bareFftwRealToComplex (benchmark::State& state)
    {
        const auto n = SpectrumAnalyzer::zeroPaddingFactor << (int) state.range (0);
        auto* in = fftwf_alloc_real ((size_t) n);
        auto* out = fftwf_alloc_complex ((size_t) n / 2 + 1);
        const auto input = noise (n / SpectrumAnalyzer::zeroPaddingFactor);
        std::fill (in, in + n, 0.0f);
        std::copy (input.begin(), input.end(), in);

        // The same planner flags as juce::dsp::FFT's FFTW engine uses.
        auto plan = fftwf_plan_dft_r2c_1d (n, in, out, FFTW_ESTIMATE | FFTW_UNALIGNED);

        for (auto _ : state)
        {
            fftwf_execute (plan);
            benchmark::DoNotOptimize (out);
        }

        fftwf_destroy_plan (plan);
        fftwf_free (in);
        fftwf_free (out);
        state.SetLabel ("N = " + std::to_string (n));
    }

    void bareFftwRealToComplexInPlace (benchmark::State& state)
    {
        const auto n = SpectrumAnalyzer::zeroPaddingFactor << (int) state.range (0);
        std::vector<float> input ((size_t) n, 0.0f);
        const auto samples = noise (n / SpectrumAnalyzer::zeroPaddingFactor);
        std::copy (samples.begin(), samples.end(), input.begin());

        std::vector<float> buffer ((size_t) n + 2);
        auto* complex = reinterpret_cast<fftwf_complex*> (buffer.data());
        auto plan = fftwf_plan_dft_r2c_1d (n, buffer.data(), complex, FFTW_ESTIMATE | FFTW_UNALIGNED);

        for (auto _ : state)
        {
            std::copy (input.begin(), input.end(), buffer.begin());
            fftwf_execute_dft_r2c (plan, buffer.data(), complex);
            benchmark::DoNotOptimize (buffer.data());
        }

        fftwf_destroy_plan (plan);
        state.SetLabel ("N = " + std::to_string (n));
    }
}

BENCHMARK (bareFftwRealToComplex)->Arg (13)->Arg (16)->Unit (benchmark::kMicrosecond);
BENCHMARK (bareFftwRealToComplexInPlace)->Arg (13)->Arg (16)->Unit (benchmark::kMicrosecond);
BENCHMARK (analysisFrame)->Arg (13)->Arg (16)->Unit (benchmark::kMicrosecond);
