// The frame a scene is drawn into, on its own: what it draws where, what it reports as changed,
// and what it leaves alone.
#include "render/SpectrumFrame.h"

#include <gtest/gtest.h>

namespace
{
    constexpr float width = 160.0f, height = 100.0f;
    const juce::Colour backgroundColour { 0xff102030 }, barColour { 0xffff0000 };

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
        juce::Image image (juce::Image::RGB, 200, 200, true, juce::SoftwareImageType());
        image.clear (image.getBounds(), backgroundColour);
        return image;
    }
}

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

    frame.prepareBackdrop (1.0f, width, height, 1, false);
    juce::RectangleList<int> changed;
    auto scene = sceneWithBar (40.0f);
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
    SpectrumFrame frame ({}, {});
    frame.prepareBackdrop (2.0f, width, height, 1, false);
    const auto scene = sceneWithBar (50.0f);
    frame.draw (scene, 2.0f, 7, nullptr, 99);

    EXPECT_FALSE (frame.isShowing (99)) << "no picture is shown ahead without a background";
    EXPECT_EQ (frame.getImage().getWidth(), 320) << "physical pixels at a scale of 2";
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
    frame.prepareBackdrop (1.0f, width, height, 5, true);
    EXPECT_EQ (overlays, 1);

    frame.prepareBackdrop (1.0f, width, height, 6, true);
    EXPECT_EQ (overlays, 2);

    frame.draw (sceneWithBar (50.0f), 1.0f, 7, nullptr, 1);
    EXPECT_EQ (frame.getImage().getPixelAt (5, 5), juce::Colours::green) << "the overlay is part of the backdrop";
}
