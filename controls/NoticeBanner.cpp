/*
 * Lays out, paints and times a one-message banner. show() stores the text and kind and starts the
 * countdown; the timer or a click then ends in dismiss(). The bounds are left to the owner, and
 * boundsIn() measures the current text, so ask for them after show(). boundsIn() and paint() share
 * layoutFor() and the same padding constants, which keeps the measured wrapping equal to the drawn
 * one.
 */
#include "controls/NoticeBanner.h"
#include "controls/ToolbarTokens.h"

namespace
{
    constexpr float padding = 10.0f;
    constexpr float markWidth = 3.0f;
    constexpr float verticalPadding = 8.0f;
    constexpr int widest = 560;
}

NoticeBanner::NoticeBanner()
{
    setInterceptsMouseClicks (true, false);
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

juce::Font NoticeBanner::textFont()
{
    return juce::Font (juce::FontOptions (12.0f));
}

juce::TextLayout NoticeBanner::layoutFor (float width) const
{
    juce::AttributedString attributed;
    attributed.append (text, textFont(), juce::Colours::white.withAlpha (0.9f));
    attributed.setWordWrap (juce::AttributedString::byWord);

    juce::TextLayout layout;
    layout.createLayout (attributed, juce::jmax (1.0f, width));
    return layout;
}

void NoticeBanner::show (const juce::String& newText, Kind newKind)
{
    text = newText;
    kind = newKind;
    setTitle (text);
    setVisible (true);
    toFront (false);
    repaint();
    // Restarts the countdown if an earlier notice is still up, so a replacement gets its full
    // time.
    startTimer (kind == Kind::refused ? refusedMs : doneMs);
}

std::unique_ptr<juce::AccessibilityHandler> NoticeBanner::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::staticText);
}

void NoticeBanner::dismiss()
{
    // A juce::Timer repeats until stopped.
    stopTimer();
    setVisible (false);
}

juce::Rectangle<int> NoticeBanner::boundsIn (juce::Rectangle<int> area) const
{
    const auto available = (float) juce::jmin (widest, area.getWidth() - 32);
    const auto textRoom = juce::jmax (1.0f, available - 2.0f * padding - markWidth);

    // As wide as the text on one line, or the whole width when it wraps.
    const auto oneLine = std::ceil (juce::GlyphArrangement::getStringWidth (textFont(), text)) + 2.0f;
    const auto textWidth = juce::jmin (oneLine, textRoom);
    const auto layout = layoutFor (textWidth);
    const auto width = (int) std::ceil (textWidth + 2.0f * padding + markWidth);
    const auto height = (int) std::ceil (layout.getHeight() + 2.0f * verticalPadding);

    return { area.getCentreX() - width / 2, area.getBottom() - 16 - height, width, height };
}

juce::Rectangle<float> NoticeBanner::textArea() const
{
    // Takes off exactly what boundsIn() added around the text.
    return getLocalBounds().toFloat().withTrimmedLeft (padding + markWidth).withTrimmedRight (padding).reduced (0.0f, verticalPadding);
}

void NoticeBanner::paint (juce::Graphics& g)
{
    const auto box = getLocalBounds().toFloat().reduced (0.5f);
    g.setColour (juce::Colour (0xf01a1a2e));
    g.fillRoundedRectangle (box, 6.0f);
    g.setColour (juce::Colours::white.withAlpha (0.15f));
    g.drawRoundedRectangle (box, 6.0f, 1.0f);

    // A mark at the left says at a glance whether it went well.
    g.setColour (kind == Kind::refused ? juce::Colour (0xffff6b6b) : ToolbarTokens::ledActive);
    g.fillRoundedRectangle (box.getX() + 6.0f, box.getY() + 7.0f, markWidth, box.getHeight() - 14.0f, 1.5f);

    const auto area = textArea();
    layoutFor (area.getWidth()).draw (g, area);
}

void NoticeBanner::mouseUp (const juce::MouseEvent&)
{
    dismiss();
}

void NoticeBanner::timerCallback()
{
    dismiss();
}
