#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A factory draws one glyph afresh in the colour it is given. */
using GlyphFactory = std::function<std::unique_ptr<juce::Drawable> (juce::Colour)>;

/** The icon set of the toolbars, sidebars and note popover. Each function builds a new drawable
    of its icon in the given colour from a small SVG document; null if the document does not
    parse. The outline icons named after Heroicons come from the published set (MIT), embedded
    at build time; the others are drawn here. */
namespace HeroIcons
{
    // Outline icons of this system's own.
    std::unique_ptr<juce::Drawable> cursorArrow (juce::Colour);
    std::unique_ptr<juce::Drawable> identical (juce::Colour);
    std::unique_ptr<juce::Drawable> tiltFlat (juce::Colour);
    std::unique_ptr<juce::Drawable> tiltMild (juce::Colour);
    std::unique_ptr<juce::Drawable> tiltSteep (juce::Colour);

    // Heroicons outline icons.
    std::unique_ptr<juce::Drawable> pencil (juce::Colour);
    std::unique_ptr<juce::Drawable> camera (juce::Colour);
    std::unique_ptr<juce::Drawable> lifebuoy (juce::Colour);
    std::unique_ptr<juce::Drawable> eye (juce::Colour);
    std::unique_ptr<juce::Drawable> eyeSlash (juce::Colour);
    std::unique_ptr<juce::Drawable> download (juce::Colour);
    std::unique_ptr<juce::Drawable> plus (juce::Colour);
    std::unique_ptr<juce::Drawable> inbox (juce::Colour);
    std::unique_ptr<juce::Drawable> bookmark (juce::Colour);
    std::unique_ptr<juce::Drawable> bookmarkSlash (juce::Colour);
    std::unique_ptr<juce::Drawable> tag (juce::Colour);
    std::unique_ptr<juce::Drawable> sparkles (juce::Colour);
    std::unique_ptr<juce::Drawable> speakerWave (juce::Colour);
    std::unique_ptr<juce::Drawable> chatBubble (juce::Colour);
    std::unique_ptr<juce::Drawable> tableCells (juce::Colour);
    std::unique_ptr<juce::Drawable> folderOpen (juce::Colour);
    std::unique_ptr<juce::Drawable> square2Stack (juce::Colour);
    std::unique_ptr<juce::Drawable> clock (juce::Colour);

    // Filled icons of this system's own.
    std::unique_ptr<juce::Drawable> cog (juce::Colour);
    std::unique_ptr<juce::Drawable> swatch (juce::Colour);
    std::unique_ptr<juce::Drawable> layers (juce::Colour);
    std::unique_ptr<juce::Drawable> photo (juce::Colour);
    std::unique_ptr<juce::Drawable> protractor (juce::Colour);
    std::unique_ptr<juce::Drawable> signals (juce::Colour);
    std::unique_ptr<juce::Drawable> framedText (juce::Colour);
    std::unique_ptr<juce::Drawable> crossDisc (juce::Colour);
    std::unique_ptr<juce::Drawable> infinity (juce::Colour);

    namespace detail
    {
        /** "#rrggbbaa": the colour's ARGB value rotated left by 8 bits, so the alpha is kept. */
        juce::String toSvgColour (juce::Colour);
        /** Path data of a full circle of four quarter arcs, starting at the bottom, clockwise on screen. */
        juce::String circleSubpath (float cx, float cy, float r);
        /** The path elements of an embedded Heroicons file, verbatim; empty if it is not embedded. */
        juce::String heroiconPaths (const char* fileName);
    }
}
