#include "controls/LedToolButton.h"
#include "controls/ToolbarTokens.h"

namespace
{
    constexpr float textGlyphShare = 0.85f, iconGlyphShare = 0.5f;
    constexpr float largestTextHeight = 13.0f, smallestTextHeight = 6.0f, textHeightStep = 0.5f;
    constexpr int glowPadding = 10;

    juce::Font boldFont (float height)
    {
        return juce::Font (juce::FontOptions (height, juce::Font::bold));
    }
}

LedToolButton::LedToolButton (const juce::String& name)
    : juce::Button (name)
{
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);
}

void LedToolButton::resetGlyphCaches()
{
    crispGlyph.reset();
    crispColour = juce::Colour();
    glowImage = {};
    repaint();
}

void LedToolButton::setGlyphFactory (GlyphFactory factory)
{
    glyphFactory = std::move (factory);
    glyphIsText = false;
    glyphText.clear();
    resetGlyphCaches();
}

void LedToolButton::setGlyphText (const juce::String& newText)
{
    glyphText = newText;
    glyphIsText = true;
    resetGlyphCaches();
}

void LedToolButton::clearGlyphText()
{
    glyphText.clear();
    glyphIsText = false;
    resetGlyphCaches();
}

void LedToolButton::setTextBadge (const juce::String& newBadge)
{
    if (textBadge != newBadge)
    {
        textBadge = newBadge;
        repaint();
    }
}

void LedToolButton::setIlluminated (bool shouldBeLit)
{
    if (illuminated != shouldBeLit)
    {
        illuminated = shouldBeLit;
        repaint();
    }
}

//==============================================================================
juce::Colour LedToolButton::currentLedColour (bool isMouseOver, bool isButtonDown) const
{
    if (! isEnabled())
        return ToolbarTokens::ledDim;

    if (isButtonDown || getToggleState() || illuminated)
        return ToolbarTokens::ledActive;

    return isMouseOver ? ToolbarTokens::ledHover : ToolbarTokens::ledDefault;
}

juce::Rectangle<float> LedToolButton::glyphBox() const
{
    const auto bounds = getLocalBounds().toFloat();
    const auto share = glyphIsText ? textGlyphShare : iconGlyphShare;
    return bounds.withSizeKeepingCentre (bounds.getWidth() * share, bounds.getHeight() * share);
}

juce::Font LedToolButton::fitFont (juce::Rectangle<float> box) const
{
    auto height = largestTextHeight;
    auto font = boldFont (height);

    for (;;)
    {
        if (juce::GlyphArrangement::getStringBounds (font, glyphText).getWidth() <= box.getWidth())
            return font;

        height -= textHeightStep;
        font = boldFont (height);

        if (height <= smallestTextHeight)
            return font;
    }
}

void LedToolButton::drawGlyph (juce::Graphics& g, juce::Colour colour, juce::Rectangle<float> box) const
{
    if (glyphIsText)
    {
        g.setFont (fitFont (box));
        g.setColour (colour);
        g.drawText (glyphText, box, juce::Justification::centred, false);
    }
    else if (crispGlyph != nullptr)
    {
        crispGlyph->drawWithin (g, box, juce::RectanglePlacement::centred, 1.0f);
    }
}

void LedToolButton::rebuildCrispGlyph()
{
    if (! glyphIsText && glyphFactory)
        crispGlyph = glyphFactory (crispColour);
    else
        crispGlyph.reset();
}

void LedToolButton::rebuildGlow()
{
    const auto w = getWidth(), h = getHeight();

    if (w <= 0 || h <= 0)
    {
        glowImage = {};
        glowMargin = 0;
        return;
    }

    ++glowBuilds;
    glowMargin = glowPadding;
    const auto glowColour = ToolbarTokens::ledActive.withMultipliedSaturation (1.45f).brighter (0.12f).withAlpha (0.4f);

    juce::Image source (juce::Image::ARGB, w + 2 * glowPadding, h + 2 * glowPadding, true);
    const auto share = glyphIsText ? textGlyphShare : iconGlyphShare;
    const auto box = source.getBounds().toFloat().withSizeKeepingCentre ((float) w * share, (float) h * share);

    {
        juce::Graphics g (source);

        if (glyphIsText)
        {
            g.setFont (fitFont (box));
            g.setColour (glowColour);
            g.drawText (glyphText, box, juce::Justification::centred, false);
        }
        else if (glyphFactory)
        {
            if (auto glyph = glyphFactory (glowColour))
                glyph->drawWithin (g, box, juce::RectanglePlacement::centred, 1.0f);
        }
    }

    juce::ImageConvolutionKernel blur (15);
    blur.createGaussianBlur (5.0f);

    juce::Image blurred (juce::Image::ARGB, source.getWidth(), source.getHeight(), true);
    blur.applyToImage (blurred, source, source.getBounds());
    glowImage = blurred;
}

//==============================================================================
void LedToolButton::paintButton (juce::Graphics& g, bool isMouseOver, bool isButtonDown)
{
    const auto colour = currentLedColour (isMouseOver, isButtonDown);

    // The icon is parsed again only when the button changes state, never on a plain repaint.
    if (colour != crispColour)
    {
        crispColour = colour;
        rebuildCrispGlyph();
    }

    if (glowImage.isNull() || getWidth() != glowWidth || getHeight() != glowHeight)
    {
        glowWidth = getWidth();
        glowHeight = getHeight();
        rebuildGlow();
    }

    if (isEnabled() && (isDown() || getToggleState() || illuminated) && glowImage.isValid())
        g.drawImageAt (glowImage, -glowMargin, -glowMargin);

    drawGlyph (g, colour, glyphBox());
}

void LedToolButton::mouseDown (const juce::MouseEvent& e)
{
    suppressNextClick = false;
    juce::Button::mouseDown (e);
}

void LedToolButton::internalClickCallback (const juce::ModifierKeys& modifiers)
{
    if (suppressNextClick)
    {
        suppressNextClick = false;
        return;
    }

    juce::Button::internalClickCallback (modifiers);
}
