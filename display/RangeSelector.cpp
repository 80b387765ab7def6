/*
 * An interactive ruler, horizontal for frequency or vertical for level, that shows and edits the
 * visible range held in a shared viewport object. Two mappings run side by side: the capsule and
 * the mouse work on the whole scale, while the labels are placed on the range now visible. A press
 * records which part of the capsule was hit and the range at that moment; drags compute a new
 * range from that record and write it to the viewport, and release ends the drag. Painting reads
 * the viewport afresh, so the range itself is not kept here except as a drag's starting point.
 */
#include "display/RangeSelector.h"

RangeSelector::RangeSelector (Orientation orientationToUse, ViewportRange& viewportToUse,
                              float scaleMinToUse, float scaleMaxToUse, bool isLogarithmic)
    : orientation (orientationToUse),
      viewport (viewportToUse),
      scaleMin (scaleMinToUse),
      scaleMax (scaleMaxToUse),
      logarithmic (isLogarithmic),
      labelFont (juce::FontOptions (9.0f))
{
    // Paired with removeListener in the destructor, so the viewport must still exist when this
    // component is destroyed.
    viewport.addListener (this);
    setTitle (orientation == Orientation::Horizontal ? "Frequency ruler" : "Level ruler");
    setHelpText ("Drag the capsule, or either end of it, to zoom; double-click to show the whole range.");
}

std::unique_ptr<juce::AccessibilityHandler> RangeSelector::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}

RangeSelector::~RangeSelector()
{
    viewport.removeListener (this);
}

void RangeSelector::setLabels (const std::vector<LabelEntry>& newLabels)
{
    // The label list and the measured widths are parallel: paintRulerLabels reads both with the
    // same index, so they must be rebuilt together.
    labels = newLabels;

    // Text widths are measured once here rather than on every paint.
    textWidths.clear();

    for (const auto& label : labels)
    {
        juce::GlyphArrangement glyphs;
        glyphs.addLineOfText (labelFont, label.text, 0.0f, 0.0f);
        textWidths.push_back (glyphs.getBoundingBox (0, -1, true).getWidth() + 2.0f);
    }

    repaint();
}

float RangeSelector::axisLength() const noexcept
{
    return (float) (orientation == Orientation::Horizontal ? getWidth() : getHeight());
}

float RangeSelector::thickness() const noexcept
{
    return (float) (orientation == Orientation::Horizontal ? getHeight() : getWidth());
}

// Maps a to one end of the ruler and b to the other, flipping the vertical case so that larger
// values sit higher. On a log scale from 20 to 20000 across 600 px, 200 gives log 10 / log 1000 =
// 1/3, so pixel 200. The result is not clamped: values outside a to b land beyond the ends. The
// log form needs positive values, and both forms need a and b to differ.
float RangeSelector::mapBetween (float value, float a, float b) const noexcept
{
    const auto length = axisLength();

    if (length <= 0.0f)
        return 0.0f;

    const auto t = logarithmic ? std::log (value / a) / std::log (b / a) : (value - a) / (b - a);
    return orientation == Orientation::Horizontal ? t * length : (1.0f - t) * length;
}

// On the whole scale, for the capsule; the next one is on the visible range, for the labels.
// Swapping them would put the labels out of step with the view.
float RangeSelector::valueToPixel (float value) const          { return mapBetween (value, scaleMin, scaleMax); }
float RangeSelector::viewportValueToPixel (float value) const  { return mapBetween (value, getCurrentLow(), getCurrentHigh()); }

// The inverse of valueToPixel, but clamped: dragging an edge past the ruler's end gives the
// scale's own limit.
float RangeSelector::pixelToValue (float pixel) const
{
    const auto length = axisLength();

    if (length <= 0.0f)
        return scaleMin;

    const auto t = juce::jlimit (0.0f, 1.0f, orientation == Orientation::Horizontal ? pixel / length : 1.0f - pixel / length);
    return logarithmic ? scaleMin * std::pow (scaleMax / scaleMin, t) : scaleMin + t * (scaleMax - scaleMin);
}

float RangeSelector::getCurrentLow() const   { return orientation == Orientation::Horizontal ? viewport.minFreq : viewport.minDB; }
float RangeSelector::getCurrentHigh() const  { return orientation == Orientation::Horizontal ? viewport.maxFreq : viewport.maxDB; }

void RangeSelector::setCurrentRange (float low, float high)
{
    if (orientation == Orientation::Horizontal)
        viewport.setFrequencyRange (low, high);
    else
        viewport.setDBRange (low, high);
}

juce::Rectangle<float> RangeSelector::computeSelectionRect() const
{
    // On the vertical ruler the high value has the smaller pixel, so the two ends are sorted
    // before a rectangle is made of them.
    const auto a = valueToPixel (getCurrentLow()), b = valueToPixel (getCurrentHigh());
    const auto from = juce::jmin (a, b), to = juce::jmax (a, b);

    if (orientation == Orientation::Horizontal)
        return { from, 0.0f, to - from, (float) getHeight() };

    return { 0.0f, from, (float) getWidth(), to - from };
}

// With a capsule from 100 to 200 on a horizontal ruler 20 px thick, 90 to 106 catches the low
// edge, 194 to 210 the high edge, and the stretch between moves the whole range. When the capsule
// is so narrow that the two zones overlap, the low edge wins in both orientations, because it is
// tested first.
int RangeSelector::hitTestEdge (float pos) const
{
    const auto a = valueToPixel (getCurrentLow()), b = valueToPixel (getCurrentHigh());
    const auto from = juce::jmin (a, b), to = juce::jmax (a, b);

    // The edges can be caught 6 px inside the capsule and half the ruler's thickness outside.
    const auto outside = thickness() * 0.5f;
    const auto nearTo = pos >= to - 6.0f && pos <= to + outside;
    const auto nearFrom = pos >= from - outside && pos <= from + 6.0f;

    if (orientation == Orientation::Horizontal)
    {
        if (nearFrom)  return lowEdge;
        if (nearTo)    return highEdge;
    }
    else
    {
        // Larger values are higher up: the low value sits at the bottom, at "to".
        if (nearTo)    return lowEdge;
        if (nearFrom)  return highEdge;
    }

    return (pos >= from && pos < to && ! juce::exactlyEqual (pos, from)) ? wholeRange : none;
}

void RangeSelector::updateCursor (float pos)
{
    const auto edge = hitTestEdge (pos);

    if (edge == lowEdge || edge == highEdge)
        setMouseCursor (orientation == Orientation::Horizontal ? juce::MouseCursor::LeftRightResizeCursor
                                                               : juce::MouseCursor::UpDownResizeCursor);
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

float RangeSelector::positionOf (const juce::MouseEvent& e) const noexcept
{
    return orientation == Orientation::Horizontal ? e.position.x : e.position.y;
}

void RangeSelector::mouseMove (const juce::MouseEvent& e)  { updateCursor (positionOf (e)); }

void RangeSelector::mouseDown (const juce::MouseEvent& e)
{
    const auto pos = positionOf (e);
    dragMode = hitTestEdge (pos);

    if (dragMode != none)
    {
        // Drags are measured from this snapshot rather than from the last event, so rounding and
        // clamping do not build up while the mouse moves.
        dragStartLow = getCurrentLow();
        dragStartHigh = getCurrentHigh();
        dragStartPos = pos;
    }
}

void RangeSelector::mouseDrag (const juce::MouseEvent& e)
{
    const auto pos = positionOf (e);
    // Left unset here: each case either assigns both or returns before they are used.
    float low, high;

    switch (dragMode)
    {
        case lowEdge:
            low = pixelToValue (pos);
            high = dragStartHigh;
            break;

        case highEdge:
            low = dragStartLow;
            high = pixelToValue (pos);
            break;

        case wholeRange:
        {
            // The shift is a fraction of the ruler's length, negated for the vertical ruler, where
            // moving down means lower values.
            const auto length = axisLength();

            if (length <= 0.0f)
                return;

            // Shift both ends on the normalised overall scale; at the scale's ends the range
            // keeps its ratio (log) or its difference (linear).
            const auto shift = (orientation == Orientation::Horizontal ? 1.0f : -1.0f) * (pos - dragStartPos) / length;
            const auto normalised = [this] (float v)
            {
                return logarithmic ? std::log (v / scaleMin) / std::log (scaleMax / scaleMin) : (v - scaleMin) / (scaleMax - scaleMin);
            };
            const auto denormalised = [this] (float t)
            {
                return logarithmic ? scaleMin * std::pow (scaleMax / scaleMin, t) : scaleMin + t * (scaleMax - scaleMin);
            };

            // Equal steps on the normalised scale multiply both ends by the same factor when
            // logarithmic. On 20 to 20000 across 600 px, a drag of 200 px turns 100 to 1000 into
            // 1000 to 10000.
            const auto newLow = denormalised (normalised (dragStartLow) + shift);
            const auto newHigh = denormalised (normalised (dragStartHigh) + shift);

            // Stopping at the bottom moves the high end to match, or the range would shrink
            // against the limit. Linear, with a minimum of -90: -100 to -60 becomes -90 to -50.
            // Logarithmic, from 100 to 1000 with a minimum of 20: 20 to 200.
            if (newLow < scaleMin)
            {
                low = scaleMin;
                high = logarithmic ? dragStartHigh * scaleMin / dragStartLow : newHigh + (scaleMin - newLow);
            }
            else
            {
                low = newLow;
                high = newHigh;
            }

            // The same at the top. Linear, with a maximum of 4: -10 to 10 becomes -16 to 4.
            if (high > scaleMax)
            {
                low = logarithmic ? dragStartLow * scaleMax / dragStartHigh : low - (high - scaleMax);
                high = scaleMax;
            }

            break;
        }

        default:
            return;
    }

    setCurrentRange (low, high);
}

void RangeSelector::mouseUp (const juce::MouseEvent&)  { dragMode = none; }

void RangeSelector::mouseDoubleClick (const juce::MouseEvent&)
{
    // These limits are fixed numbers, independent of the scale given to the constructor.
    if (orientation == Orientation::Horizontal)
        viewport.setFrequencyRange (20.0f, 20000.0f);
    else
        viewport.setDBRange (-90.0f, 4.0f);
}

void RangeSelector::paint (juce::Graphics& g)
{
    const auto capsule = computeSelectionRect();
    g.setColour (juce::Colour (0x66000000));
    g.fillRect (capsule);

    // Round caps: half discs on the capsule's two ends.
    if (orientation == Orientation::Horizontal)
    {
        // The caps reach half the ruler's thickness beyond the capsule, the same distance at which
        // hitTestEdge still catches an edge. Their flat sides meet the rectangle without
        // overlapping it, so the translucent colour is not laid twice. Angles run clockwise from
        // the top: pi to two pi is the left half.
        const auto r = (float) getHeight() * 0.5f;
        juce::Path caps;
        caps.addPieSegment (capsule.getX() - r, capsule.getCentreY() - r, 2.0f * r, 2.0f * r,
                            juce::MathConstants<float>::pi, juce::MathConstants<float>::twoPi, 0.0f);
        caps.addPieSegment (capsule.getRight() - r, capsule.getCentreY() - r, 2.0f * r, 2.0f * r,
                            0.0f, juce::MathConstants<float>::pi, 0.0f);
        g.fillPath (caps);
    }
    else
    {
        const auto r = (float) getWidth() * 0.5f;
        juce::Path caps;
        caps.addPieSegment (capsule.getCentreX() - r, capsule.getY() - r, 2.0f * r, 2.0f * r,
                            -juce::MathConstants<float>::halfPi, juce::MathConstants<float>::halfPi, 0.0f);
        caps.addPieSegment (capsule.getCentreX() - r, capsule.getBottom() - r, 2.0f * r, 2.0f * r,
                            juce::MathConstants<float>::halfPi, juce::MathConstants<float>::pi + juce::MathConstants<float>::halfPi, 0.0f);
        g.fillPath (caps);
    }

    paintRulerLabels (g);
}

void RangeSelector::paintRulerLabels (juce::Graphics& g)
{
    // Cleared before the early return, so that an empty label list also leaves no indices from an
    // earlier paint.
    drawnLabels.clear();

    if (labels.empty())
        return;

    g.setFont (labelFont);

    const auto capsule = computeSelectionRect();
    const auto horizontal = orientation == Orientation::Horizontal;
    const auto from = horizontal ? capsule.getX() : capsule.getY();
    const auto to = horizontal ? capsule.getRight() : capsule.getBottom();
    const auto width = (float) getWidth(), height = (float) getHeight();
    // Both start well outside the ruler so that the first label is not taken for a collision. The
    // spacing test looks only at the last label drawn, so labels need to come in ascending value:
    // left to right, or bottom to top.
    auto lastRight = -100.0f, lastTop = height + 100.0f;

    for (size_t i = 0; i < labels.size(); ++i)
    {
        const auto& label = labels[i];
        const auto m = viewportValueToPixel (label.value);
        // Labels whose position falls outside the capsule are drawn at a quarter of their
        // strength.
        const auto k = (m >= from && m <= to) ? 1.0f : 0.25f;

        if (horizontal)
        {
            if (m < 0.0f || m > width)
                continue;

            const auto textWidth = textWidths[i];
            const auto u = m - textWidth * 0.5f;

            // A label 20 px wide centred at 100 ends at 110, so the next may start no earlier than
            // 114; one that starts sooner is skipped, tick included.
            if (u < lastRight + 4.0f)
                continue;

            g.setColour (juce::Colours::white.withAlpha (0.25f * k));
            g.fillRect (std::floor (m), 0.0f, 1.0f, 3.0f);
            // A dark copy, slightly offset, goes down first as a shadow; the white text must
            // follow it to stay on top.
            g.setColour (juce::Colours::black.withAlpha (0.4f * k));
            g.drawText (label.text, juce::Rectangle<float> (u + 0.5f, 4.0f, textWidth, height - 5.0f), juce::Justification::centred, false);
            g.setColour (juce::Colours::white.withAlpha (k * label.alpha));
            g.drawText (label.text, juce::Rectangle<float> (u, 3.0f, textWidth, height - 5.0f), juce::Justification::centred, false);
            lastRight = m + textWidth * 0.5f;
        }
        else
        {
            // Text takes 7 px either side of its tick, with a 3 px gap: after a label at 100,
            // whose top is 93, the next must be at 83 or above.
            if (m < 0.0f || m > height || m + 7.0f > lastTop - 3.0f)
                continue;

            g.setColour (juce::Colours::white.withAlpha (0.25f * k));
            g.fillRect (width - 3.0f, std::floor (m), 3.0f, 1.0f);
            g.setColour (juce::Colours::black.withAlpha (0.4f * k));
            g.drawText (label.text, juce::Rectangle<float> (3.0f, m - 6.5f, width - 6.0f, 14.0f), juce::Justification::centredRight, false);
            g.setColour (juce::Colours::white.withAlpha (k * label.alpha));
            g.drawText (label.text, juce::Rectangle<float> (2.0f, m - 7.0f, width - 6.0f, 14.0f), juce::Justification::centredRight, false);
            lastTop = m - 7.0f;
        }

        // Reached only by labels that were drawn, as the skipped ones have already continued; the
        // indices refer to the current label list.
        drawnLabels.push_back ((int) i);
    }
}
