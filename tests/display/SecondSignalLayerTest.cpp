/*
 * Drives a layer tick by tick and checks how its values chase a spectrum above a floor of -100 dB.
 * A tick covers 0.3 of the remaining distance upwards or 0.05 downwards, and advance() tells
 * whether anything changed. A null spectrum makes the floor the target, and the layer counts as
 * shown until its values are close to it.
 */
#include "display/SecondSignalLayer.h"

#include <gtest/gtest.h>

namespace
{
    SpectrumAnalyzer::Spectrum spectrumOf (const std::vector<float>& db, std::uint64_t frame, int fftSize = 8)
    {
        // The result points into db, so the vector must outlive it; a temporary would leave it
        // dangling.
        return { db.data(), (int) db.size(), fftSize, 48000.0, frame };
    }
}

TEST (SecondSignalLayer, RisesQuicklyFallsSlowlyAndFadesOutWithoutItsSignal)
{
    SecondSignalLayer layer;
    EXPECT_FALSE (layer.advance (nullptr)) << "no signal ever: nothing to draw, nothing changes";
    EXPECT_FALSE (layer.isShown());

    const std::vector<float> loud { -20.0f, -100.0f, -60.0f }, quiet { -40.0f, -100.0f, -60.0f };
    const auto arriving = spectrumOf (loud, 1);
    EXPECT_TRUE (layer.advance (&arriving));
    // -20 lies 80 dB above the floor, so the first tick gives -100 + 24 = -76.
    EXPECT_NEAR (layer.getSpectrum()[0], -100.0f + 80.0f * 0.3f, 1.0e-4f);
    EXPECT_EQ (layer.getSpectrum()[1], -100.0f);
    EXPECT_NEAR (layer.getSpectrum()[2], -100.0f + 40.0f * 0.3f, 1.0e-4f);
    EXPECT_TRUE (layer.isShown());
    EXPECT_EQ (layer.getBinMapping().fftSize, 8);

    // The same spectrum keeps pulling until it arrives, then a tick on it changes nothing.
    const auto steady = spectrumOf (loud, 1);
    int ticks = 1;

    while (layer.advance (&steady))
        ASSERT_LT (++ticks, 100);

    EXPECT_EQ (layer.getSpectrum()[0], -20.0f) << "a value within a step too small to see is at its target";
    const auto revision = layer.getRevision();
    EXPECT_FALSE (layer.advance (&steady));
    EXPECT_EQ (layer.getRevision(), revision);

    // A quieter spectrum is followed at 0.05 of the way a tick.
    const auto softer = spectrumOf (quiet, 2);
    EXPECT_TRUE (layer.advance (&softer));
    EXPECT_NEAR (layer.getSpectrum()[0], -20.0f - 20.0f * 0.05f, 1.0e-4f);
    EXPECT_GT (layer.getRevision(), revision);

    // Gone: it falls to the floor, and is no longer drawn once every value is at -99 or below.
    ticks = 0;

    while (layer.isShown())
    {
        EXPECT_TRUE (layer.advance (nullptr));
        ASSERT_LT (++ticks, 400);
    }

    // Bin 0 starts the fade at -21, 79 dB up; losing 5 % a tick, it needs 86 ticks to come within
    // 1 dB of the floor.
    EXPECT_GT (ticks, 80) << "it fades over seconds, it does not vanish";

    // Hidden comes before rest: values between -99 and -100 still move, so advance() stays true a
    // while longer.
    while (layer.advance (nullptr))
        ASSERT_LT (++ticks, 600);

    EXPECT_EQ (layer.getSpectrum()[0], -100.0f);
}

TEST (SecondSignalLayer, ANewBinGeometryStartsFromTheFloor)
{
    SecondSignalLayer layer;
    const std::vector<float> a { -10.0f, -10.0f, -10.0f }, b { -10.0f, -10.0f, -10.0f, -10.0f, -10.0f };
    const auto first = spectrumOf (a, 1);

    for (int i = 0; i < 100; ++i)
        layer.advance (&first);

    ASSERT_EQ (layer.getSpectrum()[0], -10.0f);

    const auto wider = spectrumOf (b, 2, 16);
    EXPECT_TRUE (layer.advance (&wider));
    ASSERT_EQ (layer.getSpectrum().size(), 5u);
    // Carried over, the old -10 would already be at its target; -73 proves the climb began again
    // at -100.
    EXPECT_NEAR (layer.getSpectrum()[4], -100.0f + 90.0f * 0.3f, 1.0e-4f);
    EXPECT_EQ (layer.getBinMapping().fftSize, 16);

    layer.reset();
    EXPECT_FALSE (layer.isShown());
    EXPECT_EQ (layer.getSpectrum()[4], -100.0f);
}
