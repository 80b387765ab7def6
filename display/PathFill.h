#pragma once

#include <juce_graphics/juce_graphics.h>

/** Fills a path with one colour straight into the pixels of a premultiplied ARGB image, within a
    list of rectangles only, to the bit as JUCE's software renderer fills it through a context
    whose clip is the whole image: the coverage comes from JUCE's own edge table, and each pixel
    sees the same arithmetic. Only the spans are blended differently: eight pixels at a time where
    the CPU can, where JUCE goes one pixel at a time through its rendering state.

    A translucent polygon the size of half the window, drawn again on every frame, spends most of
    its time in those spans. Clipped by JUCE to a list of rectangles, its edge table is cut at every
    rectangle, which costs more again and rounds the cut pixels differently; here the rectangles
    only pick which pixels of the whole fill are written. */
class PathFill
{
public:
    /** Fills `path`, mapped to the image's pixels by `transform`, in colour `colour`, into the
        pixels of `area` (rectangles in the image's pixels, not overlapping). */
    static void fill (const juce::Image::BitmapData& pixels, const juce::RectangleList<int>& area,
                      const juce::Path& path, const juce::AffineTransform& transform, juce::Colour colour);
};
