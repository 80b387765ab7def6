#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

/** The history pane's picture: a ring of pixel rows, one per stretch of time, each row written
    once as its time comes and drawn in at most two blits, newest at the top.

    Row `r` of the ring is the `r`th row of the image; the pane says which image row is on top,
    and the rows below it follow in order, wrapping at the image's foot. Levels become colours
    through a ramp that climbs in lightness from the background to near white through the LED
    cyan, so it reads on the dark theme and prints in grey.

    Message thread only. */
class SpectrogramPicture
{
public:
    static constexpr int rampSize = 256;

    /** The ramp's colour at 0 (the bottom of the level range) .. 1 (its top). */
    static juce::Colour rampColour (float position) noexcept;

    /** A picture of this many pixels, every row at the ramp's foot; nothing when the size holds. */
    void setSize (int width, int height);
    int getWidth() const noexcept    { return width; }
    int getHeight() const noexcept   { return height; }

    /** Row `row` from one level per pixel column, in dB, coloured over bottomDb..topDb. */
    void writeRow (int row, const float* levels, float bottomDb, float topDb);
    /** Whether two rows hold the same pixels. */
    bool rowsEqual (int a, int b) const;

    /** Draws the picture into `area` (its size), image row `topRow` at the area's top. */
    void draw (juce::Graphics&, juce::Point<int> topLeft, int topRow) const;

    juce::Colour getPixel (int x, int row) const;

private:
    static const std::array<juce::PixelRGB, rampSize>& ramp();

    juce::Image image;
    int width = 0, height = 0;
};
