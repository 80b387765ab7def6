/*
 * Pins down how applyPointScale derives a stroke's points and caps from its source points, its
 * pointScale stop and a band count. Each test builds strokes with strokeFrom, in places empties or
 * replaces their points, applies the scale and compares the result with sourcePoints, which tells
 * a resampled line from one restored as drawn or left alone. Stops 0 to 8 scale the number of
 * points, 4 meaning as drawn, while stop 9 puts a point on each band centre between the drawn
 * ends.
 */
#include "model/PointScaling.h"

#include <gtest/gtest.h>

namespace
{
    FreehandStroke strokeFrom (std::vector<StrokePoint> points, int pointScale, std::vector<float> caps = {})
    {
        FreehandStroke stroke;
        // The copy has to come before the move below, after which points no longer has a known
        // content.
        stroke.sourcePoints = points;
        stroke.points = std::move (points);
        stroke.sourceCaps = std::move (caps);
        stroke.pointScale = pointScale;
        return stroke;
    }

    /** A straight line from f0 to f1 (log-spaced), level falling from 0 to -30 dB. */
    std::vector<StrokePoint> line (double f0, double f1, int n)
    {
        std::vector<StrokePoint> points;

        for (int i = 0; i < n; ++i)
        {
            // The cast keeps this from being an integer division, and n has to be at least 2 or it
            // divides by zero. From 100 to 1000 Hz with n = 5, i = 2 gives t = 0.5: 316.2 Hz at
            // -15 dB.
            const auto t = (double) i / (n - 1);
            points.emplace_back ((float) (f0 * std::pow (f1 / f0, t)), (float) (-30.0 * t));
        }

        return points;
    }

    // The bands split 20 Hz to 20 kHz evenly in log frequency, and the half step gives the
    // geometric middle: band 7 of 31 is 20 * 1000^(7.5 / 31), about 106.4 Hz.
    double bandCentre (int b, int bands) { return 20.0 * std::pow (1000.0, (b + 0.5) / bands); }
}

TEST (PointScaling, EvenResamplingCountsAndKeepsTheDrawnEnds)
{
    struct Case { int stop, sourcePoints, expectedPoints; };
    const Case cases[] {
        { 3, 10, 5 },    // "1/2"
        { 0, 10, 2 },    // "1/16": round (0.625) = 1, raised to 2
        { 8, 3, 48 },    // "16"
        { 5, 7, 14 },    // "2"
        { 12, 5, 5 },    // out of range: as "∞"; with no bands the line is left alone
        { -2, 40, 3 },   // out of range: as "1/16", round (2.5) = 3
    };

    for (const auto& c : cases)
    {
        auto stroke = strokeFrom (line (100.0, 5000.0, c.sourcePoints), c.stop);
        applyPointScale (stroke, 0);

        ASSERT_EQ ((int) stroke.points.size(), c.expectedPoints) << "stop " << c.stop;

        // Without bands stop 12 leaves the whole stroke alone, so its caps were not filled to
        // match.
        if (c.stop != 12)
        {
            ASSERT_EQ (stroke.caps.size(), stroke.points.size()) << "stop " << c.stop;
        }

        // Compared without a tolerance: the ends must equal the drawn points exactly, not merely
        // come close after interpolation.
        EXPECT_EQ (stroke.points.front(), stroke.sourcePoints.front());
        EXPECT_EQ (stroke.points.back(), stroke.sourcePoints.back());
    }
}

TEST (PointScaling, SpacesResampledPointsEvenlyInTheNormalisedPlane)
{
    auto stroke = strokeFrom ({ { 100.0f, -10.0f }, { 1000.0f, -10.0f }, { 1000.0f, -60.0f } }, 8);
    applyPointScale (stroke, 0);
    ASSERT_EQ (stroke.points.size(), 48u);

    // Distance is measured with frequency on a log axis from 17 Hz to 24 kHz and level from -125
    // to 20 dB, each mapped to 0..1.
    const auto x = [] (float f) { return std::log (f / 17.0) / std::log (24000.0 / 17.0); };
    const auto y = [] (float d) { return (d + 125.0) / 145.0; };
    std::vector<double> gaps;

    for (size_t i = 1; i < stroke.points.size(); ++i)
        gaps.push_back (std::hypot (x (stroke.points[i].first) - x (stroke.points[i - 1].first),
                                    y (stroke.points[i].second) - y (stroke.points[i - 1].second)));

    // Straight segments: every gap is the same, except where a step cuts the corner.
    const auto total = std::hypot (x (1000.0f) - x (100.0f), 0.0) + std::abs (y (-60.0f) - y (-10.0f));
    int evenGaps = 0;

    for (const auto gap : gaps)
        if (std::abs (gap - total / 47.0) < 1.0e-4)
            ++evenGaps;

    // The corner lies 0.3175 / 0.01409 = 22.5 steps along the line, so one of the 47 gaps cuts
    // across it and 46 stay even; 45 leaves one to spare.
    EXPECT_GE (evenGaps, 45);
}

TEST (PointScaling, AsDrawnStopReturnsTheSourceAndFillsMissingCaps)
{
    auto stroke = strokeFrom ({ { 100.0f, -10.0f }, { 200.0f, -20.0f }, { 400.0f, -30.0f } }, 4, { -5.0f });
    // Emptied so that the points can only have come back from sourcePoints.
    stroke.points.clear();
    applyPointScale (stroke, 31);

    EXPECT_EQ (stroke.points, stroke.sourcePoints);
    // The one cap given is kept, and the two missing ones take the level of their own point.
    EXPECT_EQ (stroke.caps, (std::vector<float> { -5.0f, -20.0f, -30.0f }));
}

TEST (PointScaling, CoincidentPointsGiveTheSourceBackOnEveryResamplingStop)
{
    // All points in one place make a line of length zero, which cannot be divided into even steps.
    // The four points come back whatever count the stop asks for, even 4 * 16 = 64 on stop 8.
    for (const auto stop : { 0, 1, 2, 3, 5, 6, 7, 8 })
    {
        auto stroke = strokeFrom ({ { 500.0f, -12.0f }, { 500.0f, -12.0f }, { 500.0f, -12.0f }, { 500.0f, -12.0f } }, stop);
        stroke.points.clear();
        applyPointScale (stroke, 31);
        EXPECT_EQ (stroke.points, stroke.sourcePoints) << "stop " << stop;
        EXPECT_EQ (stroke.caps.size(), 4u);
    }
}

TEST (PointScaling, PerBandStopLandsOnBandCentresBetweenTheDrawnEnds)
{
    auto stroke = strokeFrom (line (100.0, 1000.0, 20), 9);
    applyPointScale (stroke, 31);

    ASSERT_EQ (stroke.points.size(), 13u);
    EXPECT_EQ (stroke.points.front(), stroke.sourcePoints.front());
    EXPECT_EQ (stroke.points.back(), stroke.sourcePoints.back());

    for (int b = 7; b <= 17; ++b)
    {
        // Index 0 is the drawn start, so band 7, the first centre above 100 Hz, sits at index 1
        // and band 17 at index 11; with the drawn end that makes 13.
        const auto& p = stroke.points[(size_t) (b - 6)];
        EXPECT_NEAR (p.first, bandCentre (b, 31), 1.0e-2) << "band " << b;

        // The line falls 30 dB over the decade, linearly in log frequency.
        const auto expectedDb = -30.0 * std::log10 (bandCentre (b, 31) / 100.0);
        EXPECT_NEAR (p.second, expectedDb, 1.0e-3) << "band " << b;
        EXPECT_NEAR (stroke.caps[(size_t) (b - 6)], p.second, 1.0e-3);
    }

    // Written-out frequencies, so that an error in bandCentre itself would show as well.
    EXPECT_NEAR (stroke.points[1].first, 106.0, 1.0);
    EXPECT_NEAR (stroke.points[11].first, 988.0, 1.0);
}

TEST (PointScaling, PerBandStopFollowsAStrokeDrawnRightToLeft)
{
    auto points = line (100.0, 1000.0, 20);
    std::reverse (points.begin(), points.end());
    auto stroke = strokeFrom (points, 9);
    applyPointScale (stroke, 31);

    ASSERT_EQ (stroke.points.size(), 13u);
    EXPECT_EQ (stroke.points.front(), stroke.sourcePoints.front());

    for (size_t i = 1; i < stroke.points.size(); ++i)
        EXPECT_LT (stroke.points[i].first, stroke.points[i - 1].first);

    // Drawn from 1000 Hz downwards, the stroke meets the centre of band 17 first, at about 988 Hz.
    EXPECT_NEAR (stroke.points[1].first, bandCentre (17, 31), 1.0e-2);
}

TEST (PointScaling, DegenerateOrBandlessCasesLeaveTheLineAsDrawn)
{
    // Inside band 10 of 31 (about 182..227 Hz, centre 203 Hz) but short of its centre.
    auto inside = strokeFrom ({ { 185.0f, -10.0f }, { 195.0f, -12.0f }, { 200.0f, -14.0f } }, 9);
    inside.points.clear();
    applyPointScale (inside, 31);
    // No centre falls between 185 and 200 Hz, since bandCentre puts bands 9 and 10 at about 166
    // and 208 Hz, so the drawn points come back.
    EXPECT_EQ (inside.points, inside.sourcePoints);

    auto noBands = strokeFrom (line (100.0, 1000.0, 5), 9);
    // A marker unlike the source: finding it afterwards shows that the points were neither
    // resampled nor restored.
    noBands.points = { { 1.0f, 2.0f } };
    applyPointScale (noBands, 0);
    EXPECT_EQ (noBands.points, (std::vector<StrokePoint> { { 1.0f, 2.0f } }));

    auto single = strokeFrom ({ { 300.0f, -3.0f } }, 3);
    single.points.clear();
    applyPointScale (single, 31);
    // A single point is not a line, and here the points stay empty rather than being filled from
    // the source.
    EXPECT_TRUE (single.points.empty());
}
