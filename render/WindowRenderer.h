#pragma once

#include <juce_graphics/juce_graphics.h>

#include "render/ShapeTables.h"

/** The context the plug-in's window paints through: JUCE's software renderer, with pictures and
    solid shapes laid down faster under the window's repaint areas.

    A window repaints a list of rectangles. JUCE draws each picture or shape through an edge table
    cut to that list, a cost that grows with the list, then blends it a pixel at a time. Where the
    clip is such a list, this renderer does without the cutting:
    - a picture laid at a whole-pixel offset at full strength (a view's frame drawn ahead, the
      annotations' frozen strokes) is copied or blended rectangle by rectangle, eight pixels at a
      time: the same arithmetic as JUCE's, so the same pixels;
    - a shape filled with a solid colour (the strokes' dancing polygons, lines, arrows) is
      scanned whole, as a paint of the whole window scans it, and blended only inside the
      rectangles. Its pixels are those of the whole window's paint. JUCE's own cut rounds the
      first pixel of each piece by a level or two.
      A shape filled unchanged paint after paint has its edge table kept in `ShapeTables`.
    Anything else is left to JUCE.

    The window's look-and-feel hands out this renderer, see `WindowLookAndFeel`.
*/
class WindowRenderer  : public juce::LowLevelGraphicsSoftwareRenderer
{
public:
    /** `tables`, when given, keeps the tables of shapes filled again unchanged; it must outlive
        the renderer. */
    WindowRenderer (const juce::Image& target, juce::Point<int> origin, const juce::RectangleList<int>& initialClip,
                    ShapeTables* tables = nullptr);

    void drawImage (const juce::Image&, const juce::AffineTransform&) override;
    void fillPath (const juce::Path&, const juce::AffineTransform&) override;

    /** Lays a picture down by hand where that gives JUCE's pixels; false leaves it to JUCE. */
    bool layPicture (const juce::Image&, const juce::AffineTransform&);

    /** Lays down a picture its maker knows to be opaque (every alpha full) by copying its rows,
        as `layPicture` would blend them to the same pixels; false leaves it to the caller. */
    bool copyOpaquePicture (const juce::Image&, const juce::AffineTransform&);

    /** Fills a shape with the solid colour by hand under a list of rectangles; false leaves it
        to JUCE. */
    bool fillShapeInAreas (const juce::Path&, const juce::AffineTransform&);

    /** A clip's rectangles as bands of rows, each with the spans of columns the clip holds on
        every row of it, left to right: what a fill looks up row by row. Kept from one fill to the
        next while the clip is the same list (a window's strokes are all filled under one). */
    struct ClipBands
    {
        struct Band
        {
            int top, bottom;
            size_t first, count;   // its spans in `spans`
        };

        /** Makes the bands of `clip` unless they were made for the same rectangles. */
        void update (const juce::RectangleList<int>& clip);

        std::vector<juce::Rectangle<int>> madeFor;
        std::vector<int> edges;
        std::vector<Band> bands;
        std::vector<juce::Range<int>> spans;
    };

private:
    bool lay (const juce::Image&, const juce::AffineTransform&, bool opaque);

    /** The current clip as its list of rectangles, or nullptr where it is not one. */
    const juce::RectangleList<int>* clipRectangles() const;

    ClipBands clipBands;
    ShapeTables* shapeTables = nullptr;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WindowRenderer)
};
