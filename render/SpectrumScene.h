#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <vector>

/** What one frame of the live spectrum draws, and where: plain data a view lays out and a
    `SpectrumFrame` turns into pixels.

    Bars are rectangles in logical pixels, each with one of the scene's paints; a bar's body
    reaches the view's foot, where it is the same every frame. Curves are polylines in the
    frame's physical pixels. Meters are drawn by the view itself, through JUCE, each within its
    clip (logical pixels), which holds everything it draws.
*/
struct SpectrumScene
{
    struct Bar
    {
        juce::Rectangle<float> area;
        int paint = 0;          // in `barPaints`
        bool body = false;      // reaches the view's foot
    };

    /** A vertical gradient from the view's top to its foot, or one colour. */
    struct BarPaint
    {
        juce::Colour top, bottom;
        bool gradient = false;
    };

    struct Curve
    {
        std::vector<float> x, y;
        juce::Colour colour;
        bool shown = false;
    };

    struct Meter
    {
        juce::Rectangle<int> clip;
        float freq = 0.0f, level = 0.0f, drMin = 0.0f, drMax = 0.0f;
        bool labelled = false;
    };

    /** Forgets what was laid out; the storage is kept for the next frame. */
    void clear() noexcept
    {
        bars.clear();
        meters.clear();
        peak.shown = main.shown = false;

        for (auto& curve : behind)
            curve.shown = false;

        barsUnderBehind = {};
    }

    float width = 0.0f, height = 0.0f;  // the view, in logical pixels

    std::vector<BarPaint> barPaints;
    juce::uint64 barPaintsKey = 0;      // equal keys, equal paints, at the view's height and scale
    std::vector<Bar> bars;              // drawn in order
    /** The signals drawn behind this one (the sidechain, another instance): the bars before
        `barsUnderBehind[i]` are drawn before curve i, which lies under every later bar. */
    static constexpr size_t numBehind = 2;
    std::array<Curve, numBehind> behind;
    std::array<size_t, numBehind> barsUnderBehind {};
    Curve peak, main;                   // the peak hold's curve goes under the main one
    float curveThickness = 0.0f;        // physical pixels
    std::vector<Meter> meters;
};
