/*
 * Measures and paints a help panel: a bold title, a separator and a wrapped paragraph.
 * recommendedHeight() and paint() both lay the body out through layoutBody(). setContent() only
 * repaints, so the owner has to ask for the height again when the text changes.
 */
#include "controls/ToolHelpTip.h"

namespace
{
    constexpr float padding = 10.0f;
    constexpr float bodyTop = 38.0f;
    constexpr int chromeHeight = 51;        // title band, separator and the margins around the text
    constexpr int narrowestWidth = 60;
}

ToolHelpTip::ToolHelpTip()
{
    setAccessible (false);   // the controls carry the same help text
    setInterceptsMouseClicks (false, false);
}

void ToolHelpTip::setContent (const juce::String& newTitle, const juce::String& newText)
{
    title = newTitle;
    text = newText;
    repaint();
}

juce::Font ToolHelpTip::bodyFont()
{
    return juce::Font (juce::FontOptions (11.0f));
}

juce::GlyphArrangement ToolHelpTip::layoutBody (const juce::String& body, float x, float firstBaseline, float lineWidth)
{
    juce::GlyphArrangement glyphs;
    glyphs.addJustifiedText (bodyFont(), body, x, firstBaseline, lineWidth, juce::Justification::topLeft, 0.0f);
    return glyphs;
}

// The body is laid out at the panel's width less 10 px of padding on each side, with the width
// floored at 60 so the line stays at least 40 px long. Empty text has an empty box and gives the
// bare 51 px.
int ToolHelpTip::recommendedHeight (int width) const
{
    const auto glyphs = layoutBody (text, 0.0f, 0.0f, (float) (juce::jmax (width, narrowestWidth) - 20));
    const auto box = glyphs.getBoundingBox (0, -1, true);

    if (box.getWidth() > 0.0f && box.getHeight() > 0.0f)
        return (int) std::ceil (box.getHeight() + bodyFont().getDescent() + (float) chromeHeight);

    return chromeHeight;
}

void ToolHelpTip::paint (juce::Graphics& g)
{
    const auto w = juce::jmax ((float) getWidth() - 1.0f, 0.0f);
    const auto h = juce::jmax ((float) getHeight() - 1.0f, 0.0f);

    g.setColour (juce::Colour (0xff252929));
    g.fillRoundedRectangle (0.5f, 0.5f, w, h, 8.0f);

    g.setColour (juce::Colour (0xff00c9db));
    g.setFont (juce::Font (juce::FontOptions (12.0f).withStyle ("Bold")));
    g.drawText (title, juce::Rectangle<float> (padding, padding, w - 2 * padding, 14.0f), juce::Justification::centredLeft, false);

    g.setColour (juce::Colours::black.withAlpha (0.12f));
    g.drawHorizontalLine (30, 0.0f, w);

    g.setColour (juce::Colours::white.withAlpha (0.65f));
    // Glyphs are placed by baseline, so the ascent is added to put the top of the first line, not
    // its baseline, at bodyTop.
    layoutBody (text, padding, bodyFont().getAscent() + bodyTop, w - 2 * padding).draw (g);
}
