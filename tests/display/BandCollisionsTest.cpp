/*
 * Runs a table of level pairs through BandCollisions::find and compares the band and signed
 * difference of every collision with the expected list, in order. The cases pin both limits: how
 * far apart two levels may be, and how far below its own loudest band a level still counts.
 */
#include "display/BandCollisions.h"

#include <gtest/gtest.h>

TEST (BandCollisions, BandsWhereBothAreLoudAndClose)
{
    using Collision = BandCollisions::Collision;
    struct Case
    {
        const char* what;
        std::vector<float> signal, other;
        std::vector<Collision> expected;
    };

    // The difference is signal minus other. In "several bands", band 0 gives -10 - -11 = 1 and
    // band 3 gives -11 - -9 = -2; band 1 is 8 dB apart, and band 2 matches exactly but lies 30 dB
    // under the loudest.
    const Case cases[] {
        { "equal and loud",                      { -10, -40, -40 }, { -10, -40, -40 }, { { 0, 0.0f } } },
        { "3 dB apart still collide",            { -10, -40, -40 }, { -13, -40, -40 }, { { 0, 3.0f } } },
        { "3.5 dB apart do not",                 { -10, -40, -40 }, { -13.5f, -40, -40 }, {} },
        { "the other louder: negative",          { -12, -60, -60 }, { -10, -60, -60 }, { { 0, -2.0f } } },
        { "quiet for one of them (30 dB down)",  { -10, -20, -70 }, { -40, -20, -70 }, { { 1, 0.0f } } },
        { "loud in each one's own terms",        { -50, -90, -90 }, { -52, -90, -90 }, { { 0, 2.0f } } },
        { "both below -80 dB: silence",          { -85, -85, -85 }, { -85, -85, -85 }, {} },
        { "several bands",                       { -10, -12, -40, -11 }, { -11, -20, -40, -9 }, { { 0, 1.0f }, { 3, -2.0f } } },
        { "24 dB down from its loudest is loud", { -10, -34, -60 }, { -10, -34, -60 }, { { 0, 0.0f }, { 1, 0.0f } } },
        { "grids that differ: nothing",          { -10, -10 }, { -10, -10, -10 }, {} },
        { "nothing at all",                      {}, {}, {} },
    };

    for (const auto& c : cases)
    {
        std::vector<Collision> found;
        BandCollisions::find (c.signal, c.other, found);
        // Must stop the test on a mismatch, since the loop below indexes expected by found's size.
        ASSERT_EQ (found.size(), c.expected.size()) << c.what;

        for (size_t i = 0; i < found.size(); ++i)
        {
            EXPECT_EQ (found[i].band, c.expected[i].band) << c.what;
            EXPECT_NEAR (found[i].difference, c.expected[i].difference, 1.0e-4f) << c.what;
        }
    }
}
