/*
 * Builds each icon by writing a small SVG document as text and letting JUCE parse it into a new
 * drawable. Path text comes from one of three places: literals, elements copied out of the
 * embedded Heroicons files, or shapes computed here as JUCE paths and written out as path data.
 * The colour is put on the root svg element, so one cached or copied path serves any colour.
 * Filled shapes depend on the fill rule: subpaths joined in one path element can cut holes in each
 * other, while separate elements just paint over one another. The computed shapes for the 1200
 * unit box are kept in function-local statics after their first use.
 */
#include "controls/HeroIcons.h"
#include "controls/HeroIconSources.h"

namespace HeroIcons
{
namespace
{
    constexpr float kappa = 0.5522848f;   // control distance of a quarter arc, per unit radius

    // Fixes the decimals so that coordinates stay short in the SVG text: 2.650967 with 3 decimals
    // becomes "2.651".
    juce::String number (float v, int decimals)
    {
        return juce::String (v, decimals);
    }

    // Malformed XML gives a null pointer here, and the icon functions hand that null on to their
    // caller.
    std::unique_ptr<juce::Drawable> parse (const juce::String& document)
    {
        if (auto xml = juce::parseXML (document))
            return juce::Drawable::createFromSVG (*xml);

        return {};
    }

    // The elements inherit no fill, a 1.5 stroke and the colour from the root. An attribute on an
    // element still wins over the root's, which the tilt icons use for their thicker line.
    std::unique_ptr<juce::Drawable> create (const juce::String& pathElements, juce::Colour colour)
    {
        return parse ("<svg xmlns=\"http://www.w3.org/2000/svg\" fill=\"none\" viewBox=\"0 0 24 24\" stroke-width=\"1.5\" stroke=\""
                      + detail::toSvgColour (colour) + "\">" + pathElements + "</svg>");
    }

    // The counterpart of create() for filled shapes. No stroke is set, so anything that should
    // look like a line must already be an outline with an area.
    std::unique_ptr<juce::Drawable> createFilled (const juce::String& pathElements, juce::Colour colour)
    {
        return parse ("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 24 24\" fill=\""
                      + detail::toSvgColour (colour) + "\">" + pathElements + "</svg>");
    }

    // Each entry of pathData becomes a path element of its own, so the fill rule works inside an
    // entry and not between entries. A hole therefore has to be in the same string as the shape it
    // cuts. The view box size must match the units in which the path data was written.
    std::unique_ptr<juce::Drawable> createFilledSourced (const juce::StringArray& pathData, juce::Colour colour,
                                                         int viewBoxSize, bool evenOdd)
    {
        juce::String body;

        for (const auto& d : pathData)
            body << "<path " << (evenOdd ? "fill-rule=\"evenodd\" " : "") << "d=\"" << d << "\"/>";

        return parse ("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + juce::String (viewBoxSize) + " "
                      + juce::String (viewBoxSize) + "\" fill=\"" + detail::toSvgColour (colour) + "\">" + body + "</svg>");
    }

    // A name that is not embedded gives no path elements, but the document around them still
    // parses. The result is then a drawable with nothing in it, not a null pointer.
    std::unique_ptr<juce::Drawable> heroicon (const char* fileName, juce::Colour colour)
    {
        return create (detail::heroiconPaths (fileName), colour);
    }

    //==============================================================================
    // The own filled icons of the 1200 unit box are drawn as JUCE paths (centre lines stroked
    // into outlines where the description says "outline") and written out as SVG path data.
    juce::String toPathData (const juce::Path& path)
    {
        // Writes absolute commands with one decimal, which in a 1200 unit box is far finer than a
        // pixel at icon size. The first photo bracket's centre line, for example, would begin
        // "M160.0 420.0L160.0 250.0". Curves keep their control points and are not flattened.
        juce::String d;
        const auto xy = [] (float x, float y) { return number (x, 1) + " " + number (y, 1); };

        for (juce::Path::Iterator it (path); it.next();)
        {
            switch (it.elementType)
            {
                case juce::Path::Iterator::startNewSubPath: d << "M" << xy (it.x1, it.y1); break;
                case juce::Path::Iterator::lineTo:          d << "L" << xy (it.x1, it.y1); break;
                case juce::Path::Iterator::quadraticTo:     d << "Q" << xy (it.x1, it.y1) << " " << xy (it.x2, it.y2); break;
                case juce::Path::Iterator::cubicTo:         d << "C" << xy (it.x1, it.y1) << " " << xy (it.x2, it.y2) << " " << xy (it.x3, it.y3); break;
                case juce::Path::Iterator::closePath:       d << "Z"; break;
            }
        }

        return d;
    }

    // The width is centred on the line, so 80 reaches 40 units to each side. A closed centre line
    // yields an outer and an inner contour, which leaves a ring when filled; an open one yields a
    // single contour with the given end caps.
    juce::Path strokedOutline (const juce::Path& centreLine, float width,
                               juce::PathStrokeType::JointStyle joint = juce::PathStrokeType::curved,
                               juce::PathStrokeType::EndCapStyle cap = juce::PathStrokeType::rounded)
    {
        juce::Path outline;
        juce::PathStrokeType (width, joint, cap).createStrokedPath (outline, centreLine);
        return outline;
    }

    /** A closed polygon, wound clockwise on screen when `clockwise`, else the other way. */
    juce::Path polygon (std::initializer_list<juce::Point<float>> points, bool clockwise = true)
    {
        // The winding is not measured: the points are kept or reversed as listed, so the flag
        // holds only for a list that is itself clockwise on screen. The list must have at least
        // one point, since front() is read without a check.
        std::vector<juce::Point<float>> p (points);

        if (! clockwise)
            std::reverse (p.begin(), p.end());

        juce::Path path;
        path.startNewSubPath (p.front());

        for (size_t i = 1; i < p.size(); ++i)
            path.lineTo (p[i]);

        path.closeSubPath();
        return path;
    }

    // The lambda runs once, on the first call, and C++ makes that initialisation thread-safe.
    // Later calls return the same strings, so asking for the icon in another colour repeats the
    // parsing but not the geometry. The other data functions here work the same way.
    const juce::StringArray& layersData()
    {
        static const juce::StringArray data = []
        {
            // The top sheet whole; the two below show only the rims that stick out under it.
            juce::Path sheets;
            sheets.addPath (polygon ({ { 600, 170 }, { 1060, 400 }, { 600, 630 }, { 140, 400 } }));

            // Each rim's upper edge runs parallel to the lower edge of the sheet above it. For an
            // offset of 190 the rim's inner point lies at y 700 while the top sheet ends at 630,
            // which leaves a gap of 70; the step to 380 repeats that gap.
            for (const auto dy : { 190.0f, 380.0f })
                sheets.addPath (polygon ({ { 140, 400 + dy }, { 260, 340 + dy }, { 600, 510 + dy },
                                           { 940, 340 + dy }, { 1060, 400 + dy }, { 600, 630 + dy } }));

            return juce::StringArray { toPathData (sheets) };
        }();

        return data;
    }

    const juce::StringArray& photoData()
    {
        static const juce::StringArray data = []
        {
            juce::Path brackets;

            // Four rounded corner brackets.
            for (const auto corner : { juce::Point<float> { 160, 160 }, { 1040, 160 }, { 1040, 1040 }, { 160, 1040 } })
            {
                // The signs point from the corner towards the centre, so one description serves
                // the four brackets. For the corner (1040, 160) they are -1 and 1: the line runs
                // from (1040, 420) up to (1040, 250), bends to (950, 160) and ends at (780, 160).
                const auto sx = corner.x < 600 ? 1.0f : -1.0f, sy = corner.y < 600 ? 1.0f : -1.0f;
                juce::Path bracket;
                bracket.startNewSubPath (corner.x, corner.y + sy * 260);
                bracket.lineTo (corner.x, corner.y + sy * 90);
                bracket.quadraticTo (corner.x, corner.y, corner.x + sx * 90, corner.y);
                bracket.lineTo (corner.x + sx * 260, corner.y);
                brackets.addPath (strokedOutline (bracket, 80));
            }

            // Two peaks on a baseline, drawn as one closed outline.
            juce::Path land;
            land.startNewSubPath (300, 840);
            land.lineTo (500, 480);
            land.lineTo (640, 700);
            land.lineTo (740, 580);
            land.lineTo (900, 840);
            // Closing before stroking makes the baseline part of the stroke and gives the two
            // lower corners a joint instead of end caps.
            land.closeSubPath();

            juce::Path all (brackets);
            all.addPath (strokedOutline (land, 70, juce::PathStrokeType::curved));
            return juce::StringArray { toPathData (all) };
        }();

        return data;
    }

    const juce::StringArray& protractorData()
    {
        static const juce::StringArray data = []
        {
            // Drawing compasses: two tapered legs from a hinge below a ring at the upper right.
            const juce::Point<float> hinge { 760, 420 };
            const juce::Point<float> tips[] { { 180, 1040 }, { 1000, 1050 } };
            juce::Path legs;

            for (const auto tip : tips)
            {
                // A unit vector down the leg, and below it the same vector turned by 90 degrees.
                // Offsetting along the second one makes the leg 124 units wide at the hinge and 28
                // at the tip, whatever its slant.
                const auto along = (tip - hinge) / tip.getDistanceFrom (hinge);
                const juce::Point<float> across { -along.y, along.x };
                legs.addPath (polygon ({ hinge + across * 62, tip + across * 14, tip - across * 14, hinge - across * 62 }));
            }

            legs.addEllipse (hinge.x - 95, hinge.y - 95, 190, 190);

            juce::Path ring;
            ring.addCentredArc (870, 250, 80, 80, 0, 0, juce::MathConstants<float>::twoPi, true);
            ring.closeSubPath();

            // The ring is a separate entry, so its contours and those of the legs do not count
            // towards each other's fill. Stroking the radius of 80 by 55 puts its outer edge at
            // 107.5. Its centre is about 202.5 from the hinge, so it just touches the hinge circle
            // of radius 95.
            return juce::StringArray { toPathData (legs), toPathData (strokedOutline (ring, 55)) };
        }();

        return data;
    }

    const juce::StringArray& signalsData()
    {
        static const juce::StringArray data = []
        {
            juce::StringArray paths;
            juce::Path dot;
            dot.addEllipse (600 - 37.5f, 600 - 37.5f, 75, 75);
            paths.add (toPathData (dot));

            constexpr auto degrees = juce::MathConstants<float>::pi / 180.0f;

            // The radii lie 150 apart and the stroke is 70 wide, which leaves 80 units clear
            // between neighbouring arcs: the first covers 135 to 205, the second 285 to 355.
            for (const auto radius : { 170.0f, 320.0f, 470.0f })
            {
                for (const auto middle : { -90.0f, 90.0f })   // left and right of the dot (JUCE arcs start at 12 o'clock)
                {
                    juce::Path arc;
                    // Each arc spans 84 degrees around its middle. The left one runs from -132 to
                    // -48 degrees, measured clockwise from the top.
                    arc.addCentredArc (600, 600, radius, radius, 0, (middle - 42) * degrees, (middle + 42) * degrees, true);
                    paths.add (toPathData (strokedOutline (arc, 70)));
                }
            }

            return paths;
        }();

        return data;
    }

    const juce::StringArray& framedTextData()
    {
        static const juce::StringArray data = []
        {
            // The three shapes are nested in one path and rely on the even-odd rule: inside the
            // outer rectangle the count is 1 and filled, inside the inner one 2 and empty, inside
            // the letter 3 and filled. This data must therefore be drawn with evenOdd set,
            // whatever the winding of its parts.
            juce::Path p;
            p.addRoundedRectangle (140.0f, 140.0f, 920.0f, 920.0f, 90.0f);
            p.addRoundedRectangle (230.0f, 230.0f, 740.0f, 740.0f, 30.0f);

            // A serif capital T: a bar with drooping ends, a stem, a foot.
            p.addPath (polygon ({ { 340, 340 }, { 860, 340 }, { 860, 460 }, { 820, 460 }, { 800, 410 }, { 650, 410 },
                                  { 650, 790 }, { 720, 810 }, { 720, 860 }, { 480, 860 }, { 480, 810 }, { 550, 790 },
                                  { 550, 410 }, { 400, 410 }, { 380, 460 }, { 340, 460 } }));
            return juce::StringArray { toPathData (p) };
        }();

        return data;
    }

    const juce::StringArray& crossDiscData()
    {
        static const juce::StringArray data = []
        {
            // The X is wound against the disc, so the non-zero rule cuts it out.
            constexpr float arm = 250, half = 55;
            const juce::Point<float> plus[] { { -half, -arm }, { half, -arm }, { half, -half }, { arm, -half },
                                              { arm, half }, { half, half }, { half, arm }, { -half, arm },
                                              { -half, half }, { -arm, half }, { -arm, -half }, { -half, -half } };
            // Rotation comes first, while the plus is still centred on the origin, so it turns
            // about its own centre before it moves to the middle of the box.
            const auto turn = juce::AffineTransform::rotation (juce::MathConstants<float>::pi / 4).translated (600, 600);

            juce::Path cross;

            // The corners are listed clockwise, so counting down from 11 reverses the winding.
            // Inside the X the disc's +1 and the cross's -1 then add up to 0, which is left
            // unfilled.
            for (int i = 11; i >= 0; --i)
            {
                const auto p = plus[i].transformedBy (turn);

                if (i == 11)
                    cross.startNewSubPath (p);
                else
                    cross.lineTo (p);
            }

            cross.closeSubPath();
            // Both subpaths go into one string, because a separate entry would paint the X over
            // the disc in the same colour and it would vanish. The farthest corners of the X are
            // about 256 from the centre, well within the radius of 480.
            return juce::StringArray { detail::circleSubpath (600, 600, 480) + toPathData (cross) };
        }();

        return data;
    }

    const juce::StringArray& infinityData()
    {
        static const juce::StringArray data = []
        {
            // Two loops that meet in the middle, each stroked into a ring; the rings overlap where
            // they cross, and the non-zero rule fills the overlap.
            juce::Path p;

            for (const auto side : { -1.0f, 1.0f })
            {
                juce::Path loop;
                constexpr int steps = 48;

                for (int i = 0; i <= steps; ++i)
                {
                    // Both loops start and end at the centre (600, 600); the left one reaches x
                    // 100 and the right one x 1100 at half a turn. The last factor of y grows from
                    // 0.55 at the centre to 1 at the far end, which slims the loop near the
                    // crossing. A quarter turn on the right gives about (850, 747).
                    const auto t = juce::MathConstants<float>::twoPi * (float) i / steps;
                    const auto x = 600 + side * (250 - 250 * std::cos (t));
                    const auto y = 600 + 190 * std::sin (t) * (0.55f + 0.45f * (1 - std::cos (t)) / 2);

                    if (i == 0)
                        loop.startNewSubPath (x, y);
                    else
                        loop.lineTo (x, y);
                }

                loop.closeSubPath();
                p.addPath (strokedOutline (loop, 85));
            }

            return juce::StringArray { toPathData (p) };
        }();

        return data;
    }

    juce::String gearPath()
    {
        // Twelve teeth, tips at 8.84 on 15° + k·30°, roots at 7.40 on k·30°, each vertex rounded
        // by a quadratic arc. Wound counter-clockwise on screen, against the hole's circle.
        constexpr float tipRadius = 8.84f, rootRadius = 7.40f, rounding = 0.3f;
        constexpr auto degrees = juce::MathConstants<float>::pi / 180.0f;
        std::vector<juce::Point<float>> vertices;

        for (int k = 0; k < 24; ++k)
        {
            const auto angle = -(float) k * 15.0f * degrees;   // decreasing: counter-clockwise on screen
            const auto radius = k % 2 == 0 ? rootRadius : tipRadius;
            // Even steps are roots and odd steps are tips. Step 0 gives (19.4, 12) and step 1
            // about (20.539, 9.712), which is up and to the right because y grows downwards.
            vertices.push_back ({ 12.0f + radius * std::cos (angle), 12.0f + radius * std::sin (angle) });
        }

        juce::String d;
        const auto xy = [] (juce::Point<float> p) { return number (p.x, 3) + " " + number (p.y, 3); };
        const auto n = vertices.size();

        for (size_t i = 0; i < n; ++i)
        {
            // Adding n before the modulo keeps the unsigned index from wrapping below zero at the
            // first vertex.
            const auto previous = vertices[(i + n - 1) % n], here = vertices[i], next = vertices[(i + 1) % n];
            const auto in = here + (previous - here) * rounding;
            const auto out = here + (next - here) * rounding;
            // The curve starts and ends 30 percent along the two edges and uses the vertex as its
            // control point. That leaves the middle 40 percent of each edge straight. A rounding
            // above 0.5 would make the curves of neighbouring vertices overlap. The closing Z
            // draws the straight part back to the first vertex's curve.
            d << (i == 0 ? "M" : "L") << xy (in) << "Q" << xy (here) << " " << xy (out);
        }

        return d + "Z";
    }
}

//==============================================================================
namespace detail
{
    juce::String toSvgColour (juce::Colour colour)
    {
        const auto argb = colour.getARGB();
        // Unsigned 32-bit arithmetic drops the alpha from the top and brings it back at the
        // bottom: 0x80ff0000 becomes 0xff000080, written "#ff000080".
        const auto rgba = (argb << 8) | (argb >> 24);
        // The hex text has no leading zeros, so the padding is needed for colours with little red:
        // 0x00000aff would otherwise be written as "aff", which SVG reads as a different colour.
        return "#" + juce::String::toHexString ((juce::int64) rgba).paddedLeft ('0', 8);
    }

    // Cog and crossDisc rely on the clockwise direction to cut their holes. The curves are
    // relative and go from the bottom to the left, top and right. The "s" commands leave out their
    // first control point, which SVG takes as the mirror image of the previous curve's last one,
    // so each must directly follow its "c". With r 4.8, k is 2.651 and the first curve is "c-2.651
    // 0.." up to its end at -4.800 -4.800.
    juce::String circleSubpath (float cx, float cy, float r)
    {
        const auto k = kappa * r;
        const auto n = [] (float v) { return number (v, 3); };

        return "M" + n (cx) + " " + n (cy + r)
             + "c" + n (-k) + " 0 " + n (-r) + " " + n (-(r - k)) + " " + n (-r) + " " + n (-r)
             + "s" + n (r - k) + " " + n (-r) + " " + n (r) + " " + n (-r)
             + "c" + n (k) + " 0 " + n (r) + " " + n (r - k) + " " + n (r) + " " + n (r)
             + "s" + n (-(r - k)) + " " + n (r) + " " + n (-r) + " " + n (r)
             + "z";
    }

    // The lookup is an exact, case-sensitive comparison, and the first match ends it. The file's
    // root element is left behind, so stroke and colour come from the root that create() writes.
    juce::String heroiconPaths (const char* fileName)
    {
        for (int i = 0; i < HeroIconSources::count; ++i)
        {
            if (std::strcmp (HeroIconSources::all[i].name, fileName) != 0)
                continue;

            // The path elements of the file, verbatim, in their order.
            const juce::String svg (juce::CharPointer_UTF8 (HeroIconSources::all[i].svg));
            juce::String paths;

            for (auto start = svg.indexOf ("<path"); start >= 0; start = svg.indexOf (start + 1, "<path"))
            {
                // Each path element is expected to close itself with "/>", and the two extra
                // characters below keep that ending. If no ending follows, the search stops and
                // the elements gathered so far are returned.
                const auto end = svg.indexOf (start, "/>");

                if (end < 0)
                    break;

                paths << svg.substring (start, end + 2);
            }

            return paths;
        }

        return {};
    }
}

//==============================================================================
std::unique_ptr<juce::Drawable> cursorArrow (juce::Colour c)
{
    return create ("<path stroke-linecap=\"round\" stroke-linejoin=\"round\" "
                   "d=\"M6 3.5L6 18.5L9.9 15L12.8 20.5L15 19.4L12.1 14L18 13.6L6 3.5Z\"/>", c);
}

std::unique_ptr<juce::Drawable> identical (juce::Colour c)
{
    return create ("<path stroke-linecap=\"round\" d=\"M5 8H19M5 12H19M5 16H19\"/>", c);
}

// The three tilt icons share the same x range and are centred on (12, 12), so they differ just in
// slope: a rise of 0, 7.2 or 12 units over a width of 16.8.
std::unique_ptr<juce::Drawable> tiltFlat (juce::Colour c)
{
    return create ("<path stroke-linecap=\"round\" stroke-width=\"2.4\" d=\"M3.6 12L20.4 12\"/>", c);
}

std::unique_ptr<juce::Drawable> tiltMild (juce::Colour c)
{
    return create ("<path stroke-linecap=\"round\" stroke-width=\"2.4\" d=\"M3.6 15.6L20.4 8.4\"/>", c);
}

std::unique_ptr<juce::Drawable> tiltSteep (juce::Colour c)
{
    return create ("<path stroke-linecap=\"round\" stroke-width=\"2.4\" d=\"M3.6 18L20.4 6\"/>", c);
}

// The string must equal the embedded file's name, which can differ from the function's: download
// uses "arrow-down-tray" and chatBubble uses "chat-bubble-bottom-center".
std::unique_ptr<juce::Drawable> pencil (juce::Colour c)         { return heroicon ("pencil", c); }
std::unique_ptr<juce::Drawable> camera (juce::Colour c)         { return heroicon ("camera", c); }
std::unique_ptr<juce::Drawable> lifebuoy (juce::Colour c)       { return heroicon ("lifebuoy", c); }
std::unique_ptr<juce::Drawable> eye (juce::Colour c)            { return heroicon ("eye", c); }
std::unique_ptr<juce::Drawable> eyeSlash (juce::Colour c)       { return heroicon ("eye-slash", c); }
std::unique_ptr<juce::Drawable> download (juce::Colour c)       { return heroicon ("arrow-down-tray", c); }
std::unique_ptr<juce::Drawable> plus (juce::Colour c)           { return heroicon ("plus", c); }
std::unique_ptr<juce::Drawable> inbox (juce::Colour c)          { return heroicon ("inbox", c); }
std::unique_ptr<juce::Drawable> tableCells (juce::Colour c)     { return heroicon ("table-cells", c); }
std::unique_ptr<juce::Drawable> folderOpen (juce::Colour c)     { return heroicon ("folder-open", c); }
std::unique_ptr<juce::Drawable> square2Stack (juce::Colour c)   { return heroicon ("square-2-stack", c); }
std::unique_ptr<juce::Drawable> clock (juce::Colour c)          { return heroicon ("clock", c); }
std::unique_ptr<juce::Drawable> bookmark (juce::Colour c)       { return heroicon ("bookmark", c); }
std::unique_ptr<juce::Drawable> bookmarkSlash (juce::Colour c)  { return heroicon ("bookmark-slash", c); }
std::unique_ptr<juce::Drawable> tag (juce::Colour c)            { return heroicon ("tag", c); }
std::unique_ptr<juce::Drawable> sparkles (juce::Colour c)       { return heroicon ("sparkles", c); }
std::unique_ptr<juce::Drawable> speakerWave (juce::Colour c)    { return heroicon ("speaker-wave", c); }
std::unique_ptr<juce::Drawable> chatBubble (juce::Colour c)     { return heroicon ("chat-bubble-bottom-center", c); }

std::unique_ptr<juce::Drawable> cog (juce::Colour c)
{
    // The gear and the circle share one path element and wind in opposite directions, so the
    // default non-zero rule leaves a hole of radius 4.8 in the middle.
    return createFilled ("<path d=\"" + gearPath() + detail::circleSubpath (12, 12, 4.8f) + "\"/>", c);
}

std::unique_ptr<juce::Drawable> swatch (juce::Colour c)
{
    return createFilled ("<path d=\"" + detail::circleSubpath (12, 12, 8.5f) + "\"/>", c);
}

// The size of 1200 matches the units of the data functions. Of these icons, framedText alone
// passes true for the even-odd rule; the others use the non-zero rule.
std::unique_ptr<juce::Drawable> layers (juce::Colour c)      { return createFilledSourced (layersData(), c, 1200, false); }
std::unique_ptr<juce::Drawable> photo (juce::Colour c)       { return createFilledSourced (photoData(), c, 1200, false); }
std::unique_ptr<juce::Drawable> protractor (juce::Colour c)  { return createFilledSourced (protractorData(), c, 1200, false); }
std::unique_ptr<juce::Drawable> signals (juce::Colour c)     { return createFilledSourced (signalsData(), c, 1200, false); }
std::unique_ptr<juce::Drawable> framedText (juce::Colour c)  { return createFilledSourced (framedTextData(), c, 1200, true); }
std::unique_ptr<juce::Drawable> crossDisc (juce::Colour c)   { return createFilledSourced (crossDiscData(), c, 1200, false); }
std::unique_ptr<juce::Drawable> infinity (juce::Colour c)    { return createFilledSourced (infinityData(), c, 1200, false); }
}
