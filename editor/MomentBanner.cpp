/*
 * Draws a rounded strip with a text and a button, sized from that text. The owner calls show()
 * first and then sets the bounds that boundsAt() returns, since another text needs another width.
 */
#include "editor/MomentBanner.h"

namespace
{
    const juce::Colour accent { 0xff00c9db };
    constexpr int height = 24, buttonWidth = 44, padding = 8;
}

MomentBanner::MomentBanner()
{
    setTitle ("Recalled moment");
    live.setTooltip ("Back to the live display (Escape)");
    live.setTitle ("Live");
    live.setDescription ("Back to the live display");
    live.setColour (juce::TextButton::buttonColourId, accent.withAlpha (0.18f));
    live.setColour (juce::TextButton::textColourOffId, accent);
    live.onClick = [this] { if (onLive) onLive(); };
    addAndMakeVisible (live);
    setVisible (false);
}

juce::Font MomentBanner::textFont()
{
    return juce::Font (juce::FontOptions (11.0f));
}

void MomentBanner::show (const juce::String& moment)
{
    if (moment == text)
        return;

    text = moment;
    setDescription (text);
    setVisible (text.isNotEmpty());
    repaint();
}

juce::Rectangle<int> MomentBanner::boundsAt (juce::Point<int> topLeft) const
{
    // Rounded up so that the last glyph is not cut off: a text 100.2 px wide counts as 101, and
    // the banner becomes 8 + 101 + 8 + 44 + 3 = 164 px wide.
    const auto textWidth = (int) std::ceil (juce::GlyphArrangement::getStringWidth (textFont(), text));
    return { topLeft.x, topLeft.y, padding + textWidth + padding + buttonWidth + 3, height };
}

void MomentBanner::paint (juce::Graphics& g)
{
    const auto box = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (juce::Colour (0xdd1a1a2e));
    g.fillRoundedRectangle (box, 4.0f);
    g.setColour (accent.withAlpha (0.55f));
    g.drawRoundedRectangle (box, 4.0f, 1.0f);
    g.setColour (juce::Colours::white.withAlpha (0.85f));
    g.setFont (textFont());
    // Trimmed on the right by the button and its 3 px margin, the same sum resized() uses, so the
    // text ends where the button begins.
    g.drawText (text, getLocalBounds().withTrimmedLeft (padding).withTrimmedRight (buttonWidth + 3), juce::Justification::centredLeft, false);
}

void MomentBanner::resized()
{
    live.setBounds (getWidth() - buttonWidth - 3, 3, buttonWidth, height - 6);
}
