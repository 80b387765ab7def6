// The view's analysis stage without a window: a steady input comes to rest in a bounded number
// of ticks, exactly on what it follows, and any change starts it moving again.

#include "display/SpectrumAnalysisStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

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
    struct Case
    {
        const char* what;
        float from, to, decayPerTick, tilt;
        int bands;
        bool stereo;
        int atMostTicks;
        float shownFloor = std::numeric_limits<float>::lowest();
    };

    // At 30 ticks a second: rising takes a moment (attack), falling by the DR window (3 s: a
    // decay of 1/90 per tick; 30 s: 1/900). Where the view shows nothing below -85 dB, silence
    // (-110 to -90 dB here, all of it out of sight) is reached as soon as the envelopes have
    // decayed out of sight too: within 10 s for the 3 s window; the 30 s window's stays in sight
    // for most of a minute, as it should, and then stops instead of creeping on for minutes.
    const Case cases[] {
        { "sound after the floor, bands shown",     -100.0f, -30.0f, 1.0f / 90.0f,  0.0f, 31, false, 1200 },
        { "silence after sound, 3 s DR window",     -30.0f, -100.0f, 1.0f / 90.0f,  0.0f, 124, false, 1200 },
        { "silence after sound, 30 s DR window",    -30.0f, -100.0f, 1.0f / 900.0f, 0.0f, 31, false, 12000 },
        { "stereo combined and tilted, no bands",   -60.0f, -20.0f, 1.0f / 90.0f,  4.5f, 0, true, 1200 },
        { "silence below the view, 3 s DR window",  -30.0f, -100.0f, 1.0f / 90.0f,  0.0f, 124, false, 300, -85.0f },
        { "silence below the view, 30 s DR window", -30.0f, -100.0f, 1.0f / 900.0f, 0.0f, 31, false, 2700, -85.0f },
        { "sound after silence below the view",     -100.0f, -30.0f, 1.0f / 90.0f,  0.0f, 31, false, 1200, -85.0f },
    };

    for (const auto& c : cases)
    {
        SpectrumAnalysisStage stage;
        stage.setEnvelopeDecayPerTick (c.decayPerTick);
        stage.setLowestShownDb (c.shownFloor);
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

// Once a tick changes nothing, the same numbered spectra and settings are not even read. A stage
// fed numbered spectra must stay equal, tick for tick, to one fed the same values unnumbered
// (which works every tick through). Whenever it is at rest on unchanged inputs, it is handed
// a spectrum of NaNs under the old number: reading it would show at once.
TEST (SpectrumAnalysisStage, AtRestTheSameFramesAreNotReadAndNothingIsMissed)
{
    const Input levels[] { Input (-100.0f), Input (-40.0f), Input (-25.0f) };
    Input poisoned (0.0f);
    std::fill (poisoned.db.begin(), poisoned.db.end(), std::numeric_limits<float>::quiet_NaN());

    SpectrumAnalysisStage numbered, anonymous;

    for (auto* stage : { &numbered, &anonymous })
        stage->startFrom (levels[0].spectrum());

    juce::Random random (19);
    int level = 0, rightLevel = 0, bands = 31;
    std::uint64_t frame = 1, rightFrame = 1;
    auto tilt = 0.0f;
    auto stereo = false, lastMoved = true, changedSinceRest = true;
    int restingTicksPoisoned = 0;

    for (int tick = 0; tick < 30000; ++tick)
    {
        // Now and then something new: another spectrum, the same one republished, a setting.
        if (random.nextInt (300) == 0)
        {
            const auto decay = random.nextBool() ? 0.05f : 0.2f;

            switch (random.nextInt (9))
            {
                case 0: level = random.nextInt (3); ++frame; break;
                case 1: ++frame; break;
                case 2: rightLevel = random.nextInt (3); ++rightFrame; break;
                case 3: stereo = ! stereo; break;
                case 4: tilt = tilt > 0.0f ? 0.0f : 3.0f; break;
                case 5: bands = bands == 31 ? 62 : 31; break;
                case 6: for (auto* stage : { &numbered, &anonymous }) stage->setEnvelopeDecayPerTick (decay); break;
                case 7: for (auto* stage : { &numbered, &anonymous }) stage->resetTraces(); break;
                default: for (auto* stage : { &numbered, &anonymous }) stage->aggregateBandMagnitudes (bands); break;
            }

            changedSinceRest = true;
        }

        auto live = levels[level].spectrum();
        auto right = levels[rightLevel].spectrum();
        const auto* rightOrNone = stereo ? &right : nullptr;
        const auto movedAnonymously = anonymous.advance (live, rightOrNone, tilt, bands);

        const auto atRest = ! lastMoved && ! changedSinceRest;

        if (atRest)
        {
            live.db = poisoned.db.data();
            right.db = poisoned.db.data();
            ++restingTicksPoisoned;
        }

        live.frame = frame;
        right.frame = rightFrame;
        const auto moved = numbered.advance (live, rightOrNone, tilt, bands);

        ASSERT_EQ (moved, movedAnonymously) << "tick " << tick;
        ASSERT_EQ (numbered.getSmoothedSpectrum(), anonymous.getSmoothedSpectrum()) << "tick " << tick;
        ASSERT_EQ (numbered.getPeakSpectrum(), anonymous.getPeakSpectrum()) << "tick " << tick;
        ASSERT_EQ (numbered.getSpectrumEnvelopeMin(), anonymous.getSpectrumEnvelopeMin()) << "tick " << tick;
        ASSERT_EQ (numbered.getSpectrumEnvelopeMax(), anonymous.getSpectrumEnvelopeMax()) << "tick " << tick;
        ASSERT_EQ (numbered.getBandLevels(), anonymous.getBandLevels()) << "tick " << tick;
        ASSERT_EQ (numbered.getBandEnvelopeMin(), anonymous.getBandEnvelopeMin()) << "tick " << tick;
        ASSERT_EQ (numbered.getBandEnvelopeMax(), anonymous.getBandEnvelopeMax()) << "tick " << tick;

        lastMoved = moved;
        changedSinceRest = false;
    }

    // The search rested often enough to mean something.
    EXPECT_GT (restingTicksPoisoned, 5000);
}
