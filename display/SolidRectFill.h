#pragma once

#include <juce_graphics/juce_graphics.h>

/** Fills a rectangle with a solid colour straight into the pixels of an ARGB image, to the bit as
    JUCE's software renderer fills it through a context whose only transform is a scale and whose
    clip is the whole image: the same fixed-point edges, the same partial alphas on the edges and
    corners, and the same pixel arithmetic.

    JUCE goes through its rendering state and blends one pixel at a time through a stride; a
    snapshot's hundreds of bars drawn again on every frame of a zoom spend most of their time
    there. Here the runs are plain loops over 32-bit pixels, eight at a time where the CPU can.
*/
struct SolidRectFill
{
    /** `area` in logical coordinates, `scale` physical pixels per logical one. */
    static void fill (const juce::Image::BitmapData& pixels, juce::Rectangle<float> area, float scale, juce::Colour colour) noexcept;

    /** Blends `colour` (premultiplied) over `count` pixels, as JUCE blends a solid run. */
    static void blendRun (juce::uint32* dest, int count, juce::uint32 colour) noexcept;
};
