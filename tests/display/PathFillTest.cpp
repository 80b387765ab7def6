/*
 * Holds PathFill::fill to the result of juce::Graphics::fillPath, pixel by pixel. Each random path
 * is drawn once by JUCE over the whole picture, then by PathFill over two lists of rectangles.
 * Pixels inside a list must equal JUCE's and those outside must equal the background. The suite
 * runs once for each value of its bool parameter.
 */
#include "display/PathFill.h"

#include "tests/support/PixelPaths.h"

#include <gtest/gtest.h>

#include <random>

using PathFilling = EitherPixelPath;

TEST_P (PathFilling, FillsToTheBitAsJuceFillsAPathAndOnlyWithinTheArea)
{
    // The dance's polygons (the band between two polylines across the picture) and arbitrary
    // ones that cross themselves or leave the picture, translucent and opaque, at the display
    // scales the view meets, over a busy premultiplied background.
    std::mt19937 random (19);
    // Both coordinate ranges reach past the 120 x 90 picture, so corners also land beyond all four
    // edges.
    std::uniform_real_distribution<float> across (-15.0f, 135.0f), down (-10.0f, 95.0f), spread (0.0f, 25.0f);
    std::uniform_int_distribution<int> channel (0, 255), corners (3, 9);

    const auto randomPath = [&] (int i)
    {
        juce::Path path;

        if (i % 2 == 0)
        {
            std::vector<juce::Point<float>> upper, lower;

            for (float x = across (random) * 0.3f; x < 130.0f; x += 3.0f + spread (random))
            {
                const auto y = down (random);
                upper.push_back ({ x, y });
                lower.push_back ({ x, y + spread (random) });
            }

            if (upper.size() < 2)
                return path;

            path.startNewSubPath (upper.front());

            for (size_t p = 1; p < upper.size(); ++p)
                path.lineTo (upper[p]);

            // The lower edge is walked backwards so the outline goes round the band. Testing p
            // before the decrement lets the unsigned index reach 0 and stop without wrapping.
            for (auto p = lower.size(); p-- > 0;)
                path.lineTo (lower[p]);
        }
        else
        {
            path.startNewSubPath (across (random), down (random));

            // The subpath's start is the first corner, so c corners need c - 1 lines: 3 corners
            // give 2 lines, and closing adds the third side.
            for (int c = corners (random); --c > 0;)
                path.lineTo (across (random), down (random));
        }

        path.closeSubPath();
        return path;
    };

    for (const auto scale : { 1.0f, 1.5f, 2.0f })
    {
        juce::Image background (juce::Image::ARGB, (int) (120 * scale), (int) (90 * scale), true, juce::SoftwareImageType());

        for (int y = 0; y < background.getHeight(); ++y)
            for (int x = 0; x < background.getWidth(); ++x)
                background.setPixelAt (x, y, juce::Colour ((juce::uint8) channel (random), (juce::uint8) channel (random),
                                                           (juce::uint8) channel (random), (juce::uint8) channel (random)));

        for (int i = 0; i < 120; ++i)
        {
            const auto path = randomPath (i);
            const auto colour = juce::Colour ((juce::uint8) channel (random), (juce::uint8) channel (random), (juce::uint8) channel (random),
                                              i % 7 == 0 ? (juce::uint8) 255 : (juce::uint8) channel (random));
            const auto transform = juce::AffineTransform::scale (scale);

            // A juce::Image shares its pixels when copied plainly, so createCopy keeps the
            // background untouched for the later fills and comparisons.
            auto expected = background.createCopy();
            {
                juce::Graphics g (expected);
                g.addTransform (transform);
                g.setColour (colour);
                g.fillPath (path);
            }

            // Everywhere, and within two rectangles only (pixels, one of them past the picture).
            const auto w = background.getWidth(), h = background.getHeight();
            // At scale 1 these are { 24, 22, 40, 45 } and { 80, -5, 120, 30 }. The second starts 5
            // rows above the picture and runs 80 columns past its right edge, so the fill has to
            // clip it.
            juce::RectangleList<int> someOfIt ({ w / 5, h / 4, w / 3, h / 2 });
            someOfIt.add ({ w * 2 / 3, -5, w, h / 3 });

            for (const auto& area : { juce::RectangleList<int> (background.getBounds()), someOfIt })
            {
                auto actual = background.createCopy();
                PathFill::fill (juce::Image::BitmapData (actual, juce::Image::BitmapData::readWrite), area, path, transform, colour);

                for (int y = 0; y < h; ++y)
                    for (int x = 0; x < w; ++x)
                        ASSERT_EQ (actual.getPixelAt (x, y).getARGB(),
                                   (area.containsPoint ({ x, y }) ? expected : background).getPixelAt (x, y).getARGB())
                            << "scale " << scale << ", path " << i << ", " << area.getNumRectangles() << " rectangles, at " << x << "," << y;
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (PixelPaths, PathFilling, testing::Bool(), pixelPathName);
