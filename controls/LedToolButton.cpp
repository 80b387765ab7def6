/*
 * Paints a glyph in the colour of the button's state from two caches: an icon drawable in the last
 * colour painted, and a blurred image for the lit state. Changing the glyph empties both, and the
 * next paint fills them again. Mouse, keyboard and assistive clicks all meet in
 * internalClickCallback(), where the click that ends a drag can be swallowed. The accessibility
 * handler derives role, actions and value from how the button was set up.
 */
#include "controls/LedToolButton.h"
#include "controls/ToolbarTokens.h"

namespace
{
    // Shares of the button's width and height that the glyph's box takes: on a 24 px button an
    // icon gets 12 px and a text 20.4 px.
    constexpr float textGlyphShare = 0.85f, iconGlyphShare = 0.5f;
    constexpr float largestTextHeight = 13.0f, smallestTextHeight = 6.0f, textHeightStep = 0.5f;
    // Spare pixels on each side of the glow image, more than the 7 that the 15-wide blur kernel
    // reaches beyond a glyph.
    constexpr int glowPadding = 10;

    juce::Font boldFont (float height)
    {
        return juce::Font (juce::FontOptions (height, juce::Font::bold));
    }
}

LedToolButton::LedToolButton (const juce::String& name)
    : juce::Button (name)
{
    // Tab reaches it; a click does not take the focus, so a mouse user never sees the ring.
    setWantsKeyboardFocus (true);
    setMouseClickGrabsKeyboardFocus (false);
}

// Must follow a change of glyph. The default colour is transparent black, which differs from a
// visible LED colour, so the next paint rebuilds the icon; the null image likewise forces a new
// glow even if the size is the same.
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

// Leaves glyphFactory in place, so clearGlyphText() can bring the earlier icon back.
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
    // The order of the tests is the priority: a disabled button goes dim even if toggled or
    // illuminated, and lit beats hovered.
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

// Steps the height down from 13 by 0.5 until the text fits the box's width. The font at 6 is
// returned without being measured, so the loop ends for text of any length.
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

// The colour applies to text only: an icon got its colour when it was built, so crispGlyph must be
// up to date before this is called.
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

// Uses one fixed glow colour whatever the state, so a state change needs no new glow. The factory
// is called separately here because crispGlyph carries the state's colour.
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

    // A 24 x 24 button gives a 44 x 44 image. The box is sized from the button, not the image, and
    // centred, so drawing at -glowMargin puts the glow exactly under the crisp glyph.
    juce::Image source (juce::Image::ARGB, w + 2 * glowPadding, h + 2 * glowPadding, true);
    const auto share = glyphIsText ? textGlyphShare : iconGlyphShare;
    const auto box = source.getBounds().toFloat().withSizeKeepingCentre ((float) w * share, (float) h * share);

    {
        // The block ends the Graphics before the blur reads the image, so that all drawing has
        // reached its pixels.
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

    if (hasKeyboardFocus (false))
        ToolbarTokens::drawFocusRing (g, getLocalBounds().toFloat());
}

// onKey comes first, even on a disabled button. Space and Return held with a modifier are reported
// as unused.
bool LedToolButton::keyPressed (const juce::KeyPress& key)
{
    if (onKey && onKey (key))
        return true;

    if (isEnabled() && ! key.getModifiers().isAnyModifierKeyDown()
        && (key.isKeyCode (juce::KeyPress::spaceKey) || key.isKeyCode (juce::KeyPress::returnKey)))
    {
        triggerClick();
        return true;
    }

    return false;
}

//==============================================================================
namespace
{
    // Role, actions and value interface are worked out once, when the handler is constructed, so
    // accessibleOption, the radio group and the toggle settings have to be in place by then.
    // State, title and help are read afresh on each call.
    class LedButtonAccessibility  : public juce::AccessibilityHandler
    {
    public:
        explicit LedButtonAccessibility (LedToolButton& b)
            : AccessibilityHandler (b, roleOf (b), actionsOf (b), interfacesOf (b)),
              button (b)
        {
        }

        juce::AccessibleState getCurrentState() const override
        {
            auto state = AccessibilityHandler::getCurrentState();

            if (isToggle (button))
            {
                state = state.withCheckable();

                if (button.getToggleState())
                    state = state.withChecked();
            }

            return state;
        }

        juce::String getTitle() const override
        {
            const auto title = button.getTitle();
            return title.isNotEmpty() ? title : button.getName();
        }

        juce::String getHelp() const override
        {
            return button.accessibleHelp ? button.accessibleHelp() : juce::String();
        }

    private:
        /** A cog's option, read and set by name. */
        class OptionInterface  : public juce::AccessibilityTextValueInterface
        {
        public:
            explicit OptionInterface (LedToolButton& b) : button (b) {}

            bool isReadOnly() const override                        { return ! button.isEnabled(); }
            // get and set are called unchecked: both must be filled, and accessibleOption must
            // stay set while the handler lives.
            juce::String getCurrentValueAsString() const override   { return button.accessibleOption->get(); }
            void setValueAsString (const juce::String& v) override  { button.accessibleOption->set (v); }

        private:
            LedToolButton& button;
        };

        /** A toggle's state, read only: it changes through the toggle action. */
        class ToggleInterface  : public juce::AccessibilityTextValueInterface
        {
        public:
            explicit ToggleInterface (LedToolButton& b) : button (b) {}

            bool isReadOnly() const override                        { return true; }
            juce::String getCurrentValueAsString() const override   { return button.getToggleState() ? "On" : "Off"; }
            void setValueAsString (const juce::String&) override    {}

        private:
            LedToolButton& button;
        };

        static bool isToggle (const LedToolButton& b)   { return b.getClickingTogglesState() || b.isToggleable(); }

        // The first match wins: an option button that also toggles is a combo box, and the radio
        // group is tested before the toggle, since a radio button may pass both.
        static juce::AccessibilityRole roleOf (const LedToolButton& b)
        {
            if (b.accessibleOption.has_value())  return juce::AccessibilityRole::comboBox;
            if (b.getRadioGroupId() != 0)         return juce::AccessibilityRole::radioButton;
            if (isToggle (b))                     return juce::AccessibilityRole::toggleButton;
            return juce::AccessibilityRole::button;
        }

        static juce::AccessibilityActions actionsOf (LedToolButton& b)
        {
            auto actions = juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [&b] { b.triggerClick(); });

            if (isToggle (b))
                actions.addAction (juce::AccessibilityActionType::toggle, [&b] { b.triggerClick(); });

            return actions;
        }

        static juce::AccessibilityHandler::Interfaces interfacesOf (LedToolButton& b)
        {
            if (b.accessibleOption.has_value())
                return { std::make_unique<OptionInterface> (b) };

            if (isToggle (b))
                return { std::make_unique<ToggleInterface> (b) };

            return {};
        }

        LedToolButton& button;
    };
}

std::unique_ptr<juce::AccessibilityHandler> LedToolButton::createAccessibilityHandler()
{
    return std::make_unique<LedButtonAccessibility> (*this);
}

// The flag is cleared before the base class runs, since that may already click on the press. One
// left over from a drag that ended without a click thus cannot swallow this click.
void LedToolButton::mouseDown (const juce::MouseEvent& e)
{
    suppressNextClick = false;
    juce::Button::mouseDown (e);
}

void LedToolButton::internalClickCallback (const juce::ModifierKeys& modifiers)
{
    // Returning before the base call means that the toggle state does not change and no click
    // listener is told. The flag is used up, so one click is lost and no more.
    if (suppressNextClick)
    {
        suppressNextClick = false;
        return;
    }

    juce::Button::internalClickCallback (modifiers);
}
