/*
 * Holds SolidRectFill to JUCE's software drawing, pixel for pixel, on both pixel paths. Random
 * rectangles are filled on two copies of one background, once through juce::Graphics under a scale
 * transform and once through SolidRectFill, which takes the same unscaled rectangle and the scale
 * as an argument. Plain colours, a vertical gradient and a gradient cut into clipped pieces are
 * compared this way. The last test takes the direct fill as its reference and checks that a queue,
 * filled band by band, gives the same picture.
 */
#include "render/SolidRectFill.h"

#include "tests/support/PixelPaths.h"

#include <gtest/gtest.h>

#include <random>

using SolidRectFilling = EitherPixelPath;

TEST_P (SolidRectFilling, FillsToTheBitAsJuceFillsARectangle)
{
    // Over a busy background, at the display scales the view meets: whole and fractional edges,
    // rectangles thinner than a pixel either way, partly or wholly outside the picture, and
    // translucent as well as opaque colours.
    std::mt19937 random (11);
    // Positions and sizes are in units before scaling, so one rectangle meets the picture
    // differently at each scale. At 1.0 a position of 90 starts inside the 100 columns; at 2.0 it
    // becomes 180 and the rectangle lies wholly outside. A position of -12 with a width below 12
    // is outside on the near side.
    std::uniform_real_distribution<float> position (-12.0f, 110.0f), size (0.0f, 30.0f), thin (0.05f, 1.2f);
    std::uniform_int_distribution<int> channel (0, 255);

    for (const auto scale : { 1.0f, 1.25f, 1.5f, 2.0f })
    {
        juce::Image background (juce::Image::ARGB, 100, 80, true, juce::SoftwareImageType());

        for (int y = 0; y < background.getHeight(); ++y)
            for (int x = 0; x < background.getWidth(); ++x)
                background.setPixelAt (x, y, juce::Colour ((juce::uint8) channel (random), (juce::uint8) channel (random),
                                                           (juce::uint8) channel (random), (juce::uint8) channel (random)));

        for (int i = 0; i < 400; ++i)
        {
            auto area = juce::Rectangle<float> (position (random), position (random), size (random), size (random));

            if (i % 4 == 1)  area.setWidth (thin (random));
            if (i % 4 == 2)  area.setHeight (thin (random));
            // Of every eight rectangles two are thin across, two are thin in height, and one
            // starts at a whole position but keeps its fractional size. The remaining three stay
            // as drawn. After a scale of 1.25 a whole position may be fractional again, for
            // example 3 becomes 3.75.
            if (i % 8 == 3)  area = area.withPosition (std::round (area.getX()), std::round (area.getY()));

            const auto colour = juce::Colour ((juce::uint8) channel (random), (juce::uint8) channel (random),
                                              (juce::uint8) channel (random),
                                              i % 5 == 0 ? (juce::uint8) 255 : (juce::uint8) channel (random));

            // The background is copied for each rectangle, so a mismatch belongs to the rectangle
            // named in the message and not to one filled earlier.
            auto expected = background.createCopy();
            {
                juce::Graphics g (expected);
                g.addTransform (juce::AffineTransform::scale (scale));
                g.setColour (colour);
                g.fillRect (area);
            }

            auto actual = background.createCopy();
            SolidRectFill::fill (juce::Image::BitmapData (actual, juce::Image::BitmapData::readWrite), area, scale, colour);

            for (int y = 0; y < actual.getHeight(); ++y)
                for (int x = 0; x < actual.getWidth(); ++x)
                    ASSERT_EQ (actual.getPixelAt (x, y).getARGB(), expected.getPixelAt (x, y).getARGB())
                        << "scale " << scale << ", " << area.toString() << " at " << x << "," << y;
        }
    }
}

TEST_P (SolidRectFilling, FillsAVerticalGradientToTheBitAsJuce)
{
    // The live bars: a gradient over the view's height, faint at the bottom, at whole and
    // fractional edges and display scales, on an opaque background.
    std::mt19937 random (12);
    std::uniform_real_distribution<float> position (-12.0f, 110.0f), size (0.0f, 40.0f), thin (0.05f, 1.2f);
    std::uniform_int_distribution<int> channel (0, 255);
    // Both ends have the same red, green and blue, so from top to bottom the gradient runs through
    // alpha alone, from 0x22 to 0x05.
    const juce::Colour top (0x2200c9db), bottom (0x0500c9db);

    for (const auto scale : { 1.0f, 1.25f, 2.0f })
    {
        juce::Image background (juce::Image::ARGB, 100, 120, true, juce::SoftwareImageType());

        for (int y = 0; y < background.getHeight(); ++y)
            for (int x = 0; x < background.getWidth(); ++x)
                background.setPixelAt (x, y, juce::Colour ((juce::uint8) channel (random), (juce::uint8) channel (random),
                                                           (juce::uint8) channel (random), (juce::uint8) 255));

        // The gradient's height is in units before scaling, like the rectangles, so that it spans
        // the picture at every scale: 120 rows at 1.25 make a height of 96. The reference gradient
        // below must use the same height.
        const auto height = (float) background.getHeight() / scale;
        // One gradient serves all rectangles at this scale, since its colours depend on the row in
        // the picture and not on where a rectangle starts.
        const SolidRectFill::VerticalGradient gradient (top, bottom, height, scale);

        for (int i = 0; i < 300; ++i)
        {
            auto area = juce::Rectangle<float> (position (random), position (random), size (random), size (random) * 2.0f);

            if (i % 4 == 1)  area.setWidth (thin (random));
            if (i % 4 == 2)  area.setHeight (thin (random));
            if (i % 8 == 3)  area = area.withPosition (std::round (area.getX()), std::round (area.getY()));

            auto expected = background.createCopy();
            {
                juce::Graphics g (expected);
                g.addTransform (juce::AffineTransform::scale (scale));
                g.setGradientFill (juce::ColourGradient::vertical (top, 0.0f, bottom, height));
                g.fillRect (area);
            }

            auto actual = background.createCopy();
            SolidRectFill::fill (juce::Image::BitmapData (actual, juce::Image::BitmapData::readWrite), area, scale, gradient);

            for (int y = 0; y < actual.getHeight(); ++y)
                for (int x = 0; x < actual.getWidth(); ++x)
                    ASSERT_EQ (actual.getPixelAt (x, y).getARGB(), expected.getPixelAt (x, y).getARGB())
                        << "scale " << scale << ", " << area.toString() << " at " << x << "," << y;

            // Filled piece by piece, as the view rebuilds a frame: strips of 16 columns by a few
            // rows, each clip cutting the bar anywhere, edges and corners included.
            auto pieces = background.createCopy();
            {
                const juce::Image::BitmapData pixels (pieces, juce::Image::BitmapData::readWrite);
                std::uniform_int_distribution<int> cut (1, 40);

                // The clip's height is drawn inside the braces, which are evaluated before the
                // loop adds it to y, so the pieces meet without a gap or an overlap. Either would
                // show, because the gradient is translucent and a pixel blended twice differs from
                // one blended once. The last strip covers columns 96 to 111 of a picture 100 wide,
                // and the last piece of a strip may pass the bottom row, so a clip reaching beyond
                // the picture is tested too.
                for (int x = 0; x < pieces.getWidth(); x += 16)
                    for (int y = 0, rows = 0; y < pieces.getHeight(); y += rows)
                        SolidRectFill::fill (pixels, area, scale, gradient, { x, y, 16, rows = cut (random) });
            }

            for (int y = 0; y < pieces.getHeight(); ++y)
                for (int x = 0; x < pieces.getWidth(); ++x)
                    ASSERT_EQ (pieces.getPixelAt (x, y).getARGB(), expected.getPixelAt (x, y).getARGB())
                        << "in pieces, scale " << scale << ", " << area.toString() << " at " << x << "," << y;
        }
    }
}

TEST_P (SolidRectFilling, QueuedRectanglesFilledBandByBandMatchFillingThemInTurn)
{
    // Overlapping translucent rectangles, where the order of the blends shows in every pixel:
    // bands of any height, and a band beyond the picture, leave the same pixels as filling the
    // rectangles one after the other.
    std::mt19937 random (5);
    std::uniform_real_distribution<float> position (-10.0f, 90.0f), size (0.2f, 40.0f);
    std::uniform_int_distribution<int> channel (0, 255), bandHeight (1, 40);

    for (const auto scale : { 1.0f, 1.5f })
    {
        juce::Image expected (juce::Image::ARGB, 96, 72, true, juce::SoftwareImageType());
        auto actual = expected.createCopy();
        SolidRectFill queue;

        {
            const juce::Image::BitmapData pixels (expected, juce::Image::BitmapData::readWrite);

            for (int i = 0; i < 300; ++i)
            {
                const juce::Rectangle<float> area (position (random), position (random), size (random), size (random));
                const auto colour = juce::Colour ((juce::uint8) channel (random), (juce::uint8) channel (random),
                                                  (juce::uint8) channel (random), (juce::uint8) channel (random));
                SolidRectFill::fill (pixels, area, scale, colour);
                // The queue gets the picture's size but no pixels: nothing is drawn into the
                // second picture until fillRows is called. The rectangles must be added in the
                // same order as they are filled above, since translucent blends do not commute.
                queue.add (area, scale, colour, expected.getWidth(), expected.getHeight());
            }
        }

        // Rows outside this range are not filled below. If the range left out a row that a
        // rectangle touches, the final comparison would find it.
        const auto rows = queue.getRows();
        EXPECT_GE (rows.getStart(), 0);
        EXPECT_LE (rows.getEnd(), actual.getHeight());

        for (auto top = rows.getStart(); top < rows.getEnd();)
        {
            // Only the band's rows change, and only within the columns reported.
            const auto before = actual.createCopy();
            // A band is at least one row high, so the loop moves on, and the last one is cut at
            // the end of the range. With rows 0 to 72, draws of 40 and 35 give the bands 0 to 40
            // and 40 to 72. Each row must be in one band, as a second fill would blend it again.
            const auto bottom = juce::jmin (rows.getEnd(), top + bandHeight (random));
            const auto columns = queue.fillRows (juce::Image::BitmapData (actual, juce::Image::BitmapData::readWrite), { top, bottom });

            for (int y = 0; y < actual.getHeight(); ++y)
                for (int x = 0; x < actual.getWidth(); ++x)
                    ASSERT_TRUE (actual.getPixelAt (x, y) == before.getPixelAt (x, y)
                                  || (y >= top && y < bottom && columns.contains (x))) << x << "," << y;

            top = bottom;
        }

        EXPECT_TRUE (queue.fillRows (juce::Image::BitmapData (actual, juce::Image::BitmapData::readWrite),
                                     { actual.getHeight(), actual.getHeight() + 50 }).isEmpty());

        // This comes after all the bands: a single band holds every rectangle's share of its own
        // rows, so the picture is complete once the last one is filled.
        for (int y = 0; y < actual.getHeight(); ++y)
            for (int x = 0; x < actual.getWidth(); ++x)
                ASSERT_EQ (actual.getPixelAt (x, y).getARGB(), expected.getPixelAt (x, y).getARGB())
                    << "scale " << scale << " at " << x << "," << y;
    }
}

INSTANTIATE_TEST_SUITE_P (Paths, SolidRectFilling, testing::Bool(), pixelPathName);
