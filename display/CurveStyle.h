#pragma once

#include <juce_graphics/juce_graphics.h>

/** How one curve or set of bars is drawn: the line, and the vertical gradient (top of the view
    to its bottom) under it. `filled` says whether an FFT curve's area is filled. */
struct CurveStyle
{
    juce::Colour line, fillTop, fillBottom;
    bool filled = false;
};
