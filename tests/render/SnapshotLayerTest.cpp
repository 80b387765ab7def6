/*
 * Checks SnapshotLayer::blendAndClear against JUCE's own transparency layer: the same layer goes
 * over the same background both ways, and the largest difference between the pictures must be 0.
 * The call must also leave the layer clear and return the first row that held anything. The whole
 * test runs once for each value of the Bool parameter that chooses the pixel path.
 */
#include "render/SnapshotLayer.h"
#include "plugin/AnalyzerOptions.h"
#include "tests/support/Pictures.h"

#include "tests/support/PixelPaths.h"

#include <gtest/gtest.h>

using SnapshotLayering = EitherPixelPath;

namespace
{
    /** Premultiplied pixels as drawing leaves them: mostly empty, some faint, some opaque. */
    juce::Image randomLayer (int w, int h, juce::int64 seed)
    {
        juce::Random random (seed);
        juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());

        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                if (random.nextInt (4) == 0)
                {
                    const auto alpha = (juce::uint8) (random.nextBool() ? 255 : random.nextInt (256));
                    image.setPixelAt (x, y, juce::Colour ((juce::uint8) random.nextInt (256), (juce::uint8) random.nextInt (256),
                                                          (juce::uint8) random.nextInt (256), alpha));
                }

        return image;
    }
}

TEST_P (SnapshotLayering, BlendsExactlyAsATransparencyLayerAndLeavesTheLayerClear)
{
    constexpr int w = 53, h = 31;    // not a multiple of the eight pixels passed over at once
    const auto background = randomLayer (w, h, 1);

    for (const auto& option : AnalyzerOptions::snapshotOpacities)
    {
        for (const auto opacity : { option.alpha, 1.0f })
        {
            // Made anew from the same seed for each opacity, because blendAndClear empties the
            // layer it is given.
            auto layer = randomLayer (w, h, 2);

            auto expected = background.createCopy();
            {
                juce::Graphics g (expected);
                g.beginTransparencyLayer (opacity);
                g.drawImageAt (layer, 0, 0);
                g.endTransparencyLayer();
            }

            auto actual = background.createCopy();
            const auto firstRow = SnapshotLayer::blendAndClear (layer, actual, opacity);

            EXPECT_EQ (comparePictures (actual, expected).largest, 0) << "opacity " << opacity;
            EXPECT_EQ (firstRow, 0);
            EXPECT_EQ (comparePictures (layer, juce::Image (juce::Image::ARGB, w, h, true)).largest, 0);
        }
    }

    // A layer drawn only from row 7 down reports row 7; an empty one, the height.
    juce::Image layer (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    auto target = background.createCopy();
    EXPECT_EQ (SnapshotLayer::blendAndClear (layer, target, 0.5f), h);
    // The layer is clear here, as the blends before left it, so this is its one drawn pixel.
    // Column 52 is among the five left over after six steps of eight, so the row must be found
    // from those columns too.
    layer.setPixelAt (w - 1, 7, juce::Colours::red);
    EXPECT_EQ (SnapshotLayer::blendAndClear (layer, target, 0.5f), 7);
}

INSTANTIATE_TEST_SUITE_P (Paths, SnapshotLayering, testing::Bool(), pixelPathName);
