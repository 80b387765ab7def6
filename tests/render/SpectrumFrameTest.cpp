// The frame a scene is drawn into, on its own: what it draws where, what it reports as changed,
// and what it leaves alone.
#include "render/SpectrumFrame.h"

#include <gtest/gtest.h>

namespace
{
    constexpr float width = 160.0f, height = 100.0f;
    const juce::Colour backgroundColour { 0xff102030 }, barColour { 0xffff0000 };

    // A scene with one bar in columns 20 to 49, from the given top down to the bottom edge. The
    // paints are the same each time, so their key stays 1 and two such scenes differ in the bar's
    // top alone.
    SpectrumScene sceneWithBar (float top)
    {
        SpectrumScene scene;
        scene.width = width;
        scene.height = height;
        scene.barPaints = { { barColour, barColour, false } };
        scene.barPaintsKey = 1;
        scene.bars = { { { 20.0f, top, 30.0f, height - top }, 0, true } };
        return scene;
    }

    juce::Image plainBackground()
    {
        // Larger than the frame, because the tests take their background from an offset: starting
        // at (10, 10), a frame of 160 x 100 needs 170 x 110 pixels.
        juce::Image image (juce::Image::RGB, 200, 200, true, juce::SoftwareImageType());
        image.clear (image.getBounds(), backgroundColour);
        return image;
    }
}

// One frame goes through all the steps, and each step is judged against the picture the one before
// it left, so their order matters.
TEST (SpectrumFrame, DrawsTheSceneOverItsBackdropAndReportsOnlyWhatChanged)
{
    int meterPaints = 0;
    SpectrumFrame frame ({}, [&] (juce::Graphics& g, const SpectrumScene::Meter& m)
    {
        ++meterPaints;
        g.setColour (juce::Colours::white);
        g.fillRect (m.clip);
    });

    const auto background = plainBackground();
    ASSERT_TRUE (frame.setBackground (background, { 10, 10 }));
    EXPECT_FALSE (frame.setBackground (background, { 10, 10 })) << "the same background is no change";

    // The backdrop is prepared after the background is set and before the first draw, so that the
    // draw has something to lay the bar on.
    frame.prepareBackdrop (1.0f, width, height, 1, false);
    juce::RectangleList<int> changed;
    auto scene = sceneWithBar (40.0f);
    // The last argument is the number that isShowing is asked about below. Later draws pass a new
    // one each time, and the second shows that a new number over the same scene reports no change.
    frame.draw (scene, 1.0f, 7, &changed, 99);

    EXPECT_TRUE (frame.isShowing (99));
    EXPECT_EQ (frame.getImage().getPixelAt (35, 70), barColour);
    EXPECT_EQ (frame.getImage().getPixelAt (35, 20), backgroundColour) << "above the bar, the backdrop";
    EXPECT_EQ (frame.getImage().getPixelAt (100, 70), backgroundColour);
    EXPECT_TRUE (changed.containsRectangle (frame.getImage().getBounds())) << "a first frame is new everywhere";

    // The same scene again changes nothing.
    changed.clear();
    frame.draw (scene, 1.0f, 7, &changed, 100);
    EXPECT_TRUE (changed.isEmpty());

    // A bar that rises changes the rows between its old and new top, in its columns only.
    changed.clear();
    scene = sceneWithBar (30.0f);
    // The top goes from 40 to 30, so rows 30 to 39 turn from backdrop to bar. Row 35 is among
    // them; row 90 was bar before and still is, and column 120 lies beside the bar.
    frame.draw (scene, 1.0f, 7, &changed, 101);
    EXPECT_EQ (frame.getImage().getPixelAt (35, 35), barColour);
    EXPECT_TRUE (changed.containsPoint ({ 35, 35 }));
    EXPECT_FALSE (changed.containsPoint ({ 35, 90 })) << "the still body is not repainted";
    EXPECT_FALSE (changed.containsPoint ({ 120, 35 }));

    // A meter is drawn by its painter, inside its clip.
    scene.meters.push_back ({ { 100, 10, 8, 8 }, 1000.0f, -20.0f, -30.0f, -10.0f, true });
    changed.clear();
    frame.draw (scene, 1.0f, 7, &changed, 102);
    EXPECT_EQ (meterPaints, 1);
    EXPECT_EQ (frame.getImage().getPixelAt (104, 14), juce::Colours::white);
    EXPECT_TRUE (changed.containsPoint ({ 104, 14 }));

    // Without it again, the backdrop comes back where it was.
    scene.meters.clear();
    frame.draw (scene, 1.0f, 7, &changed, 103);
    EXPECT_EQ (frame.getImage().getPixelAt (104, 14), backgroundColour);
}

TEST (SpectrumFrame, OverNothingThePictureIsTranslucentAndShownWhole)
{
    // Both callbacks may be empty here: the scene has no meters, and the backdrop is prepared
    // without its overlay.
    SpectrumFrame frame ({}, {});
    frame.prepareBackdrop (2.0f, width, height, 1, false);
    const auto scene = sceneWithBar (50.0f);
    frame.draw (scene, 2.0f, 7, nullptr, 99);

    EXPECT_FALSE (frame.isShowing (99)) << "no picture is shown ahead without a background";
    EXPECT_EQ (frame.getImage().getWidth(), 320) << "physical pixels at a scale of 2";
    // Pixel (10, 10) of the frame is point (5, 5) of the scene, left of the bar that starts at 20,
    // which is also where the window is read below.
    EXPECT_EQ (frame.getImage().getPixelAt (10, 10).getAlpha(), 0);

    juce::Image window (juce::Image::ARGB, (int) width, (int) height, true, juce::SoftwareImageType());
    {
        juce::Graphics g (window);
        frame.paintInto (g, 1.0f);
    }

    EXPECT_EQ (window.getPixelAt (5, 5).getAlpha(), 0) << "nothing is laid where nothing was drawn";
}

TEST (SpectrumFrame, TheBackdropIsRedrawnOnlyForANewKey)
{
    int overlays = 0;
    SpectrumFrame frame ([&] (juce::Graphics& g, float, float)
    {
        ++overlays;
        g.setColour (juce::Colours::green);
        g.fillRect (0, 0, 10, 10);
    }, {});

    frame.setBackground (plainBackground(), {});
    frame.prepareBackdrop (1.0f, width, height, 5, true);
    // The same scale, size and key again must not call the overlay painter; a new key alone must,
    // though all else is equal.
    frame.prepareBackdrop (1.0f, width, height, 5, true);
    EXPECT_EQ (overlays, 1);

    frame.prepareBackdrop (1.0f, width, height, 6, true);
    EXPECT_EQ (overlays, 2);

    // The bar starts at column 20 and so leaves the overlay's square of 10 x 10 uncovered.
    frame.draw (sceneWithBar (50.0f), 1.0f, 7, nullptr, 1);
    EXPECT_EQ (frame.getImage().getPixelAt (5, 5), juce::Colours::green) << "the overlay is part of the backdrop";
}

TEST (SpectrumFrame, AFrameRebuiltOnlyWhereItsBarsMovedIsTheFrameDrawnWhole)
{
    // Bands as the view lays them out: each a body, an envelope zone above it (now and then none)
    // and a level line, with edges a fraction of a pixel apart from their neighbours'. Their
    // edges jump far from one frame to the next, further than the strips' spans join across.
    // Each frame must come out as a frame drawn from nothing, and everything that changed must
    // be reported.
    constexpr int bands = 9;
    juce::Random random (11);

    const auto bandsScene = [&]
    {
        SpectrumScene scene;
        scene.width = width;
        scene.height = height;
        scene.barPaints = { { juce::Colour (0xff2080a0), juce::Colour (0xff103040), true },
                            { juce::Colour (0x9940c0e0), juce::Colour (0x44206080), true },
                            { juce::Colour (0xccffffff), juce::Colour (0xccffffff), false } };
        scene.barPaintsKey = 1;
        float tops[bands], zones[bands];

        // Bodies, zones and level lines go into the scene in three passes, so that each line comes
        // after the body and zone it lies on. A pitch of 17.6 and a width of 16.9 leave 0.7
        // between neighbours, and the ninth band ends at 159, inside the width of 160.
        for (int b = 0; b < bands; ++b)
        {
            tops[b] = 8.0f + random.nextFloat() * 88.0f;
            // Seven times in ten the zone reaches up from the body: with a top of 60 and a draw of
            // 0.5 it starts at 30. Otherwise it has no height, and the next pass leaves it out, as
            // it does any zone of half a pixel or less.
            zones[b] = random.nextFloat() < 0.7f ? tops[b] - random.nextFloat() * tops[b] : tops[b];
            scene.bars.push_back ({ { 1.3f + (float) b * 17.6f, tops[b], 16.9f, height - tops[b] }, 0, true });
        }

        for (int b = 0; b < bands; ++b)
            if (tops[b] - zones[b] > 0.5f)
                scene.bars.push_back ({ { 1.3f + (float) b * 17.6f, zones[b], 16.9f, tops[b] - zones[b] }, 1, false });

        // The line's middle is somewhere between the zone's top and the body's. Taking off half
        // its height can put its upper edge just above the picture, down to -0.75.
        for (int b = 0; b < bands; ++b)
            scene.bars.push_back ({ { 1.3f + (float) b * 17.6f, zones[b] + (tops[b] - zones[b]) * random.nextFloat() - 0.75f, 16.9f, 1.5f }, 2, false });

        return scene;
    };

    const auto background = plainBackground();
    SpectrumFrame live ({}, {});
    live.setBackground (background, { 10, 10 });
    live.prepareBackdrop (1.0f, width, height, 1, false);
    juce::Image before;

    for (int f = 0; f < 40; ++f)
    {
        const auto scene = bandsScene();
        juce::RectangleList<int> changed;
        live.draw (scene, 1.0f, 7, &changed, (juce::uint64) f + 100);

        // The reference is a new frame each time, with no earlier picture to build on, while the
        // live one keeps what its last draw left.
        SpectrumFrame whole ({}, {});
        whole.setBackground (background, { 10, 10 });
        whole.prepareBackdrop (1.0f, width, height, 1, false);
        juce::RectangleList<int> all;
        whole.draw (scene, 1.0f, 7, &all, 1);

        const auto& image = live.getImage();
        int wrong = 0, unreported = 0;

        for (int y = 0; y < image.getHeight(); ++y)
        {
            for (int x = 0; x < image.getWidth(); ++x)
            {
                wrong += image.getPixelAt (x, y) != whole.getImage().getPixelAt (x, y) ? 1 : 0;

                // This looks for changes that were not reported. A pixel reported without having
                // changed is let through, and the first frame has no earlier picture to compare
                // with.
                if (before.isValid() && image.getPixelAt (x, y) != before.getPixelAt (x, y) && ! changed.containsPoint ({ x, y }))
                    ++unreported;
            }
        }

        ASSERT_EQ (wrong, 0) << "frame " << f;
        ASSERT_EQ (unreported, 0) << "frame " << f;
        // A juce::Image shares its pixels when assigned, so without a real copy the next draw
        // could change this picture as well and hide the differences.
        before = image.createCopy();
    }
}
