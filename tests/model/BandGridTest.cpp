// The RTA band grid and the view range's mapping: the two coordinate systems every view shares.
#include "model/BandGrid.h"
#include "plugin/ViewportRange.h"

#include <gtest/gtest.h>

TEST (BandGrid, EdgesCentresAndBandsAgree)
{
    for (const auto bands : { 10, 30, 31, 124 })
    {
        EXPECT_DOUBLE_EQ (BandGrid::edge (0, bands), 20.0);
        EXPECT_NEAR (BandGrid::edge (bands, bands), 20000.0, 1.0e-9);

        for (int b = 0; b < bands; ++b)
        {
            const auto centre = BandGrid::centre (b, bands);
            EXPECT_NEAR (centre, std::sqrt (BandGrid::edge (b, bands) * BandGrid::edge (b + 1, bands)), centre * 1.0e-12);
            EXPECT_EQ (BandGrid::bandOf (centre, bands), b);
        }
    }

    // Outside the grid: the first band below it (and for what is not a number), the last above.
    EXPECT_EQ (BandGrid::bandOf (5.0, 31), 0);
    EXPECT_EQ (BandGrid::bandOf (std::nan (""), 31), 0);
    EXPECT_EQ (BandGrid::bandOf (24000.0, 31), 30);
    EXPECT_EQ (BandGrid::bandOf (1000.0, 0), 0);
}

TEST (ViewportMapping, MapsBothWaysOnARectangle)
{
    ViewportRange range;
    range.setFrequencyRange (50.0f, 12800.0f);   // eight octaves
    range.setDBRange (-80.0f, 0.0f);
    const auto axes = range.mappingFor (800.0f, 400.0f, 40.0f, 10.0f);

    EXPECT_FLOAT_EQ (axes.xOf (50.0f), 40.0f);
    EXPECT_NEAR (axes.xOf (800.0f), 40.0f + 400.0f, 1.0e-3f) << "four octaves up: halfway";
    EXPECT_NEAR (axes.xOf (12800.0f), 840.0f, 1.0e-3f);
    EXPECT_NEAR (axes.proportionOf (800.0f), 0.5f, 1.0e-6f);
    EXPECT_FLOAT_EQ (axes.yOf (0.0f), 10.0f);
    EXPECT_FLOAT_EQ (axes.yOf (-80.0f), 410.0f);
    EXPECT_FLOAT_EQ (axes.clampedYOf (-120.0f), 410.0f);
    EXPECT_FLOAT_EQ (axes.clampedYOf (6.0f), 10.0f);

    for (const auto f : { 50.0f, 63.0f, 1000.0f, 12800.0f })
        EXPECT_NEAR (axes.frequencyAt (axes.xOf (f)), f, f * 1.0e-5f);

    for (const auto db : { -80.0f, -33.3f, 0.0f })
        EXPECT_NEAR (axes.levelAt (axes.yOf (db)), db, 1.0e-4f);

    EXPECT_NEAR (axes.frequencyAt (440.0), 800.0, 1.0e-3) << "in double precision for the columns' edges";

    // A rectangle narrower than a pixel maps back as one a pixel wide, never to infinity.
    const auto empty = range.mappingFor (0.0f, 0.0f);
    EXPECT_TRUE (std::isfinite (empty.frequencyAt (0.5f)));
    EXPECT_TRUE (std::isfinite (empty.levelAt (0.5f)));
}
