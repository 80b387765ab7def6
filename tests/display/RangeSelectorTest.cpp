/*
 * Drives two RangeSelector rulers and a FrequencyGrid, which work on a shared kind of
 * ViewportRange. Mouse builds events by hand and calls the component's handlers directly, so no
 * window is needed. A drag changes the viewport through the ruler, and the tests read the result
 * back from the viewport. The grid tests go the other way: they change the viewport, the mode or
 * the size and check the line positions or the painted pixels.
 */
#include "display/FrequencyGrid.h"
#include "display/RangeSelector.h"

#include <gtest/gtest.h>

namespace
{
    /** Mouse events as the desktop would deliver them to the ruler. */
    struct Mouse
    {
        explicit Mouse (juce::Component& c) : component (c) {}

        // The component is both target and originator, so positions are local to it. The press
        // position comes from downAt, which lets a handler measure how far a drag has gone.
        juce::MouseEvent at (float x, float y, int clicks = 1, bool dragged = false) const
        {
            const auto now = juce::Time::getCurrentTime();
            return { juce::Desktop::getInstance().getMainMouseSource(), { x, y }, juce::ModifierKeys::leftButtonModifier,
                     juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                     juce::MouseInputSource::defaultRotation, juce::MouseInputSource::defaultTiltX,
                     juce::MouseInputSource::defaultTiltY, &component, &component, now, downAt, now, clicks, dragged };
        }

        // downAt must be set before the event is built, since at() reads it. The drag and release
        // that follow keep using it until the next press.
        void press (float x, float y)       { downAt = { x, y }; component.mouseDown (at (x, y)); }
        void drag (float x, float y)        { component.mouseDrag (at (x, y, 1, true)); }
        void release (float x, float y)     { component.mouseUp (at (x, y)); }
        void doubleClick (float x, float y) { component.mouseDoubleClick (at (x, y, 2)); }

        // The drag arrives in two steps, half way and at the target, so the final range must not
        // depend on the movement coming as a single event.
        void dragFromTo (juce::Point<float> from, juce::Point<float> to)
        {
            press (from.x, from.y);
            drag ((from.x + to.x) * 0.5f, (from.y + to.y) * 0.5f);
            drag (to.x, to.y);
            release (to.x, to.y);
        }

        // Held by reference, so the component must outlive the Mouse.
        juce::Component& component;
        juce::Point<float> downAt;
    };

    struct Rulers
    {
        Rulers()
        {
            // The expected positions rest on these sizes: 800 and 534 px are the lengths the
            // scales are spread over, and half of the 34 px thickness is the 17 px grab tolerance.
            frequency.setSize (800, 34);
            decibels.setSize (28, 534);
        }

        // Declared before the rulers because they are constructed with it, and members are built
        // in the order of declaration.
        ViewportRange viewport;
        RangeSelector frequency { RangeSelector::Orientation::Horizontal, viewport, 17.0f, 24000.0f, true };
        RangeSelector decibels { RangeSelector::Orientation::Vertical, viewport, -125.0f, 20.0f, false };
    };
}

TEST (RangeSelector, CapsuleShowsTheViewportOnTheOverallScale)
{
    Rulers rulers;
    const auto capsule = rulers.frequency.computeSelectionRect();
    // Frequencies are placed by logarithm: 20 Hz gives 0.1625 / 7.2526 = 0.0224 of the width,
    // about 17.9 px, and 20000 Hz gives 0.9749, about 779.9 px.
    EXPECT_NEAR (capsule.getX() / 800.0f, std::log (20.0 / 17.0) / std::log (24000.0 / 17.0), 1.0e-5);
    EXPECT_NEAR (capsule.getRight() / 800.0f, std::log (20000.0 / 17.0) / std::log (24000.0 / 17.0), 1.0e-5);
    EXPECT_NEAR (capsule.getX() / 800.0f, 0.022f, 0.001f);
    EXPECT_NEAR (capsule.getRight() / 800.0f, 0.975f, 0.001f);

    // Larger levels are higher up on the dB ruler.
    const auto dbCapsule = rulers.decibels.computeSelectionRect();
    // Levels are placed linearly over the 145 dB from -125 to 20, flipped because y grows
    // downwards: 4 dB lies at about 58.9 px and -90 dB at about 405.1 px.
    EXPECT_NEAR (dbCapsule.getY(), (1.0f - (4.0f + 125.0f) / 145.0f) * 534.0f, 1.0e-3f);
    EXPECT_NEAR (dbCapsule.getBottom(), (1.0f - (-90.0f + 125.0f) / 145.0f) * 534.0f, 1.0e-3f);

    // Pixels off either end are held to the ends of the scale.
    EXPECT_FLOAT_EQ (rulers.frequency.pixelToValue (-50.0f), 17.0f);
    EXPECT_FLOAT_EQ (rulers.frequency.pixelToValue (900.0f), 24000.0f);
}

TEST (RangeSelector, GrabsAnEdgeInsideOrWithinHalfItsThicknessOutside)
{
    // The offset is in pixels from the capsule's left end, negative outside it. The cases bound
    // the inner grab zone without fixing its depth: 5 px in takes the edge, 30 px in takes the
    // whole range.
    struct Case { float offset; int mode; };
    const Case cases[] {
        { 5.0f, RangeSelector::lowEdge },      // 5 px inside the left end
        { -10.0f, RangeSelector::lowEdge },    // 10 px outside, within the 17 px tolerance
        { -17.0f, RangeSelector::lowEdge },
        { -20.0f, RangeSelector::none },       // 20 px outside: nothing
        { 30.0f, RangeSelector::wholeRange },
    };

    Rulers rulers;
    const auto from = rulers.frequency.computeSelectionRect().getX();

    for (const auto& c : cases)
        EXPECT_EQ (rulers.frequency.hitTestEdge (from + c.offset), c.mode) << c.offset;

    const auto to = rulers.frequency.computeSelectionRect().getRight();
    EXPECT_EQ (rulers.frequency.hitTestEdge (to - 5.0f), RangeSelector::highEdge);
    EXPECT_EQ (rulers.frequency.hitTestEdge (to + 10.0f), RangeSelector::highEdge);

    // The dB ruler's low edge is at the bottom.
    const auto bottom = rulers.decibels.computeSelectionRect().getBottom();
    EXPECT_EQ (rulers.decibels.hitTestEdge (bottom - 3.0f), RangeSelector::lowEdge);
    EXPECT_EQ (rulers.decibels.hitTestEdge (rulers.decibels.computeSelectionRect().getY() + 3.0f), RangeSelector::highEdge);
}

TEST (RangeSelector, DraggingAnEdgeMovesThatEndOfTheViewport)
{
    Rulers rulers;
    Mouse mouse (rulers.frequency);
    const auto from = rulers.frequency.computeSelectionRect().getX();

    // The edge goes to the value under the pointer, although it was grabbed 5 px further in. Had
    // that offset been kept, the low end would land near 95.6 Hz and miss the tolerance.
    mouse.dragFromTo ({ from + 5.0f, 17.0f }, { rulers.frequency.valueToPixel (100.0f), 17.0f });
    EXPECT_NEAR (rulers.viewport.minFreq, 100.0f, 0.01f);
    EXPECT_FLOAT_EQ (rulers.viewport.maxFreq, 20000.0f);

    // 20 px outside the capsule nothing is grabbed.
    const auto newFrom = rulers.frequency.computeSelectionRect().getX();
    mouse.dragFromTo ({ newFrom - 20.0f, 17.0f }, { newFrom - 100.0f, 17.0f });
    EXPECT_NEAR (rulers.viewport.minFreq, 100.0f, 0.01f);

    // Dragging the low edge past the high one is settled by the viewport's own rules.
    rulers.viewport.setFrequencyRange (100.0f, 1000.0f);
    // The half-way step lies near 707 Hz, still below the high end; only the second step crosses
    // it. The low end then keeps the dragged 5000 Hz and the high end moves up to twice that.
    mouse.dragFromTo ({ rulers.frequency.valueToPixel (100.0f), 17.0f }, { rulers.frequency.valueToPixel (5000.0f), 17.0f });
    EXPECT_NEAR (rulers.viewport.minFreq, 5000.0f, 0.5f);
    EXPECT_NEAR (rulers.viewport.maxFreq, 10000.0f, 1.0f);
}

TEST (RangeSelector, MovingTheWholeCapsuleKeepsItsSpanAgainstTheEnds)
{
    Rulers rulers;
    Mouse frequencyMouse (rulers.frequency);
    Mouse levelMouse (rulers.decibels);

    // Each act sets its own starting range before dragging, so no case depends on the one before.
    // The lambdas capture the rulers and mice by reference and run later, in the loop.
    struct Case { const char* name; std::function<void()> act; float lo, hi; };
    const Case cases[] {
        { "frequency, free move", [&] {
              rulers.viewport.setFrequencyRange (100.0f, 1000.0f);
              const auto middle = rulers.frequency.valueToPixel (316.0f);
              // 316 Hz is close to the middle of 100 to 1000 Hz on a logarithmic scale, well away
              // from both edges. Moving by the distance from 100 to 200 Hz, about 76 px, doubles
              // both ends.
              frequencyMouse.dragFromTo ({ middle, 17.0f }, { middle + rulers.frequency.valueToPixel (200.0f) - rulers.frequency.valueToPixel (100.0f), 17.0f });
          }, 200.0f, 2000.0f },
        // Against the left end the ratio is kept from the scale's 17 Hz; the viewport then
        // lifts the low edge to its own 20 Hz.
        { "frequency, against the low end", [&] {
              rulers.viewport.setFrequencyRange (100.0f, 1000.0f);
              const auto middle = rulers.frequency.valueToPixel (316.0f);
              frequencyMouse.dragFromTo ({ middle, 17.0f }, { middle - 700.0f, 17.0f });
          }, 20.0f, 170.0f },
        { "frequency, against the high end", [&] {
              // The capsule stops at 2400 to 24000 Hz, still a ratio of ten. The viewport then
              // holds the high end at 20000 Hz, so the ratio read back is smaller.
              rulers.viewport.setFrequencyRange (100.0f, 1000.0f);
              const auto middle = rulers.frequency.valueToPixel (316.0f);
              frequencyMouse.dragFromTo ({ middle, 17.0f }, { middle + 700.0f, 17.0f });
          }, 2400.0f, 20000.0f },
        { "level, against the bottom", [&] {
              // Moving down lowers the levels: 400 px are about 108.6 dB, more than the 65 dB left
              // below -60. The 30 dB span stops at -125 to -95, and the viewport raises the low
              // end to -118.
              rulers.viewport.setDBRange (-60.0f, -30.0f);
              const auto middle = rulers.decibels.valueToPixel (-45.0f);
              levelMouse.dragFromTo ({ 14.0f, middle }, { 14.0f, middle + 400.0f });
          }, -118.0f, -95.0f },
        { "level, against the top", [&] {
              // The same span stops at -10 to 20 dB against the top, and the viewport lowers the
              // high end to 12.
              rulers.viewport.setDBRange (-60.0f, -30.0f);
              const auto middle = rulers.decibels.valueToPixel (-45.0f);
              levelMouse.dragFromTo ({ 14.0f, middle }, { 14.0f, middle - 400.0f });
          }, -10.0f, 12.0f },
    };

    for (const auto& c : cases)
    {
        c.act();
        // The name's prefix picks the axis to check, so a new level case must have a name starting
        // with "level". The tolerance grows with the value: 2000 Hz may be off by 4.01 Hz.
        const auto vertical = juce::String (c.name).startsWith ("level");
        EXPECT_NEAR (vertical ? rulers.viewport.minDB : rulers.viewport.minFreq, c.lo, std::abs (c.lo) * 0.002f + 0.01f) << c.name;
        EXPECT_NEAR (vertical ? rulers.viewport.maxDB : rulers.viewport.maxFreq, c.hi, std::abs (c.hi) * 0.002f + 0.01f) << c.name;
    }
}

TEST (RangeSelector, DoubleClickResetsItsAxis)
{
    Rulers rulers;
    rulers.viewport.setFrequencyRange (300.0f, 900.0f);
    rulers.viewport.setDBRange (-40.0f, -10.0f);

    Mouse (rulers.decibels).doubleClick (14.0f, 100.0f);
    EXPECT_FLOAT_EQ (rulers.viewport.minDB, -90.0f);
    EXPECT_FLOAT_EQ (rulers.viewport.maxDB, 4.0f);
    // The other axis must keep the range set above.
    EXPECT_FLOAT_EQ (rulers.viewport.minFreq, 300.0f);

    Mouse (rulers.frequency).doubleClick (400.0f, 17.0f);
    EXPECT_FLOAT_EQ (rulers.viewport.minFreq, 20.0f);
    EXPECT_FLOAT_EQ (rulers.viewport.maxFreq, 20000.0f);
}

TEST (RangeSelector, ShowsResizeCursorsOverTheEdges)
{
    Rulers rulers;
    const auto from = rulers.frequency.computeSelectionRect().getX();

    rulers.frequency.updateCursor (from + 2.0f);
    EXPECT_EQ (rulers.frequency.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));
    // 400 px lies inside the capsule, far from both edges, so the resize cursor must give way to
    // the normal one.
    rulers.frequency.updateCursor (400.0f);
    EXPECT_EQ (rulers.frequency.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
    rulers.decibels.updateCursor (rulers.decibels.computeSelectionRect().getY());
    EXPECT_EQ (rulers.decibels.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
}

TEST (RangeSelector, ThinsLabelsSoNoneOverlap)
{
    Rulers rulers;
    std::vector<RangeSelector::LabelEntry> labels;

    // The index in this list is what the drawn labels are reported by. On the full scale the first
    // six share about 76 px, with 30 and 31.5 Hz only some 5 px apart, so some have to go.
    for (const auto f : { 20.0f, 25.0f, 30.0f, 31.5f, 35.0f, 40.0f, 100.0f, 1000.0f, 1100.0f, 10000.0f, 20000.0f })
        labels.push_back ({ f, juce::String (f), 0.4f });

    rulers.frequency.setLabels (labels);
    juce::Image image (juce::Image::ARGB, 800, 34, true);
    {
        juce::Graphics g (image);
        rulers.frequency.paint (g);
    }

    const auto zoomedOut = rulers.frequency.getDrawnLabelIndices();
    EXPECT_LT (zoomedOut.size(), labels.size());

    // Across 20 to 60 Hz the labels at 30 and 31.5 Hz are about 35 px apart. The ruler is painted
    // again before the indices are read, so they belong to the new range.
    rulers.viewport.setFrequencyRange (20.0f, 60.0f);
    {
        juce::Graphics g (image);
        rulers.frequency.paint (g);
    }

    // Zoomed in, the low labels spread out and all of them fit; the rest fall outside.
    EXPECT_EQ (rulers.frequency.getDrawnLabelIndices(), (std::vector<int> { 0, 1, 2, 3, 4, 5 }));
}

//==============================================================================
TEST (FrequencyGrid, DrawsPitchLinesOnlyWithTheFftShown)
{
    ViewportRange viewport;
    SpectrumDisplayMode mode;
    FrequencyGrid grid (viewport, mode);
    viewport.setFrequencyRange (100.0f, 1000.0f);

    EXPECT_TRUE (grid.linePositions (800.0f).empty());

    // Set after the grid was built, so the grid has to look at the shared mode on each call rather
    // than at its state on construction.
    mode.fftVisible = true;
    std::vector<int> expected;

    // Neighbouring lines are half an octave apart, a factor of about 1.414. Positions are cut to
    // whole pixels, not rounded: 110 Hz at 33.1 px gives 33.
    for (const auto f : { 110.0f, 155.56f, 220.0f, 311.13f, 440.0f, 622.25f, 880.0f })
        expected.push_back ((int) (800.0f * std::log (f / 100.0f) / std::log (10.0f)));

    EXPECT_EQ (grid.linePositions (800.0f), expected);
}

TEST (FrequencyGrid, DrawsTheZeroDecibelLineOnlyWhenTheRangeStraddlesIt)
{
    ViewportRange viewport;
    SpectrumDisplayMode mode;
    FrequencyGrid grid (viewport, mode);
    grid.setSize (400, 300);

    // The FFT is left off, so no pitch lines are drawn and any pixel that is not fully transparent
    // belongs to the zero line.
    const auto paintedPixels = [&]
    {
        juce::Image image (juce::Image::ARGB, 400, 300, true);
        {
            juce::Graphics g (image);
            grid.paint (g);
        }

        int count = 0;

        for (int y = 0; y < 300; ++y)
            for (int x = 0; x < 400; ++x)
                count += image.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;

        return count;
    };

    struct Case { float lo, hi; bool line; };
    // A range that ends exactly at 0 dB does not straddle it, so -60 to 0 expects no line.
    const Case cases[] { { -90.0f, 4.0f, true }, { -60.0f, -10.0f, false }, { -60.0f, 0.0f, false }, { 2.0f, 12.0f, false } };

    for (const auto& c : cases)
    {
        viewport.setDBRange (c.lo, c.hi);
        EXPECT_EQ (paintedPixels() > 0, c.line) << c.lo << ".." << c.hi;
    }
}

TEST (FrequencyGrid, TheCachedPictureFollowsTheViewportTheSizeAndTheFft)
{
    ViewportRange viewport;
    SpectrumDisplayMode mode;
    mode.fftVisible = true;
    FrequencyGrid grid (viewport, mode);
    grid.setSize (400, 300);

    const auto picture = [] (FrequencyGrid& g)
    {
        juce::Image image (juce::Image::ARGB, g.getWidth(), g.getHeight(), true);
        juce::Graphics graphics (image);
        g.paint (graphics);
        return image;
    };

    const auto samePicture = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;

        return true;
    };

    // A grid built on the spot has nothing cached, so its picture serves as the reference for the
    // current viewport, size and mode.
    const auto fresh = [&]
    {
        FrequencyGrid other (viewport, mode);
        other.setSize (grid.getWidth(), grid.getHeight());
        return picture (other);
    };

    // The result is dropped on purpose: this first paint lets the grid cache its picture, so the
    // comparisons below would catch an outdated one.
    picture (grid);
    viewport.setFrequencyRange (100.0f, 1000.0f);
    viewport.setDBRange (-40.0f, 6.0f);
    EXPECT_TRUE (samePicture (picture (grid), fresh()));

    grid.setSize (300, 200);
    EXPECT_TRUE (samePicture (picture (grid), fresh()));

    mode.fftVisible = false;
    EXPECT_TRUE (samePicture (picture (grid), fresh()));
}
