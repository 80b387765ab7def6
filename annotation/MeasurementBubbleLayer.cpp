/*
 * Keeps one list of pill rectangles, derived from the visible meters, the viewport range and the
 * layer's size, and uses it alike for painting, hit testing and the mouse. Changes of the model,
 * the range or the display mode all arrive in rebuildBubbles(), which refills the list and
 * repaints. The pills carry meter ids rather than pointers, so handlers and paint() look the meter
 * up again before they use it. A drag never moves a rectangle itself: it turns the pointer's
 * position into a frequency and edits the model.
 */
#include "annotation/MeasurementBubbleLayer.h"
#include "model/BandGrid.h"

MeasurementBubbleLayer::MeasurementBubbleLayer (AnnotationModel& m, ViewportRange& r, SpectrumDisplayMode& d)
    : model (m),
      range (r),
      displayMode (d)
{
    setAccessible (false);   // the meters are read out by the display
    model.addListener (this);
    range.addListener (this);
    displayMode.addListener (this);
    setWantsKeyboardFocus (false);
    setInterceptsMouseClicks (true, false);
}

MeasurementBubbleLayer::~MeasurementBubbleLayer()
{
    model.removeListener (this);
    range.removeListener (this);
    displayMode.removeListener (this);
}

float MeasurementBubbleLayer::trackSpan() const
{
    // Two margins of 42 take 84 pixels, so from 86 on at least 2 remain; narrower layers get a
    // span of 1, which keeps it positive for the mapping. A width of 584 gives 500.
    return getWidth() < 86 ? 1.0f : (float) getWidth() - 2.0f * margin;
}

void MeasurementBubbleLayer::rebuildBubbles()
{
    bubbles.clear();
    const auto span = trackSpan();
    const auto track = range.mappingFor (span, (float) getHeight());

    for (const auto* meter : model.measurements)
    {
        if (! meter->visible)
            continue;

        // With a span of 500, a meter at proportion 0.5 is centred on 42 + 250 = 292, and its pill
        // starts at 292 - 38.5 = 253.5.
        const auto centre = margin + track.proportionOf (meter->freq) * span;
        bubbles.push_back ({ meter->id, { centre - bubbleWidth / 2.0f, (float) getHeight() / 2.0f - bubbleHeight / 2.0f,
                                          bubbleWidth, bubbleHeight } });
    }

    repaint();
}

void MeasurementBubbleLayer::rebuildShadow()
{
    // The pill's 77 x 33 with 4 pixels around it, room for the blur: a kernel of 9 reaches 4
    // pixels each way. paint() takes the same 4 off again when it places the image.
    juce::Image source (juce::Image::ARGB, 85, 41, true);
    {
        juce::Graphics g (source);
        g.setColour (juce::Colours::black.withAlpha (0.15f));
        g.fillRoundedRectangle (4.0f, 4.0f, bubbleWidth, bubbleHeight, bubbleHeight / 2.0f);
    }

    juce::ImageConvolutionKernel blur (9);
    blur.createGaussianBlur (2.5f);
    shadow = juce::Image (juce::Image::ARGB, 85, 41, true);
    blur.applyToImage (shadow, source, source.getBounds());
}

void MeasurementBubbleLayer::resized()
{
    rebuildShadow();
    rebuildBubbles();
}

float MeasurementBubbleLayer::snapFrequency (float f) const
{
    // Without bars the frequency moves freely within 20 to 20000; with them it becomes the centre
    // of the band it falls in, so a whole stretch of the ruler gives the same value.
    if (! displayMode.bandsVisible || displayMode.bandCount <= 0)
        return juce::jlimit (20.0f, 20000.0f, f);

    const auto n = displayMode.bandCount;
    return (float) BandGrid::centre (BandGrid::bandOf (f, n), n);
}

juce::String MeasurementBubbleLayer::readoutFor (float f)
{
    // 1234 reads "1.23k" and 440 reads "440.0". The unit is chosen before rounding, so 999.96
    // still reads "1000.0".
    return f >= 1000.0f ? juce::String (f / 1000.0f, 2) + "k" : juce::String (f, 1);
}

FrequencyMeasurement* MeasurementBubbleLayer::meterById (const juce::Uuid& id) const
{
    for (auto* meter : model.measurements)
        if (meter->id == id)
            return meter;

    return nullptr;
}

const MeasurementBubbleLayer::Bubble* MeasurementBubbleLayer::bubbleAt (juce::Point<float> p) const
{
    // The list stays filled while the layers are hidden, so this test is what lets clicks through
    // then. The pointer returned below points into `bubbles` and holds only until the next
    // rebuild.
    if (! model.layersVisible)
        return nullptr;

    for (const auto& bubble : bubbles)
        if (bubble.bounds.contains (p))
            return &bubble;

    return nullptr;
}

bool MeasurementBubbleLayer::hitTest (int x, int y)
{
    return bubbleAt ({ (float) x, (float) y }) != nullptr;
}

juce::MouseCursor MeasurementBubbleLayer::getMouseCursor()
{
    return juce::MouseCursor::DraggingHandCursor;
}

void MeasurementBubbleLayer::mouseDown (const juce::MouseEvent& e)
{
    const auto* bubble = bubbleAt (e.position);

    if (bubble == nullptr)
        return;

    // Copied, because the calls below can lead to a rebuild of the list that `bubble` points into.
    const auto id = bubble->measurementId;

    if (e.mods.isPopupMenu())
    {
        // Taken while the meter is still in the document, so that undo can bring it back.
        model.pushUndoState();
        model.removeMeasurement (id);
        return;
    }

    if (onSelectMeasurement)
        onSelectMeasurement (id);

    // The press only arms the drag. The undo step waits for the first drag event, so a plain click
    // adds none.
    draggingId = id;
    undoPushedForDrag = false;
}

void MeasurementBubbleLayer::mouseDrag (const juce::MouseEvent& e)
{
    if (draggingId.isNull())
        return;

    // The meter can be deleted in mid-drag; the drag then ends, and moving on does nothing until
    // the next press.
    if (meterById (draggingId) == nullptr)
    {
        draggingId = juce::Uuid::null();
        return;
    }

    if (! undoPushedForDrag)
    {
        model.pushUndoState();
        undoPushedForDrag = true;
    }

    // The undo step may have changed nothing, but look the meter up again all the same.
    auto* meter = meterById (draggingId);

    if (meter == nullptr)
        return;

    const auto span = trackSpan();
    // The pill's centre follows the pointer, wherever the pill was gripped, and stops at the ends
    // of the track. In a layer 584 wide, x = 292 is 250 along a track of 500.
    const auto x = juce::jlimit (0.0f, span, e.position.x - margin);
    const auto target = snapFrequency (range.mappingFor (span, (float) getHeight()).frequencyAt (x));

    // While the bars are shown, most small moves stay within one band and give the same target;
    // they are dropped here instead of editing the document each time.
    if (std::abs (target - meter->freq) > 0.001f)
        model.edit (model.measurements, meter->id, [target] (FrequencyMeasurement& m) { m.freq = target; });
}

void MeasurementBubbleLayer::mouseUp (const juce::MouseEvent&)
{
    // Clearing the flag as well gives the next drag an undo step of its own.
    draggingId = juce::Uuid::null();
    undoPushedForDrag = false;
}

void MeasurementBubbleLayer::mouseDoubleClick (const juce::MouseEvent& e)
{
    const auto* bubble = bubbleAt (e.position);

    if (bubble == nullptr)
        return;

    // The event's position is relative to this layer; adding the layer's own position gives the
    // callback an anchor in the parent's coordinates.
    if (auto* meter = meterById (bubble->measurementId); meter != nullptr && onEditMeasurementNote)
        onEditMeasurementNote (meter, getPosition() + juce::Point<int> ((int) e.position.x, (int) e.position.y));
}

void MeasurementBubbleLayer::paint (juce::Graphics& g)
{
    if (! model.layersVisible || model.measurements.isEmpty())
        return;

    for (const auto& bubble : bubbles)
    {
        const auto* meter = meterById (bubble.measurementId);

        if (meter == nullptr || ! meter->visible)
            continue;

        const auto [x, y, w, h] = std::tuple { bubble.bounds.getX(), bubble.bounds.getY(), bubble.bounds.getWidth(), bubble.bounds.getHeight() };
        const auto c = meter->colour;

        juce::Path pill;
        pill.addRoundedRectangle (x, y, w, h, h / 2.0f);

        // The shadow is made in resized(), so it is not valid before the layer has had a size.
        if (shadow.isValid())
            g.drawImageAt (shadow, juce::roundToInt (x - 4.0f), juce::roundToInt (y - 4.0f));

        g.setGradientFill (juce::ColourGradient (juce::Colours::black.withAlpha (0.72f), x, y + h,
                                                 juce::Colour (0xff1a5c52).withAlpha (0.82f), x, y, false));
        g.fillPath (pill);

        g.setGradientFill (juce::ColourGradient (c.withAlpha (0.25f), x + w / 2.0f, y + h + 12.0f,
                                                 c.withAlpha (0.0f), x + w, y + h - 12.0f, true));
        g.fillRoundedRectangle (x + 0.08f * w, y + 0.4f * 0.42f * h, 0.84f * w, y + h, 0.84f * h);

        g.setColour (juce::Colour (0xff2f8f7d).withAlpha (0.2f));
        g.drawVerticalLine ((int) (x + w / 2.0f), y + 3.0f, y + h - 3.0f);

        g.setGradientFill (juce::ColourGradient (c.withAlpha (0.45f), x, y + h - 16.0f, c.withAlpha (0.65f), x, y, false));
        g.strokePath (pill, juce::PathStrokeType (1.45f));

        g.setFont (juce::Font (juce::FontOptions (juce::Font::getDefaultMonospacedFontName(), 12.0f, juce::Font::plain)));
        g.setColour (c.withAlpha (0.95f));
        g.drawText (readoutFor (meter->freq), juce::Rectangle<float> (x + 4.0f, y, juce::jmax (w - 8.0f, 0.0f), juce::jmax (h, 0.0f)),
                    juce::Justification::centred, false);

        // The gloss comes last and so lies over the read-out too. It is about 12.5 pixels high
        // from 2.5 below the top, and has nearly faded out at its lower edge, as the gradient
        // reaches zero 17 pixels down.
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha (0.0f), x, y + h - 16.0f,
                                                 juce::Colours::white.withAlpha (0.7f), x, y, false));
        g.fillRoundedRectangle (x + 0.08f * w, y + 2.5f, 0.84f * w, 0.42f * h * 0.9f, 0.42f * h);
    }
}
