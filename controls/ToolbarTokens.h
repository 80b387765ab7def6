#pragma once

#include <juce_graphics/juce_graphics.h>

/** The colours of the window chrome: background, toolbar widgets, popover and sidebars. */
namespace ToolbarTokens
{
    inline const juce::Colour editorBackground   { 0xff0e1111 };
    inline const juce::Colour surfaceColour      { 0xffffffff };
    inline const juce::Colour notchBgColour      { 0xff000000 };
    inline const juce::Colour notchShade         { 0x00000000 };
    inline const juce::Colour ledDefault         { 0x94e8f0f8 };
    inline const juce::Colour ledDim             { 0x42e8f0f8 };
    inline const juce::Colour ledHover           { 0xebffffff };
    inline const juce::Colour ledActive          { 0xff2fe3f5 };
    inline const juce::Colour badgeBackground    { 0xff2fe3f5 };
    inline const juce::Colour badgeText          { 0xff000000 };
    inline const juce::Colour cogWheelColour     { 0x42e8f0f8 };
    inline const juce::Colour cogWheelDragColour { 0xbb2fe3f5 };

    /** The keyboard's focus ring: thin, in the lit LED colour, drawn only while the keyboard is
        on a control (a click never takes the focus, so a mouse user never sees it). */
    inline void drawFocusRing (juce::Graphics& g, juce::Rectangle<float> area)
    {
        g.setColour (ledActive.withAlpha (0.85f));
        g.drawRoundedRectangle (area.reduced (1.5f), 4.0f, 1.0f);   // on whole pixels: crisp
    }
}
