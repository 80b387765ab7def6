#include "render/CurveRasterizer.h"

#include "tests/support/PixelPaths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>

using CurveRasterizing = EitherPixelPath;

namespace
{
    struct Polyline
    {
        const char* name;
        std::vector<float> x, y;
    };

    /** One vertex every `step` pixels, as the view lays a curve out at a display scale of `step`. */
    Polyline makeCurve (const char* name, int columns, float step, const std::function<float (int)>& yOf)
    {
        Polyline p { name, {}, {} };

        for (int i = 0; i < columns; ++i)
        {
            p.x.push_back ((float) i * step);
            p.y.push_back (yOf (i) * step);
        }

        return p;
    }

    struct Difference
    {
        int largest = 0;         // of any channel of any pixel
        double mean = 0.0;       // over the pixels either picture touches
        double inkRatio = 1.0;   // the alpha summed over the picture, this one's over JUCE's
    };

    Difference compare (const juce::Image& actual, const juce::Image& expected)
    {
        Difference d;
        double sum = 0.0, inkActual = 0.0, inkExpected = 0.0;
        int touched = 0;

        for (int y = 0; y < actual.getHeight(); ++y)
        {
            for (int x = 0; x < actual.getWidth(); ++x)
            {
                const auto a = actual.getPixelAt (x, y), e = expected.getPixelAt (x, y);

                if (a.getARGB() == 0 && e.getARGB() == 0)
                    continue;

                ++touched;
                const auto channel = std::abs ((int) a.getAlpha() - (int) e.getAlpha());
                d.largest = juce::jmax (d.largest, channel);
                sum += channel;
                inkActual += a.getAlpha();
                inkExpected += e.getAlpha();
            }
        }

        d.mean = touched > 0 ? sum / touched : 0.0;
        d.inkRatio = inkExpected > 0.0 ? inkActual / inkExpected : (inkActual > 0.0 ? 0.0 : 1.0);
        return d;
    }

    juce::Image strokedByJuce (const Polyline& p, int width, int height, float thickness, juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        juce::Path path;
        path.startNewSubPath (p.x[0], p.y[0]);

        for (size_t i = 1; i < p.x.size(); ++i)
            path.lineTo (p.x[i], p.y[i]);

        juce::Graphics g (image);
        g.setColour (colour);
        g.strokePath (path, juce::PathStrokeType (thickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));
        return image;
    }

    juce::Image strokedByRasterizer (CurveRasterizer& rasterizer, const Polyline& p, int width, int height,
                                     float thickness, juce::Colour colour)
    {
        juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
        rasterizer.stroke (juce::Image::BitmapData (image, juce::Image::BitmapData::readWrite),
                           p.x.data(), p.y.data(), (int) p.x.size(), thickness, colour);
        return image;
    }
}

std::vector<Polyline> curveCases()
{
    std::mt19937 random (7);
    std::uniform_real_distribution<float> jump (-35.0f, 35.0f);
    std::vector<float> jagged (700);

    for (auto& v : jagged)
        v = 150.0f + jump (random);

    return {
        makeCurve ("smooth", 600, 1.0f, [] (int i) { return 150.0f + 80.0f * std::sin ((float) i * 0.02f); }),
        makeCurve ("jagged, as an order-16 capture", 600, 1.0f, [=] (int i) { return jagged[(size_t) i]; }),
        makeCurve ("jagged at a display scale of 1.5", 400, 1.5f, [=] (int i) { return jagged[(size_t) i] * 0.66f; }),
        makeCurve ("flat, on a row boundary", 600, 1.0f, [] (int) { return 120.0f; }),
        makeCurve ("flat, across a row", 600, 1.0f, [] (int) { return 120.4f; }),
        makeCurve ("gentle slope", 600, 1.0f, [] (int i) { return 40.0f + (float) i * 0.37f; }),
        makeCurve ("saw teeth of 3 px", 600, 1.0f, [] (int i) { return 150.0f + 3.0f * (float) (i % 4); }),
        makeCurve ("single spikes", 600, 1.0f, [] (int i) { return i % 50 == 25 ? 20.0f : 250.0f; }),
        makeCurve ("leaving the picture", 600, 1.0f, [] (int i) { return -400.0f + (float) i * 1.7f; }),
    };
}

/** The stroke's true coverage, near enough: JUCE strokes it at eight times the size, and each
    pixel takes the mean of its 64. */
juce::Image trueCoverage (const Polyline& p, int width, int height, float thickness)
{
    constexpr int factor = 8;
    Polyline big { p.name, p.x, p.y };

    for (auto& v : big.x)  v *= (float) factor;
    for (auto& v : big.y)  v *= (float) factor;

    const auto fine = strokedByJuce (big, width * factor, height * factor, thickness * factor, juce::Colours::white);
    juce::Image result (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    const juce::Image::BitmapData from (fine, juce::Image::BitmapData::readOnly);

    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            int sum = 0;

            for (int j = 0; j < factor; ++j)
                for (int i = 0; i < factor; ++i)
                    sum += from.getPixelColour (x * factor + i, y * factor + j).getAlpha();

            const auto alpha = (juce::uint8) ((sum + factor * factor / 2) / (factor * factor));
            result.setPixelAt (x, y, juce::Colour (alpha, alpha, alpha, alpha));
        }
    }

    return result;
}

TEST_P (CurveRasterizing, StrokesCurvesAsJuceDoesWithinAFewLevels)
{
    // Opaque white, so a difference of coverage shows whole: in the view the stroke is drawn at
    // 45 % and then seen through the snapshot's opacity, which shrinks every difference further.
    // The largest differences are the tips of spikes, where JUCE counts the overlap of the two
    // sides and the bevel within one scanline twice (see the next test).
    CurveRasterizer rasterizer;

    for (const auto& c : curveCases())
    {
        SCOPED_TRACE (c.name);
        const auto expected = strokedByJuce (c, 600, 300, 1.5f, juce::Colours::white);
        const auto actual = strokedByRasterizer (rasterizer, c, 600, 300, 1.5f, juce::Colours::white);
        const auto d = compare (actual, expected);

        EXPECT_LE (d.largest, 96);
        EXPECT_LT (d.mean, 6.0);
        EXPECT_NEAR (d.inkRatio, 1.0, 0.015);
    }
}

TEST_P (CurveRasterizing, CoversEachPixelByTheStrokesArea)
{
    // Against the area of the stroke in each pixel, for curves without sharp spikes. (At a spike
    // JUCE's own outline differs: where the inner edges of a narrow V do not meet within their
    // segments, its stroker fills part of the V's inside, which the band-and-joint shape here
    // leaves open; the test above bounds that.)
    CurveRasterizer rasterizer;

    for (const auto& whole : curveCases())
    {
        if (std::string (whole.name).find ("jagged") != std::string::npos || std::string (whole.name) == "single spikes")
            continue;

        // A strip of the curve keeps the eight-times picture small.
        Polyline c { whole.name, {}, {} };

        for (size_t i = 0; i < whole.x.size() && whole.x[i] < 120.0f; ++i)
        {
            c.x.push_back (whole.x[i]);
            c.y.push_back (whole.y[i]);
        }

        SCOPED_TRACE (c.name);
        const auto truth = trueCoverage (c, 120, 300, 1.5f);
        const auto d = compare (strokedByRasterizer (rasterizer, c, 120, 300, 1.5f, juce::Colours::white), truth);

        EXPECT_LE (d.largest, 4);
        EXPECT_LT (d.mean, 1.5);    // JUCE's blend of a partial coverage rounds one level down
        EXPECT_NEAR (d.inkRatio, 1.0, 0.01);
    }
}

TEST_P (CurveRasterizing, DrawsNothingOutsideThePictureAndStopsAtTheFirstGap)
{
    CurveRasterizer rasterizer;
    const float x[] { -50.0f, -20.0f, 10.0f, 20.0f, 30.0f, 40.0f };
    const float y[] { 10.0f, 10.0f, 10.0f, 10.0f, std::numeric_limits<float>::quiet_NaN(), 10.0f };

    juce::Image image (juce::Image::ARGB, 40, 20, true, juce::SoftwareImageType());
    rasterizer.stroke (juce::Image::BitmapData (image, juce::Image::BitmapData::readWrite), x, y, 6, 1.5f, juce::Colours::white);

    // Drawn from the left edge to x = 20, where the curve meets its first unreadable point.
    EXPECT_EQ (image.getPixelAt (0, 10).getAlpha(), 190);    // 3/4 covered, through JUCE's blend
    EXPECT_EQ (image.getPixelAt (19, 10).getAlpha(), 190);
    EXPECT_EQ (image.getPixelAt (20, 10).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (35, 10).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (5, 5).getAlpha(), 0);

    // The same polyline on a picture too small to hold it, and on an empty one: nothing breaks.
    juce::Image tiny (juce::Image::ARGB, 1, 1, true, juce::SoftwareImageType());
    rasterizer.stroke (juce::Image::BitmapData (tiny, juce::Image::BitmapData::readWrite), x, y, 6, 1.5f, juce::Colours::white);
    EXPECT_EQ (tiny.getPixelAt (0, 0).getAlpha(), 0);
}

TEST_P (CurveRasterizing, PointsFarOutsideAndImpossibleWidthsAreSafe)
{
    // Coordinates beyond the range of an int are held in float before they become sample
    // indices, so a segment reaching far past the picture still draws its visible part; a
    // width that is not finite and positive draws nothing.
    CurveRasterizer rasterizer;
    constexpr auto inf = std::numeric_limits<float>::infinity();

    struct Case { const char* name; float x0, x1, thickness; bool drawn; };
    const Case cases[] {
        { "ends far right",         10.0f,     3.0e8f,  1.5f,  true },
        { "starts far left",        -3.0e9f,   30.0f,   1.5f,  true },
        { "both ends far out",      -1.0e12f,  1.0e12f, 1.5f,  true },
        { "infinite width",         0.0f,      40.0f,   inf,   false },
        { "not-a-number width",     0.0f,      40.0f,   std::numeric_limits<float>::quiet_NaN(), false },
        { "negative width",         0.0f,      40.0f,   -2.0f, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const float x[] { c.x0, c.x1 };
        const float y[] { 10.0f, 10.0f };
        juce::Image image (juce::Image::ARGB, 40, 20, true, juce::SoftwareImageType());
        rasterizer.stroke (juce::Image::BitmapData (image, juce::Image::BitmapData::readWrite), x, y, 2, c.thickness, juce::Colours::white);

        const auto inStroke = std::max (0, (int) std::max (c.x0, 0.0f)) + 5;
        EXPECT_EQ (image.getPixelAt (inStroke, 10).getAlpha(), c.drawn ? 190 : 0);
        EXPECT_EQ (image.getPixelAt (inStroke, 3).getAlpha(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P (Paths, CurveRasterizing, testing::Bool(), pixelPathName);
