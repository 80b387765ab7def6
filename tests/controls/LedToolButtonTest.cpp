/*
 * Draws toolbar icons and LED buttons into pictures in memory and reads the pixels back, next to
 * direct checks of colour choice, glyph box, font height and click handling. The icon tests call
 * factories that return a drawable for a colour, then measure what it paints on a transparent
 * picture. The button tests set size, glyph and state first and then take a snapshot, because the
 * glow is looked at after a paint. Small helpers count, compare and pick pixels for both groups.
 * The last test sends pointer input through a robot instead of painting.
 */
#include "controls/LedToolButton.h"
#include "controls/ToolbarTokens.h"
#include "tests/support/MessagePump.h"
#include "tests/support/Pictures.h"
#include "tests/support/PointerRobot.h"

#include <gtest/gtest.h>

namespace
{
    // Paints the component into a picture of its own bounds without putting it on the desktop.
    // What a non-opaque component leaves unpainted keeps alpha 0, which the halo count relies on.
    juce::Image render (juce::Component& c, float scale = 1.0f)
    {
        return c.createComponentSnapshot (c.getLocalBounds(), true, scale);
    }

    // With the default limit of 1, a pixel with the faintest trace of paint counts; a limit of 128
    // counts those at least about half opaque. The right and bottom edges of the area are
    // exclusive.
    int countOpaquePixels (const juce::Image& image, juce::Rectangle<int> area, int minimumAlpha = 1)
    {
        int count = 0;

        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                count += image.getPixelAt (x, y).getAlpha() >= minimumAlpha ? 1 : 0;

        return count;
    }

    bool samePixels (const juce::Image& a, const juce::Image& b)
    {
        // Sizes must agree first: getPixelAt gives transparent black outside a picture, so a
        // smaller one could otherwise pass as equal to a larger one with empty margins.
        if (a.getBounds() != b.getBounds())
            return false;

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    }

    /** The colour of the most opaque pixel: an icon's stroke or fill colour, unblended. */
    juce::Colour strongestColour (const juce::Image& image)
    {
        // Starts as transparent black, which is also the result for an empty picture. The strict
        // comparison below keeps the first of several equally opaque pixels.
        juce::Colour best;

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() > best.getAlpha())
                    best = image.getPixelAt (x, y);

        return best;
    }

    using IconFunction = std::unique_ptr<juce::Drawable> (*) (juce::Colour);

    struct Icon
    {
        const char* name;
        IconFunction make;
    };

    // The 28 entries exactly fill the 7 by 4 sheet drawn below. A 29th would start at y = 4 * 72 +
    // 12 = 300, under the sheet's 288 rows, so the sheet has to grow with this table.
    const Icon allIcons[] {
        { "cursorArrow", HeroIcons::cursorArrow }, { "pencil", HeroIcons::pencil }, { "camera", HeroIcons::camera },
        { "lifebuoy", HeroIcons::lifebuoy }, { "eye", HeroIcons::eye }, { "eyeSlash", HeroIcons::eyeSlash },
        { "download", HeroIcons::download }, { "identical", HeroIcons::identical }, { "tiltFlat", HeroIcons::tiltFlat },
        { "tiltMild", HeroIcons::tiltMild }, { "tiltSteep", HeroIcons::tiltSteep }, { "cog", HeroIcons::cog },
        { "swatch", HeroIcons::swatch }, { "layers", HeroIcons::layers }, { "photo", HeroIcons::photo },
        { "protractor", HeroIcons::protractor }, { "signals", HeroIcons::signals }, { "framedText", HeroIcons::framedText },
        { "crossDisc", HeroIcons::crossDisc }, { "infinity", HeroIcons::infinity }, { "plus", HeroIcons::plus },
        { "inbox", HeroIcons::inbox }, { "bookmark", HeroIcons::bookmark }, { "bookmarkSlash", HeroIcons::bookmarkSlash },
        { "tag", HeroIcons::tag }, { "sparkles", HeroIcons::sparkles }, { "speakerWave", HeroIcons::speakerWave },
        { "chatBubble", HeroIcons::chatBubble },
    };
}

TEST (HeroIcons, SvgColourTextCarriesTheAlphaLast)
{
    // JUCE keeps alpha in the top byte, while the text wants it last: 0x42e8f0f8 becomes e8f0f8
    // followed by 42. The last row has four different bytes with leading zeros, so a swapped byte
    // or a lost zero shows.
    const std::pair<juce::uint32, const char*> cases[] {
        { 0xff2fe3f5, "#2fe3f5ff" },
        { 0x42e8f0f8, "#e8f0f842" },
        { 0x00000000, "#00000000" },   // padded to eight digits
        { 0x01020304, "#02030401" },
    };

    for (const auto& [argb, expected] : cases)
        EXPECT_EQ (HeroIcons::detail::toSvgColour (juce::Colour (argb)), expected);
}

TEST (HeroIcons, CircleSubpathIsFourQuarterArcsFromTheBottomWithThreeDecimals)
{
    // The path starts at the bottom, 12 + 4.8 = 16.8. A quarter arc's control point lies about
    // 0.5523 of the radius along the tangent, 4.8 * 0.5523 = 2.651, which leaves 4.8 - 2.651 =
    // 2.149 for the other one. The text is compared exactly, spaces included.
    EXPECT_EQ (HeroIcons::detail::circleSubpath (12, 12, 4.8f),
               "M12.000 16.800c-2.651 0 -4.800 -2.149 -4.800 -4.800s2.149 -4.800 4.800 -4.800"
               "c2.651 0 4.800 2.149 4.800 4.800s-2.149 4.800 -4.800 4.800z");
}

TEST (HeroIcons, EveryIconParsesAndFillsItsBoxInTheGivenColour)
{
    // Each cell holds a 48 px icon with a 12 px margin on all sides.
    constexpr int cell = 72;
    juce::Image sheet (juce::Image::ARGB, cell * 7, cell * 4, true);
    juce::Graphics g (sheet);
    g.fillAll (ToolbarTokens::editorBackground);
    int i = 0;

    for (const auto& icon : allIcons)
    {
        auto drawable = icon.make (ToolbarTokens::ledActive);
        // A null drawable ends the whole test here, before it is dereferenced, so the sheet is not
        // kept in that case.
        ASSERT_NE (drawable, nullptr) << icon.name;

        const auto bounds = drawable->getDrawableBounds();
        EXPECT_GT (bounds.getWidth(), 4.0f) << icon.name;
        EXPECT_GT (bounds.getHeight(), 0.5f) << icon.name;

        // A separate transparent picture, so that the sheet's background cannot add to the opacity
        // or mix into the colour measured below.
        juce::Image alone (juce::Image::ARGB, 48, 48, true);
        {
            // The inner scope destroys the Graphics before the pixels are read, as a context may
            // hold back drawing until then.
            juce::Graphics ga (alone);
            drawable->drawWithin (ga, { 0, 0, 48, 48 }, juce::RectanglePlacement::centred, 1.0f);
        }

        EXPECT_GT (countOpaquePixels (alone, alone.getBounds(), 128), 20) << icon.name << " draws something solid";
        // Alpha is forced to full so that only the hue is compared; how solid the icon is has been
        // checked by the count above.
        EXPECT_EQ (strongestColour (alone).withAlpha (1.0f), ToolbarTokens::ledActive) << icon.name;

        // Cells fill row by row: for i = 9 the column is 9 % 7 = 2 and the row 9 / 7 = 1, so the
        // box starts at (156, 84).
        const juce::Rectangle<float> box ((float) (i % 7 * cell + 12), (float) (i / 7 * cell + 12), 48.0f, 48.0f);
        drawable->drawWithin (g, box, juce::RectanglePlacement::centred, 1.0f);
        ++i;
    }

    keepPicture (sheet, "icons");
}

TEST (HeroIcons, TranslucentColourGivesATranslucentIcon)
{
    auto drawable = HeroIcons::pencil (ToolbarTokens::ledDim);
    juce::Image image (juce::Image::ARGB, 48, 48, true);
    {
        juce::Graphics g (image);
        drawable->drawWithin (g, { 0, 0, 48, 48 }, juce::RectanglePlacement::centred, 1.0f);
    }

    // One level is allowed for rounding. Parts of an icon that overlap in a translucent colour
    // would add up to a higher alpha and break this limit; the next check keeps an empty picture
    // from passing.
    EXPECT_LE (strongestColour (image).getAlpha(), ToolbarTokens::ledDim.getAlpha() + 1);
    EXPECT_GT (strongestColour (image).getAlpha(), 0);
}

TEST (HeroIcons, TheGearHasARoundHole)
{
    auto gear = HeroIcons::cog (juce::Colours::white);
    juce::Image image (juce::Image::ARGB, 240, 240, true);
    {
        juce::Graphics g (image);
        gear->drawWithin (g, { 0, 0, 240, 240 }, juce::RectanglePlacement::centred, 1.0f);
    }

    // The drawable's bounds are the gear's, about 17.7 units across, stretched to 240 px.
    EXPECT_EQ (image.getPixelAt (120, 120).getAlpha(), 0) << "the centre is cut out";
    // At 240 / 17.7, about 13.6 px a unit, this point 90 px above the centre lies some 6.6 units
    // out.
    EXPECT_EQ (image.getPixelAt (120, 30).getAlpha(), 255) << "the ring between hole and teeth is solid";
    // The corner is about 167 px from the centre, beyond the gear's half width of 120 px.
    EXPECT_EQ (image.getPixelAt (2, 2).getAlpha(), 0);
}

//==============================================================================
TEST (LedToolButton, LedColourFollowsEnabledLitHoverAndIdle)
{
    LedToolButton button ("b");
    button.setSize (24, 24);

    // The first flag alone gives the hover colour; with the second added the button shows as
    // active.
    EXPECT_EQ (button.currentLedColour (false, false), ToolbarTokens::ledDefault);
    EXPECT_EQ (button.currentLedColour (true, false), ToolbarTokens::ledHover);
    EXPECT_EQ (button.currentLedColour (true, true), ToolbarTokens::ledActive);

    button.setIlluminated (true);
    EXPECT_EQ (button.currentLedColour (false, false), ToolbarTokens::ledActive);
    // Switched off again so that the next check sees the toggle state light the LED by itself.
    button.setIlluminated (false);

    button.setToggleState (true, juce::dontSendNotification);
    EXPECT_EQ (button.currentLedColour (true, false), ToolbarTokens::ledActive);

    // The toggle state is still on from above and both flags are passed as true, so the dim colour
    // proves that being disabled outranks them.
    button.setEnabled (false);
    EXPECT_EQ (button.currentLedColour (true, true), ToolbarTokens::ledDim) << "disabled wins over everything";
    EXPECT_FALSE (button.getWantsKeyboardFocus());
}

TEST (LedToolButton, GlyphBoxIsTheMiddleHalfForIconsAndMostOfItForText)
{
    LedToolButton button ("b");
    button.setSize (24, 24);
    button.setGlyphFactory (HeroIcons::pencil);
    // A quarter of 24 px is left free on each side: 6 px, then 12 px for the icon.
    EXPECT_EQ (button.glyphBox(), juce::Rectangle<float> (6.0f, 6.0f, 12.0f, 12.0f));

    button.setGlyphText ("FFT");
    // Text gets 85 % of the side, 24 * 0.85 = 20.4, centred with (24 - 20.4) / 2 = 1.8 px to
    // spare.
    EXPECT_NEAR (button.glyphBox().getWidth(), 20.4f, 1e-4f);
    EXPECT_NEAR (button.glyphBox().getX(), 1.8f, 1e-4f);
}

TEST (LedToolButton, FitFontShrinksInHalfStepsAndStopsAtSix)
{
    struct Case { const char* text; float expectedMaximum; };
    // The maximum is a ceiling, not the exact height, as text widths depend on the fonts
    // installed. Only the twelve Ws are pinned: the ceiling and the floor are both 6.
    const Case cases[] { { "L", 13.0f }, { "1/12", 13.0f }, { "HOLD", 13.0f }, { "WWWWWWWWWWWW", 6.0f } };

    LedToolButton button ("b");
    button.setSize (24, 24);

    for (const auto& c : cases)
    {
        button.setGlyphText (c.text);
        const auto box = button.glyphBox();
        const auto font = button.fitFont (box);
        const auto height = font.getHeight();

        EXPECT_TRUE (font.isBold()) << c.text;
        EXPECT_LE (height, c.expectedMaximum) << c.text;
        EXPECT_GE (height, 6.0f) << c.text;
        // Doubling a half step gives a whole number: 12.5 becomes 25, while 12.3 would become 24.6
        // and fail.
        EXPECT_FLOAT_EQ (std::round (height * 2.0f), height * 2.0f) << c.text << ": half steps from 13";

        const auto width = [&] (float h) { return juce::GlyphArrangement::getStringBounds (juce::Font (juce::FontOptions (h, juce::Font::bold)), c.text).getWidth(); };

        // At the floor of 6 the text may be wider than the box, so fitting is required only above
        // it.
        if (height > 6.0f)
        {
            EXPECT_LE (width (height), box.getWidth()) << c.text << " fits";
        }

        // At 13 there is no larger step to compare with. For a result of 11, say, the text at 11.5
        // has to be wider than the box.
        if (height < 13.0f && height > 6.5f)
        {
            EXPECT_GT (width (height + 0.5f), box.getWidth()) << c.text << ": the largest height that fits";
        }
    }
}

TEST (LedToolButton, LitButtonGlowsAroundItsGlyphAndADisabledOneNever)
{
    struct Case { const char* what; bool toggled, illuminated, enabled, glows; };
    const Case cases[] {
        { "idle",                 false, false, true,  false },
        { "toggled on",           true,  false, true,  true },
        { "illuminated",          false, true,  true,  true },
        { "disabled and toggled", true,  true,  false, false },
    };

    for (const auto& c : cases)
    {
        LedToolButton button ("b");
        button.setSize (32, 32);
        button.setGlyphText ("FFT");
        button.setToggleState (c.toggled, juce::dontSendNotification);
        button.setIlluminated (c.illuminated);
        button.setEnabled (c.enabled);

        const auto picture = render (button);
        // Holds for the idle and disabled rows too: painting builds the glow picture whatever the
        // state, and the state decides only whether it is seen. Its side is the button's plus a
        // margin at both ends, 32 + 2 * 10 = 52.
        ASSERT_TRUE (button.getGlowImage().isValid()) << c.what;
        EXPECT_EQ (button.getGlowImage().getWidth(), 52) << c.what;
        EXPECT_EQ (button.getGlowImage().getHeight(), 52) << c.what;
        EXPECT_EQ (button.getGlowMargin(), 10) << c.what;

        // The halo reaches the rows above and below the text, where the crisp glyph never draws.
        const auto halo = countOpaquePixels (picture, { 0, 0, 32, 6 }) + countOpaquePixels (picture, { 0, 26, 32, 6 });
        EXPECT_EQ (halo > 0, c.glows) << c.what;
    }
}

TEST (LedToolButton, GlowIsBuiltOncePerSizeAndGlyph)
{
    LedToolButton button ("b");
    button.setGlyphFactory (HeroIcons::camera);
    button.setSize (24, 24);
    button.setToggleState (true, juce::dontSendNotification);

    // The count is cumulative over the test, so each later step expects exactly one more than the
    // step before.
    render (button);
    render (button);
    EXPECT_EQ (button.getGlowBuildCount(), 1) << "repainting at the same size reuses the glow";

    button.setSize (28, 28);
    render (button);
    render (button);
    EXPECT_EQ (button.getGlowBuildCount(), 2) << "a resize rebuilds it once";

    button.setGlyphText ("X");
    render (button);
    EXPECT_EQ (button.getGlowBuildCount(), 3) << "a new glyph rebuilds it";
}

TEST (LedToolButton, ClearingTheTextBringsTheIconBack)
{
    LedToolButton button ("b");
    button.setSize (24, 24);
    button.setGlyphFactory (HeroIcons::signals);
    const auto icon = render (button);

    button.setGlyphText ("St");
    // Shows that the text really replaced the icon; without this, the final comparison would also
    // pass if the text were ignored.
    EXPECT_FALSE (samePixels (render (button), icon));

    button.clearGlyphText();
    EXPECT_TRUE (samePixels (render (button), icon));
}

TEST (LedToolButton, ADragThatSuppressesTheClickSwallowsOnlyThatClick)
{
    juce::Component window;
    window.setSize (100, 100);
    LedToolButton button ("b");
    button.setBounds (30, 30, 24, 24);
    window.addAndMakeVisible (button);

    int clicks = 0;
    button.onClick = [&] { ++clicks; };

    // A listener that behaves like a drag controller.
    struct Dragger : juce::MouseListener
    {
        explicit Dragger (LedToolButton& b) : target (b) {}
        void mouseDrag (const juce::MouseEvent& e) override
        {
            // The robot's 5 px drag passes this 3 px limit, so the flag is set before the button
            // is released.
            if (e.getDistanceFromDragStart() >= 3)
                target.suppressNextClick = true;
        }
        LedToolButton& target;
    } dragger (button);
    button.addMouseListener (&dragger, false);

    PointerRobot robot (window);
    const auto centre = robot.centreOf (button);

    robot.dragVertically (centre, -5.0f);
    EXPECT_EQ (clicks, 0) << "the drag's release is no click";

    // No one resets the flag in between, so this click counts only if the suppressed release used
    // the flag up.
    robot.click (centre);
    EXPECT_EQ (clicks, 1) << "the next plain click counts";

    // The dragger is declared after the button and so destroyed first; left registered, the button
    // would hold a pointer to a dead listener.
    button.removeMouseListener (&dragger);
}
