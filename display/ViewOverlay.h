#pragma once

#include <juce_graphics/juce_graphics.h>

#include <functional>

/** A picture laid over the spectrum view inside its own frame, so that the window copies one
    opaque picture: premultiplied ARGB, the frame's size in physical pixels, with a number that
    changes whenever its pixels do. */
struct ViewOverlay
{
    const juce::Image* picture = nullptr;
    juce::uint64 revision = 0;
    const juce::RectangleList<int>* drawnParts = nullptr;   // where it holds anything; clear elsewhere

    /** Brings the picture up to date for a frame of this scale and size, and returns it. */
    using Source = std::function<ViewOverlay (float scale, int pixelWidth, int pixelHeight)>;
};
