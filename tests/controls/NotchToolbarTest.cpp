/*
 * Checks how a toolbar places its notches and loose buttons along its length, how its outline is
 * cut and rounded, and what it finally paints. Layout tests size a bar and read the positions of
 * its items, so the numbers follow from fixed margins, gaps and button sizes. The outline tests
 * call static functions directly: buildOutline turns cutouts into a list of tagged vertices, and
 * outlinePath turns such a list into a path with rounded corners. The painting tests read single
 * pixels of a snapshot, at places chosen to lie clear of buttons and edges.
 */
#include "controls/NotchToolbar.h"
#include "controls/ToolbarTokens.h"
#include "tests/support/Pictures.h"

#include <gtest/gtest.h>

namespace
{
    using Stack = NotchToolbar::Stack;
    using Kind = NotchToolbar::VertexKind;

    /** A vertical bar whose inboard side is the right: a start stack of a two-button notch and a
        loose button (97 px), a one-button middle notch and a one-button end notch (36 px each). */
    struct BarRig
    {
        // A notch has 6 px at each end, 24 px a button and 4 px between buttons, so two buttons
        // make 6 + 24 + 4 + 24 + 6 = 64 px. With a 9 px gap and the loose button the start stack
        // is 64 + 9 + 24 = 97 px.
        BarRig()
        {
            a.addButton ("a1");
            a.addButton ("a2");
            c.addButton ("c1");
            d.addButton ("d1");
        }

        // The members are initialised in the order of declaration, so the bar has to come before
        // the items it creates, and the notch a comes before b in the start stack.
        NotchToolbar bar { NotchToolbar::Orientation::vertical, true };
        Notch& a = bar.addNotch (Notch::OpensToward::inboard, Stack::start, false);
        LedToolButton* b = bar.addLooseButton (Stack::start, "b");
        Notch& c = bar.addNotch (Notch::OpensToward::inboard, Stack::middle, false);
        Notch& d = bar.addNotch (Notch::OpensToward::outboard, Stack::end, true);
    };

    // An item counts as shown only if its own visible flag is set and the bar has given it a
    // place.
    bool shows (const NotchToolbar& bar, const juce::Component& item)
    {
        return item.isVisible() && bar.isLaidOut (item);
    }
}

TEST (NotchToolbar, StacksShrinkFromTheFarEndOrDropWhole)
{
    struct Case
    {
        int length;
        int aY, bY, cY, dY;   // -1: not shown
    };

    // The bar keeps 8 px free at both ends and 9 px between items. At 400 the middle is at (400 -
    // 36) / 2 = 182 and the end at 400 - 8 - 36 = 356. At 203 the centred place, 83, would overlap
    // the start stack, which ends at 105, so the middle moves to 105 + 9 = 114. At 112 the start
    // stack would need 8 + 97 + 8 = 113, one pixel too many, and loses b.
    const Case cases[] {
        { 400, 8, 81, 182, 356 },   // middle centred
        { 203, 8, 81, 114, 159 },   // the shortest useful bar: middle pushed clear of the start stack
        { 202, 8, 81, -1,  158 },   // one pixel short: the middle stack goes, whole
        { 150, 8, 81, -1,  -1 },    // the end stack would overlap the start stack: gone, whole
        { 112, 8, -1, -1,  -1 },    // the start stack gives up its last item first
        { 60,  -1, -1, -1, 16 },    // nothing of the start stack fits; the end stack still does
    };

    for (const auto& c : cases)
    {
        // A new bar for each length, so that no case depends on what an earlier one dropped.
        BarRig rig;
        rig.bar.setSize (36, c.length);
        const auto what = juce::String (c.length) + " px";

        // The sum of all stacks with margins and gaps, 8 + 97 + 9 + 36 + 9 + 36 + 8. It stays the
        // same at lengths where items are dropped, because it tells what the bar would need, not
        // what it shows.
        EXPECT_EQ (rig.bar.minimumAxialLength(), 203);

        const std::pair<juce::Component*, int> expected[] { { &rig.a, c.aY }, { rig.b, c.bY }, { &rig.c, c.cY }, { &rig.d, c.dY } };

        for (const auto& [item, y] : expected)
        {
            EXPECT_EQ (shows (rig.bar, *item), y >= 0) << what << " " << item->getName();

            // The position of an item that is not shown is left unchecked.
            if (y >= 0)
            {
                EXPECT_EQ (item->getY(), y) << what;
            }
        }

        if (c.aY >= 0)
        {
            EXPECT_EQ (rig.a.getBounds(), juce::Rectangle<int> (0, 8, 36, 64)) << what << ": notches span the bar";
        }

        if (c.bY >= 0)
        {
            // Across the bar (36 - 24) / 2 = 6, and along it 8 + 64 + 9 = 81.
            EXPECT_EQ (rig.b->getBounds(), juce::Rectangle<int> (6, 81, 24, 24)) << what << ": loose buttons centred across";
        }
    }
}

TEST (NotchToolbar, MiddleStackIsPushedClearOfTheEndStack)
{
    NotchToolbar bar (NotchToolbar::Orientation::vertical, false);
    auto& middle = bar.addNotch (Notch::OpensToward::inboard, Stack::middle, false);
    middle.addButton ("m");
    auto* end = bar.addLooseButton (Stack::end, "e");

    bar.setSize (36, 100);   // end at 68; centred middle (32..68) would touch it
    EXPECT_EQ (end->getY(), 68);
    // That is 23, so the middle notch ends at 59 and keeps the 9 px gap.
    EXPECT_EQ (middle.getY(), 68 - 9 - 36);

    // With room again the middle returns to the centre: its place follows from the present length,
    // not from the earlier push.
    bar.setSize (36, 400);
    EXPECT_EQ (middle.getY(), (400 - 36) / 2);
}

TEST (NotchToolbar, HiddenItemsTakeNoRoomAndAnEmptyNotchKeepsTwelvePixels)
{
    BarRig rig;
    rig.bar.setSize (36, 400);

    rig.bar.setNotchVisible (rig.c, false);
    EXPECT_FALSE (rig.c.isVisible());
    // Two margins of 8, the start stack, the end notch and a single gap: a hidden stack gives up
    // its gap as well as its length.
    EXPECT_EQ (rig.bar.minimumAxialLength(), 16 + 97 + 36 + 9);

    rig.bar.setButtonVisible (*rig.b, false);
    EXPECT_FALSE (rig.b->isVisible());

    // Both pointers are fetched while the buttons are visible, so the checks do not depend on what
    // the list holds after hiding.
    auto* a1 = rig.a.getButtons()[0];
    auto* a2 = rig.a.getButtons()[1];
    rig.bar.setButtonVisible (*a1, false);
    EXPECT_EQ (rig.a.getHeight(), 36);
    EXPECT_EQ (a2->getY(), 6) << "the notch closes the gap";

    rig.bar.setButtonVisible (*a2, false);
    // Only the 6 px at either end remain. The notch itself stays visible, since hiding its buttons
    // is not the same as hiding it through setNotchVisible.
    EXPECT_EQ (rig.a.getHeight(), 12);
    EXPECT_TRUE (rig.a.isVisible());

    // Its pocket is still cut: the pixel in the middle of the pocket is see-through.
    rig.bar.setNotchVisible (rig.c, true);
    // The notch opens to the right, so its pocket covers x from 6 to 36. The first pixel below
    // lies in it, the second in the 6 px wall that remains on the left.
    const auto picture = rig.bar.createComponentSnapshot (rig.bar.getLocalBounds(), true, 1.0f);
    EXPECT_EQ (picture.getPixelAt (30, rig.a.getY() + 6).getAlpha(), 0);
    EXPECT_GT (picture.getPixelAt (2, rig.a.getY() + 6).getAlpha(), 0) << "the bar behind the pocket's far wall";
}

TEST (NotchToolbar, PocketsOpenTowardTheirSideAndButtonsSitInThem)
{
    struct Case { bool vertical, inboardPositive; Notch::OpensToward opens; int side; };
    // Sides run clockwise from the left: 0 left, 1 top, 2 right, 3 bottom. A positive inboard
    // direction means growing x on a vertical bar and growing y on a horizontal one; outboard is
    // the opposite side.
    const Case cases[] {
        { true,  true,  Notch::OpensToward::inboard,  2 },
        { true,  true,  Notch::OpensToward::outboard, 0 },
        { true,  false, Notch::OpensToward::inboard,  0 },
        { true,  false, Notch::OpensToward::outboard, 2 },
        { false, true,  Notch::OpensToward::inboard,  3 },
        { false, false, Notch::OpensToward::inboard,  1 },
    };

    for (const auto& c : cases)
    {
        Notch notch (c.opens, false);
        auto* button = notch.addButton ("x");
        // No bar is involved here, so the test passes on the orientation and direction itself
        // before giving the notch its bounds.
        notch.setLayout (c.vertical, c.inboardPositive);
        notch.setBounds (0, 0, c.vertical ? 36 : 64, c.vertical ? 64 : 36);
        EXPECT_EQ (notch.getPocketSide(), c.side);

        const auto pocket = notch.pocketRect();
        // The pocket leaves a 6 px wall of the 36 px thickness, on the side away from its mouth.
        EXPECT_EQ (c.vertical ? pocket.getWidth() : pocket.getHeight(), 30.0f);
        EXPECT_TRUE (pocket.contains (button->getBounds().toFloat())) << c.side;
        // The button starts right after the end padding. Centred in the 64 px it would be at 20.
        EXPECT_EQ (c.vertical ? button->getY() : button->getX(), 6);
    }
}

TEST (NotchToolbar, OutlineMergesTouchingPocketsAndFlushCorners)
{
    const auto bounds = juce::Rectangle<float> (0, 0, 36, 100);
    using Cutout = NotchToolbar::Cutout;

    // Two pockets that touch on the right edge.
    const std::vector<Cutout> touching { { 2, { 6, 10, 30, 20 }, false }, { 2, { 6, 30, 30, 20 }, false } };
    const auto outline = NotchToolbar::buildOutline (bounds, touching, false);

    // The modulo also compares the last vertex with the first, as the outline is closed. A segment
    // of no length has no direction from which a corner could be rounded.
    for (size_t i = 0; i < outline.size(); ++i)
        EXPECT_GE (outline[i].point.getDistanceFrom (outline[(i + 1) % outline.size()].point), 0.001f) << "segment " << i;

    // The mouth where the two meet appears once.
    EXPECT_EQ (std::count_if (outline.begin(), outline.end(), [] (const auto& v) { return v.point == juce::Point<float> (36, 30); }), 1);

    // A pocket flush with the top right corner leaves one vertex there, the sharp corner.
    const std::vector<Cutout> flush { { 2, { 6, 0, 30, 20 }, false } };
    // The pocket's mouth begins at (36, 0), exactly on the corner of the bar. Whole coordinates
    // make the exact comparison of points sound.
    const auto cornered = NotchToolbar::buildOutline (bounds, flush, false);
    const auto atCorner = std::count_if (cornered.begin(), cornered.end(), [] (const auto& v) { return v.point == juce::Point<float> (36, 0); });
    EXPECT_EQ (atCorner, 1);
    const auto corner = std::find_if (cornered.begin(), cornered.end(), [] (const auto& v) { return v.point == juce::Point<float> (36, 0); });
    EXPECT_EQ (corner->kind, Kind::outerCorner);

    // Solid pockets are cut only when asked.
    const std::vector<Cutout> solid { { 2, { 6, 40, 30, 20 }, true } };
    // Left uncut, the outline is just the four corners; a cut pocket adds two mouth and two inner
    // vertices.
    EXPECT_EQ (NotchToolbar::buildOutline (bounds, solid, false).size(), 4u);
    EXPECT_EQ (NotchToolbar::buildOutline (bounds, solid, true).size(), 8u);

    // The vertex kinds of a pocket on a forward and on a backward edge.
    const auto right = NotchToolbar::buildOutline (bounds, { { 2, { 6, 40, 30, 20 }, false } }, false);
    // The size is asserted because fixed indices follow. The walk goes clockwise from the top
    // left, so 0 and 1 are the top corners and the pocket on the right edge takes 2 to 5.
    ASSERT_EQ (right.size(), 8u);
    EXPECT_EQ (right[2].kind, Kind::mouthLow);
    EXPECT_EQ (right[3].kind, Kind::innerLow);
    EXPECT_EQ (right[3].point, juce::Point<float> (6, 40));
    EXPECT_EQ (right[5].kind, Kind::mouthHigh);

    const auto left = NotchToolbar::buildOutline (bounds, { { 0, { 0, 40, 30, 20 }, false } }, false);
    // Here the other corners come first, so the pocket starts at index 4. Low and high refer to
    // the coordinate along the edge, not to the order of the walk.
    ASSERT_EQ (left.size(), 8u);
    EXPECT_EQ (left[4].kind, Kind::mouthHigh) << "walking up the left edge meets the pocket's high end first";
    EXPECT_EQ (left[4].point, juce::Point<float> (0, 60));
    EXPECT_EQ (left[5].point, juce::Point<float> (30, 60));
}

TEST (NotchToolbar, RadiiShrinkOnShortSegmentsSoArcsNeverOverlap)
{
    using Vertex = NotchToolbar::Vertex;

    // A 36 x 3 strip whose every corner asks for a 7 px arc.
    const std::vector<Vertex> strip { { { 0, 0 }, Kind::innerLow }, { { 36, 0 }, Kind::innerHigh },
                                      { { 36, 3 }, Kind::innerLow }, { { 0, 3 }, Kind::innerHigh } };
    const auto path = NotchToolbar::outlinePath (strip, NotchToolbar::barRadii);
    // Two 7 px arcs would need 14 px on the 3 px sides, where at most 1.5 px each can fit. Arcs
    // that overran would push the bounds past the strip.
    const auto box = path.getBounds();

    EXPECT_NEAR (box.getX(), 0.0f, 0.01f);
    EXPECT_NEAR (box.getRight(), 36.0f, 0.01f);
    EXPECT_NEAR (box.getY(), 0.0f, 0.01f);
    EXPECT_NEAR (box.getBottom(), 3.0f, 0.01f);
    EXPECT_TRUE (path.contains (18.0f, 1.5f));
    // Even with a radius of 1.5 this point is outside: it is about 1.84 px from the arc's centre
    // at (1.5, 1.5).
    EXPECT_FALSE (path.contains (0.2f, 0.2f)) << "the corners are still rounded";

    // Two vertices enclose no area, so nothing is drawn for them.
    EXPECT_TRUE (NotchToolbar::outlinePath ({ strip[0], strip[1] }, NotchToolbar::barRadii).isEmpty());

    // Sharp outer corners stay sharp.
    const std::vector<Vertex> square { { { 0, 0 }, Kind::outerCorner }, { { 10, 0 }, Kind::outerCorner },
                                       { { 10, 10 }, Kind::outerCorner }, { { 0, 10 }, Kind::outerCorner } };
    EXPECT_TRUE (NotchToolbar::outlinePath (square, NotchToolbar::barRadii).contains (0.1f, 0.1f));
}

TEST (NotchToolbar, BadgeWidthGrowsWithTheTextUpToEightyPercent)
{
    const juce::Rectangle<float> button (100, 50, 24, 24);
    // The widths follow 6 px a character plus 4: 10 for one, 16 for two. Three would take 22, over
    // the cap of 0.8 * 24 = 19.2, so from there on the width stays the same.
    const std::pair<const char*, float> cases[] { { "3", 10.0f }, { "12", 16.0f }, { "123", 19.2f }, { "1234", 19.2f } };

    for (const auto& [text, width] : cases)
    {
        const auto badge = NotchToolbar::countBadgeBounds (text, button);
        EXPECT_NEAR (badge.getWidth(), width, 1e-4f) << text;
        EXPECT_EQ (badge.getHeight(), 10.0f);
        EXPECT_EQ (badge.getRight(), button.getRight());
        // The centre is at 50 + 24 / 4 = 56, so the 10 px high badge runs from 51 to 61.
        EXPECT_EQ (badge.getCentreY(), button.getY() + 6.0f) << "a quarter of the way down";
    }

    NotchToolbar bar (NotchToolbar::Orientation::vertical, true);
    juce::Image image (juce::Image::ARGB, 200, 100, true);
    {
        juce::Graphics g (image);
        bar.paintCountBadge (g, {}, button);
    }

    // The assertion leaves the test at the first painted pixel instead of reporting up to 20000 of
    // them.
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 200; ++x)
            ASSERT_EQ (image.getPixelAt (x, y).getAlpha(), 0) << "an empty text draws no badge";
}

TEST (NotchToolbar, PaintsABlackBodyUnderATintSolidPocketsBlackAndOpenPocketsClear)
{
    BarRig rig;
    rig.bar.setSize (36, 400);
    rig.a.getButtons()[0]->setTextBadge ("12");
    rig.a.getButtons()[0]->setGlyphText ("FFT");
    rig.a.getButtons()[1]->setGlyphFactory (HeroIcons::camera);
    rig.b->setGlyphFactory (HeroIcons::lifebuoy);

    // Taken at scale 1 so that picture pixels match the bar's coordinates; the enlarged one is
    // only kept.
    const auto picture = rig.bar.createComponentSnapshot (rig.bar.getLocalBounds(), true, 1.0f);
    keepPicture (rig.bar.createComponentSnapshot (rig.bar.getLocalBounds(), true, 3.0f), "notch-toolbar", true);

    // Lies in the 8 px margin before the first notch, where no pocket reaches.
    const auto body = picture.getPixelAt (18, 4);
    EXPECT_EQ (body.getAlpha(), 255);
    // A tenth of 255 is 25.5, and the tolerance covers rounding in the blend.
    EXPECT_NEAR (body.getRed(), 25, 2) << "black under 10 % white";

    // The button in this notch ends at 6 + 24 = 30, so the row just below it shows the bare
    // pocket.
    EXPECT_EQ (picture.getPixelAt (33, rig.c.getY() + 30).getAlpha(), 0) << "open pocket";

    const auto solid = picture.getPixelAt (2, rig.d.getY() + 30);   // outboard, solid: left side
    EXPECT_EQ (solid.getAlpha(), 255);
    EXPECT_EQ (solid.getRed(), 0) << "a solid pocket is plain black";

    // The badge: cyan over the top right of the first button.
    const auto badgeArea = NotchToolbar::countBadgeBounds ("12", (rig.a.getButtons()[0]->getBounds() + rig.a.getPosition()).toFloat());
    // The exact match needs a pixel that neither the badge's rounded end nor a digit blends into:
    // 3 px in from the left, on the centre line.
    const auto badge = picture.getPixelAt ((int) badgeArea.getX() + 3, (int) badgeArea.getCentreY());
    EXPECT_EQ (badge, ToolbarTokens::badgeBackground);
}
