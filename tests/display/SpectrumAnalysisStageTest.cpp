// The view's analysis stage without a window: a steady input comes to rest in a bounded number
// of ticks, exactly on what it follows, and any change starts it moving again.

#include "display/SpectrumAnalysisStage.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
    struct Input
    {
        explicit Input (float level)
        {
            for (size_t k = 0; k < db.size(); ++k)
                db[k] = level - 10.0f * std::sin ((float) k * 0.01f);
        }

        SpectrumAnalyzer::Spectrum spectrum() const   { return { db.data(), (int) db.size(), 4096, 48000.0 }; }

        std::vector<float> db = std::vector<float> (2049);
    };

    /** Ticks until a tick changes nothing; the number of ticks it moved for. */
    int ticksUntilRest (SpectrumAnalysisStage& stage, const Input& input, const Input* right, float tilt, int bands)
    {
        const auto rightSpectrum = right != nullptr ? right->spectrum() : SpectrumAnalyzer::Spectrum {};

        for (int tick = 0; tick < 100000; ++tick)
            if (! stage.advance (input.spectrum(), right != nullptr ? &rightSpectrum : nullptr, tilt, bands))
                return tick;

        return -1;
    }
}

TEST (SpectrumAnalysisStage, ASteadyInputComesToRestAndAChangeMovesItAgain)
{
    struct Case { const char* what; float from, to, decayPerTick, tilt; int bands; bool stereo; int atMostTicks; };

    // At 30 ticks a second: rising takes a moment (attack), falling by the DR window (3 s: a
    // decay of 1/90 per tick; 30 s: 1/900).
    const Case cases[] {
        { "sound after the floor, bands shown",     -100.0f, -30.0f, 1.0f / 90.0f,  0.0f, 31, false, 1200 },
        { "silence after sound, 3 s DR window",     -30.0f, -100.0f, 1.0f / 90.0f,  0.0f, 124, false, 1200 },
        { "silence after sound, 30 s DR window",    -30.0f, -100.0f, 1.0f / 900.0f, 0.0f, 31, false, 12000 },
        { "stereo combined and tilted, no bands",   -60.0f, -20.0f, 1.0f / 90.0f,  4.5f, 0, true, 1200 },
    };

    for (const auto& c : cases)
    {
        SpectrumAnalysisStage stage;
        stage.setEnvelopeDecayPerTick (c.decayPerTick);
        const Input before (c.from), after (c.to);
        stage.startFrom (before.spectrum());
        ASSERT_GE (ticksUntilRest (stage, before, c.stereo ? &before : nullptr, c.tilt, c.bands), 0) << c.what;

        const auto ticks = ticksUntilRest (stage, after, c.stereo ? &after : nullptr, c.tilt, c.bands);
        EXPECT_GT (ticks, 0) << c.what;
        EXPECT_LE (ticks, c.atMostTicks) << c.what;

        // At rest on exactly what it follows: the trace, the peak hold and both envelopes.
        if (! c.stereo && juce::exactlyEqual (c.tilt, 0.0f))
        {
            EXPECT_EQ (stage.getSmoothedSpectrum(), after.db) << c.what;
            EXPECT_EQ (stage.getPeakSpectrum(), after.db) << c.what;
            EXPECT_EQ (stage.getSpectrumEnvelopeMax(), after.db) << c.what;
            EXPECT_EQ (stage.getSpectrumEnvelopeMin(), after.db) << c.what;
        }

        if (c.bands > 0)
        {
            EXPECT_EQ (stage.getBandEnvelopeMax(), stage.getBandLevels()) << c.what;
        }

        // One bin a hundredth of a dB higher moves it again.
        auto nudged = after;
        nudged.db[700] += 0.01f;
        EXPECT_TRUE (stage.advance (nudged.spectrum(), nullptr, c.tilt, c.bands)) << c.what;
    }
}

TEST (SpectrumAnalysisStage, AChangeOfGeometryOrBandsCountsAsAChange)
{
    SpectrumAnalysisStage stage;
    const Input input (-40.0f);
    stage.startFrom (input.spectrum());
    ASSERT_GE (ticksUntilRest (stage, input, nullptr, 0.0f, 31), 0);

    // The same values at another rate, another band grid, or with the bands hidden and shown.
    auto otherRate = input.spectrum();
    otherRate.sampleRate = 44100.0;
    EXPECT_TRUE (stage.advance (otherRate, nullptr, 0.0f, 31));
    ASSERT_GE (ticksUntilRest (stage, input, nullptr, 0.0f, 31), 0);
    EXPECT_TRUE (stage.advance (input.spectrum(), nullptr, 0.0f, 62));
}
