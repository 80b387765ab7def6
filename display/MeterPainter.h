#pragma once

#include <juce_graphics/juce_graphics.h>

#include "plugin/SpectrumDisplayMode.h"
#include "plugin/ViewportRange.h"

#include <map>
#include <mutex>

/** How a meter is drawn on the spectrum: its level line across its band (or a mark at its
    frequency while the bars are hidden), its Level/DR bracket, and their read-outs.

    The same tracing finds all a meter may touch, so a frame can mark it before drawing it. The
    read-outs' lines are laid out once per text and kept. Snapshots' meters may be drawn on
    other threads; the rest is the message thread's.
*/
class MeterPainter
{
public:
    MeterPainter (const ViewportRange&, const SpectrumDisplayMode&);

    /** A meter in a view of width x height: on its band while the bars are shown, else at its
        frequency (`paintFreeFrequencyMeter`). */
    void paintMeasurementMeter (juce::Graphics&, float width, float height, float freq,
                                float level, float drMax, float drMin, bool showLabel) const;
    void paintFreeFrequencyMeter (juce::Graphics&, float width, float height, float freq,
                                  float level, float drMax, float drMin, bool showLabel) const;

    /** All `paintMeasurementMeter` may touch, in the view's coordinates; empty where it draws
        nothing. */
    juce::Rectangle<float> measurementMeterBounds (float width, float height, float freq,
                                                   float level, float drMax, float drMin, bool showLabel) const;

    /** A meter's read-out, drawn as `Graphics::drawText` draws it. Each text is laid out once:
        a meter's values repeat while it plays, and laying a line out costs more than drawing it. */
    void drawReadOut (juce::Graphics&, const juce::String& text, juce::Rectangle<float> area, juce::Justification) const;
    const juce::Font& getLabelFont() const noexcept   { return labelFont; }

private:
    struct GraphicsPen;
    struct BoundsPen;

    template <typename Pen>
    void traceMeasurementMeter (Pen&, float width, float height, float freq, float level, float drMax, float drMin, bool showLabel) const;
    template <typename Pen>
    void traceFreeFrequencyMeter (Pen&, float width, float height, float freq, float level, float drMax, float drMin, bool showLabel) const;

    /** A read-out's line as `drawText` lays it out in the label's box at the origin. */
    juce::GlyphArrangement layOutReadOut (const juce::String& text, juce::Justification) const;
    /** The same line put together from its characters' glyphs; false where that cannot be
        sure to give the same line (a face whose characters differ in width, say). */
    bool composeReadOut (const juce::String& text, juce::Justification, juce::GlyphArrangement& line) const;

    const ViewportRange& viewport;
    const SpectrumDisplayMode& displayMode;

    juce::Font labelFont { juce::FontOptions (juce::Font::getDefaultMonospacedFontName(), 10.0f, juce::Font::plain) };
    mutable std::mutex readOutLinesLock;
    mutable std::map<std::pair<juce::String, int>, juce::GlyphArrangement> readOutLines;   // by text and justification
    // A read-out's figures have one width in the label's monospaced face: a new text's line is put
    // together from each character's glyph, laid out alone, placed where the glyphs of a line of
    // the same shape (as many characters, the spaces in the same places) lie.
    mutable std::map<std::pair<juce::String, int>, juce::GlyphArrangement> readOutShapes;   // by shape and justification
    mutable std::map<juce::juce_wchar, juce::PositionedGlyph> readOutGlyphs;                // at the origin

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterPainter)
};
