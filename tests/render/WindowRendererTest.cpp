/*
 * Compares WindowRenderer, a graphics context for painting a window under a list of repaint areas,
 * with JUCE's software renderer. Pictures and solid shapes are drawn through both from equal
 * windows and must leave equal pixels, with the vector code and with PixelBlend forced to plain
 * C++. Calls made directly to the renderer show whether it did the work itself or declined it by
 * returning false. Further tests check that the plugin's window gets this context, and that
 * ShapeTables keeps a shape's table once the shape comes back unchanged.
 */
#include "render/PixelBlend.h"
#include "render/WindowRenderer.h"
#include "tests/support/EditorRig.h"

#include <gtest/gtest.h>

namespace
{
    /** A premultiplied picture like a stroke layer's: clear runs, translucent and opaque pixels. */
    juce::Image strokesLikePicture (int width, int height, juce::Random& random)
    {
        // Cleared when created, as about a third of the pixels are skipped below and must be
        // empty.
        juce::Image picture (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (random.nextInt (3) != 0)
                    picture.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt()).withAlpha ((juce::uint8) random.nextInt (256)));

        return picture;
    }

    juce::Image opaquePicture (juce::Image::PixelFormat format, int width, int height, juce::Random& random)
    {
        // Not cleared, because the loops below write every pixel.
        juce::Image picture (format, width, height, false, juce::SoftwareImageType());

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                picture.setPixelAt (x, y, juce::Colour ((juce::uint32) random.nextInt()).withAlpha ((juce::uint8) 255));

        return picture;
    }

    /** What a window's repaint hands its context: a few areas of a frame, merged into a list,
        all inside a window of 300 x 140 pixels (a context is never clipped beyond its image). */
    juce::RectangleList<int> someRepaintAreas()
    {
        juce::RectangleList<int> areas;

        for (const auto area : { juce::Rectangle<int> (0, 0, 37, 90), { 50, 3, 64, 17 }, { 50, 40, 190, 9 },
                                 { 120, 55, 16, 65 }, { 230, 60, 40, 70 } })
            areas.add (area);

        return areas;
    }

    // One way of drawing a picture, with the clip and scale of the context it is drawn into.
    // laidByHand is what layPicture must return for it; the pixels must equal JUCE's in either
    // case.
    struct Draw
    {
        const char* what;
        juce::Image::PixelFormat format;
        juce::RectangleList<int> clip;
        float contextScale;
        juce::AffineTransform transform;   // in the context's units
        float opacity;
        bool laidByHand;                   // false: left to JUCE
        enum class Pixels { likeStrokes, opaque, notPremultiplied };
        Pixels pixels = Pixels::likeStrokes;
    };

    // Draws as a component would, through juce::Graphics, so that both contexts receive the same
    // calls. The transform of the picture applies first and the context's scale after it.
    juce::Image drawThrough (juce::LowLevelGraphicsContext& context, const juce::Image& target, const juce::Image& picture, const Draw& draw)
    {
        juce::Graphics g (context);
        g.addTransform (juce::AffineTransform::scale (draw.contextScale));
        g.setOpacity (draw.opacity);
        g.drawImageTransformed (picture, draw.transform);
        return target;
    }
}

TEST (WindowRenderer, PicturesComeOutAsJuceLaysThemOrAreLeftToJuce)
{
    juce::Random random (19);
    const auto repaintAreas = someRepaintAreas();

    // In the case of scale 2, the picture's own 0.5 cancels the context's 2 and leaves a plain
    // offset: (4, 6) in the context's units becomes (8, 12) pixels. The offset of -9 puts the
    // picture's first nine columns outside the window. The last three cases must be declined, as
    // they need blending at reduced strength or resampling.
    const Draw draws[] {
        { "ARGB over the whole window", juce::Image::ARGB, juce::RectangleList<int> ({ 0, 0, 300, 140 }), 1.0f, juce::AffineTransform::translation (7, 11), 1.0f, true },
        { "ARGB under repaint areas, partly off the window", juce::Image::ARGB, repaintAreas, 1.0f, juce::AffineTransform::translation (-9, 4), 1.0f, true },
        { "RGB under repaint areas", juce::Image::RGB, repaintAreas, 1.0f, juce::AffineTransform::translation (3, -2), 1.0f, true },
        { "opaque ARGB (the view's frame) under repaint areas", juce::Image::ARGB, repaintAreas, 1.0f, juce::AffineTransform::translation (3, -2), 1.0f, true, Draw::Pixels::opaque },
        { "ARGB whose colours exceed their alpha", juce::Image::ARGB, repaintAreas, 1.0f, juce::AffineTransform::translation (1, 2), 1.0f, true, Draw::Pixels::notPremultiplied },
        { "an offset JUCE rounds to whole pixels", juce::Image::ARGB, repaintAreas, 1.0f, juce::AffineTransform::translation (5.1f, 2.05f), 1.0f, true },
        { "scale 2 undone exactly", juce::Image::ARGB, repaintAreas, 2.0f, juce::AffineTransform::scale (0.5f).translated (4.0f, 6.0f), 1.0f, true },
        { "at half strength", juce::Image::ARGB, repaintAreas, 1.0f, juce::AffineTransform::translation (2, 2), 0.5f, false },
        { "resampled", juce::Image::ARGB, repaintAreas, 1.0f, juce::AffineTransform::scale (1.5f), 1.0f, false },
        { "at a fractional offset", juce::Image::RGB, repaintAreas, 1.0f, juce::AffineTransform::translation (3.5f, 1.0f), 1.0f, false },
    };

    for (const auto scalar : { false, true })
    {
        // The switch is shared by the whole test program and is put back after the loop. The
        // checks in between are EXPECTs for that reason: a failing ASSERT would return at once and
        // leave later tests on the plain path.
        PixelBlend::scalarForced() = scalar;

        for (const auto& draw : draws)
        {
            // The generator runs on from case to case, so each has new pixels, and one picture
            // then serves all the renderers of that case.
            auto picture = draw.format == juce::Image::RGB || draw.pixels == Draw::Pixels::opaque ? opaquePicture (draw.format, 230, 110, random)
                                                                                                   : strokesLikePicture (230, 110, random);

            // JUCE keeps its pictures premultiplied; one that is not must still come out as JUCE
            // blends it, clamp and all.
            if (draw.pixels == Draw::Pixels::notPremultiplied)
            {
                const juce::Image::BitmapData raw (picture, juce::Image::BitmapData::readWrite);

                for (int y = 0; y < raw.height; ++y)
                    for (int x = 0; x < raw.width; ++x)
                        if (random.nextInt (4) == 0)
                            *reinterpret_cast<juce::uint32*> (raw.getPixelPointer (x, y)) = (juce::uint32) random.nextInt() & 0x7fffffffu;
            }
            const auto window = opaquePicture (juce::Image::ARGB, 300, 140, random);
            const auto origin = juce::Point<int> (0, 0);

            auto expected = window.createCopy();
            // JUCE's renderer gets the same clip as the one under test, and both start from a copy
            // of the same window, so pixels outside the clip are compared as well.
            juce::LowLevelGraphicsSoftwareRenderer jucesOwn (expected, origin, draw.clip);
            drawThrough (jucesOwn, expected, picture, draw);

            auto actual = window.createCopy();
            WindowRenderer renderer (actual, origin, draw.clip);
            drawThrough (renderer, actual, picture, draw);

            const juce::Image::BitmapData a (actual, juce::Image::BitmapData::readOnly), e (expected, juce::Image::BitmapData::readOnly);
            int differing = 0;

            // Whole rows are compared as bytes, four for each pixel of the window. The length
            // comes from the width and not from the line stride, so padding at the end of a row
            // does not count.
            for (int y = 0; y < a.height; ++y)
                differing += std::memcmp (a.getLinePointer (y), e.getLinePointer (y), (size_t) (a.width * 4)) != 0 ? 1 : 0;

            EXPECT_EQ (differing, 0) << draw.what << (scalar ? ", plain C++" : "");

            // Whether the renderer took the picture itself, on a context in the same state.
            auto probeTarget = window.createCopy();
            WindowRenderer probe (probeTarget, origin, draw.clip);
            // layPicture takes neither a scale nor an opacity as an argument, so both are set on
            // the context first, as drawThrough does through juce::Graphics. Without them the
            // probe would be asked about another drawing.
            probe.addTransform (juce::AffineTransform::scale (draw.contextScale));
            probe.setOpacity (draw.opacity);
            EXPECT_EQ (probe.layPicture (picture, draw.transform), draw.laidByHand) << draw.what;

            // An opaque picture copied as its maker knows it to be comes out the same.
            if (draw.pixels == Draw::Pixels::opaque)
            {
                auto copied = window.createCopy();
                WindowRenderer copier (copied, origin, draw.clip);
                copier.addTransform (juce::AffineTransform::scale (draw.contextScale));
                // The opacity is left at its default, which agrees with the opaque case's 1.0, so
                // JUCE's picture from above is still the right one to compare with.
                EXPECT_TRUE (copier.copyOpaquePicture (picture, draw.transform)) << draw.what;

                const juce::Image::BitmapData c (copied, juce::Image::BitmapData::readOnly);
                int differingRows = 0;

                for (int y = 0; y < c.height; ++y)
                    differingRows += std::memcmp (c.getLinePointer (y), e.getLinePointer (y), (size_t) (c.width * 4)) != 0 ? 1 : 0;

                EXPECT_EQ (differingRows, 0) << draw.what << ", copied";
            }
        }
    }

    PixelBlend::scalarForced() = false;
}

TEST (WindowRenderer, SolidShapesUnderRepaintAreasComeOutAsAPaintOfTheWholeWindow)
{
    juce::Random random (7);
    const auto repaintAreas = someRepaintAreas();

    // A dance polygon: between two rails across the window, in and out of the areas. The shapes
    // stay inside the window from side to side at every scale: where one crosses a side, a
    // paint of the whole window pulls its edges onto the outer column, and this renderer does not.
    juce::Path polygon;
    polygon.startNewSubPath (2.0f, 60.0f);

    for (int i = 1; i <= 24; ++i)
        polygon.lineTo (2.0f + (float) i * 10.9f, 50.0f + 30.0f * std::sin ((float) i * 0.7f));

    // The second rail runs back from right to left, so the outline goes round instead of jumping
    // across the window. The last point is at 2 + 24 * 10.9 = 263.6, which at scale 2 is 527.2 and
    // within the window's 540 columns.
    for (int i = 24; i >= 0; --i)
        polygon.lineTo (2.0f + (float) i * 10.9f, 75.0f + 20.0f * std::cos ((float) i * 0.9f));

    polygon.closeSubPath();

    // The two slanted edges cross at (130, 60), giving two triangles that meet in one point.
    juce::Path crossing;
    crossing.startNewSubPath (10.0f, 10.0f);
    crossing.lineTo (250.0f, 110.0f);
    crossing.lineTo (250.0f, 10.0f);
    crossing.lineTo (10.0f, 110.0f);
    crossing.closeSubPath();

    juce::Path line;
    line.startNewSubPath (3.0f, 100.0f);

    for (int i = 1; i <= 30; ++i)
        line.lineTo ((float) i * 8.5f, 60.0f + 45.0f * std::sin ((float) i * 1.3f));

    // The path is held by reference, so the three paths above must live as long as the table of
    // shapes.
    struct Shape { const char* what; const juce::Path& path; bool stroked; juce::Colour colour; };
    const Shape shapes[] {
        { "a translucent dance polygon", polygon, false, juce::Colour (0xff4fc3f7).withAlpha (0.18f) },
        { "an opaque self-crossing polygon", crossing, false, juce::Colour (0xffff6b6b) },
        { "a stroked line", line, true, juce::Colour (0xffffd54f).withAlpha (0.85f) },
    };

    for (const auto scalar : { false, true })
    {
        PixelBlend::scalarForced() = scalar;

        for (const auto scale : { 1.0f, 1.5f, 2.0f })
        {
            for (const auto& shape : shapes)
            {
                const auto window = opaquePicture (juce::Image::ARGB, 540, 260, random);

                // One function paints on both contexts, so scale, colour, path and stroke cannot
                // drift apart between the two.
                const auto paint = [&] (juce::LowLevelGraphicsContext& context)
                {
                    juce::Graphics g (context);
                    g.addTransform (juce::AffineTransform::scale (scale));
                    g.setColour (shape.colour);

                    if (shape.stroked)
                        g.strokePath (shape.path, juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
                    else
                        g.fillPath (shape.path);
                };

                // JUCE painting the whole window, kept only inside the areas.
                auto whole = window.createCopy();
                // Given no clip, this renderer paints the shape over the whole window.
                juce::LowLevelGraphicsSoftwareRenderer jucesOwn (whole);
                paint (jucesOwn);

                auto expected = window.createCopy();
                {
                    juce::Graphics g (expected);
                    // Cutting the finished picture to the areas keeps each edge pixel as the whole
                    // paint left it. Painting under the clip would test something else, namely how
                    // JUCE itself behaves with these areas.
                    g.reduceClipRegion (repaintAreas);
                    g.drawImageAt (whole, 0, 0);
                }

                auto actual = window.createCopy();
                WindowRenderer renderer (actual, {}, repaintAreas);
                paint (renderer);

                const juce::Image::BitmapData a (actual, juce::Image::BitmapData::readOnly), e (expected, juce::Image::BitmapData::readOnly);
                int differing = 0;

                // Compared pixel by pixel, so that a failure tells how many pixels differ, where
                // the picture test counts rows.
                for (int y = 0; y < a.height; ++y)
                    for (int x = 0; x < a.width; ++x)
                        differing += a.getPixelColour (x, y) != e.getPixelColour (x, y) ? 1 : 0;

                EXPECT_EQ (differing, 0) << shape.what << " at scale " << scale << (scalar ? ", plain C++" : "");
            }
        }
    }

    PixelBlend::scalarForced() = false;

    // Left to JUCE: a gradient, and a clip that is not a list of rectangles.
    juce::Image target (juce::Image::ARGB, 64, 64, true);
    WindowRenderer renderer (target, {}, repaintAreas);
    renderer.setFill (juce::ColourGradient (juce::Colours::red, 0.0f, 0.0f, juce::Colours::blue, 64.0f, 0.0f, false));
    EXPECT_FALSE (renderer.fillShapeInAreas (polygon, {}));
    renderer.setFill (juce::Colours::red);
    EXPECT_TRUE (renderer.fillShapeInAreas (polygon, {}));
    renderer.clipToPath (crossing, {});
    EXPECT_FALSE (renderer.fillShapeInAreas (polygon, {}));
}

// Asks the editor's top-level component for a context through its look and feel, the way JUCE does
// when a window paints. If that component were given another look and feel, or its context came
// from elsewhere, the cast would give null.
TEST (WindowRenderer, ThePluginWindowPaintsThroughIt)
{
    EditorRig rig;
    auto* top = rig.editor->getTopLevelComponent();
    // The editor must be in a real window for the test to mean anything, so it stops here if there
    // is none.
    ASSERT_NE (top->getPeer(), nullptr);

    juce::Image target (juce::Image::ARGB, 16, 16, true);
    const auto context = top->getLookAndFeel().createGraphicsContext (target, {}, juce::RectangleList<int> ({ 0, 0, 16, 16 }));
    EXPECT_NE (dynamic_cast<WindowRenderer*> (context.get()), nullptr);
}

TEST (WindowRenderer, AShapeFilledAgainUnchangedComesFromItsKeptTableWithTheSamePixels)
{
    // A stroke's line, filled paint after paint under other areas each time, as the window does
    // while the dance moves around it: from the second paint on its table is the one kept.
    juce::Random random (23);
    juce::Path line;
    line.startNewSubPath (4.0f, 90.0f);

    for (int i = 1; i <= 40; ++i)
        line.lineTo ((float) i * 7.0f, 70.0f + 40.0f * std::sin ((float) i * 0.6f));

    juce::Path outline;
    // The outline is made once and reused, so that each paint brings the very same path; the table
    // is found by the shape.
    juce::PathStrokeType (2.0f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded).createStrokedPath (outline, line);
    const auto colour = juce::Colour (0xff4fc3f7).withAlpha (0.85f);

    // The tables live outside the loop while each paint makes a new renderer. That is how a table
    // outlasts its paint, and the tables must therefore live longer than the renderers that point
    // to them.
    ShapeTables tables;
    const auto window = opaquePicture (juce::Image::ARGB, 300, 140, random);

    for (int paint = 0; paint < 4; ++paint)
    {
        auto areas = someRepaintAreas();
        // The four paints shift the areas by (-12, 3), (-3, -5), (6, 3) and (15, -5). Under each
        // the filled parts of the shape are different, so a table that held just the parts one
        // paint needed would show as wrong pixels in the next.
        areas.offsetAll (paint * 9 - 12, paint % 2 == 0 ? 3 : -5);
        // The shifts push some areas past the left or top edge, and a context's clip must stay
        // inside its image.
        areas.clipTo (juce::Rectangle<int> (300, 140));

        // The reference is painted by JUCE alone and without tables, then cut to this paint's
        // areas.
        auto whole = window.createCopy();
        {
            juce::Graphics g (whole);
            g.setColour (colour);
            g.fillPath (outline);
        }

        auto expected = window.createCopy();
        {
            juce::Graphics g (expected);
            g.reduceClipRegion (areas);
            g.drawImageAt (whole, 0, 0);
        }

        auto actual = window.createCopy();
        {
            WindowRenderer renderer (actual, {}, areas, &tables);
            renderer.setFill (colour);
            EXPECT_TRUE (renderer.fillShapeInAreas (outline, {}));
        }

        const juce::Image::BitmapData a (actual, juce::Image::BitmapData::readOnly), e (expected, juce::Image::BitmapData::readOnly);
        int differing = 0;

        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x)
                differing += a.getPixelColour (x, y) != e.getPixelColour (x, y) ? 1 : 0;

        EXPECT_EQ (differing, 0) << "paint " << paint;
    }

    // Kept only once it comes again unchanged; a shape that moves is not kept.
    ShapeTables fresh;
    const juce::Rectangle<int> area (0, 0, 300, 140);
    // The first call finds nothing and the second, with the same path, transform and area, gets a
    // table. So a shape seen once costs no kept table, and one that is drawn again has it from
    // then on.
    EXPECT_EQ (fresh.find (outline, {}, area), nullptr);
    EXPECT_NE (fresh.find (outline, {}, area), nullptr);
    EXPECT_NE (fresh.find (outline, {}, area), nullptr);

    for (int tick = 0; tick < 20; ++tick)
    {
        // Each tick ends the line at another height, from 60 to 79, so all twenty shapes are new
        // and each is looked up just once.
        auto moved = line;
        moved.lineTo (290.0f, 60.0f + (float) tick);
        EXPECT_EQ (fresh.find (moved, {}, area), nullptr) << "tick " << tick;
    }

    // The outline was last asked for before the twenty moving shapes, and its table must not have
    // made room for them.
    EXPECT_NE (fresh.find (outline, {}, area), nullptr) << "a kept table outlives the shapes that moved past it";
}
