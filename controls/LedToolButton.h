#pragma once

#include "controls/HeroIcons.h"

#include <optional>

/** A small square toolbar button without a face: its glyph (an icon or a short text) is the LED.
    The glyph's colour tells the state (dim, idle, hovered, lit), and a lit button carries a soft
    blurred glow of the same glyph. A controller that drives the button by dragging can swallow
    the click that ends its drag (`suppressNextClick`) and light it from outside (`setIlluminated`).
    The count badge is painted by the toolbar that holds the button. */
class LedToolButton  : public juce::Button
{
public:
    explicit LedToolButton (const juce::String& name);

    void setGlyphFactory (GlyphFactory factory);
    void setGlyphText (const juce::String& text);
    void clearGlyphText();

    void setTextBadge (const juce::String& text);
    const juce::String& getTextBadge() const noexcept   { return textBadge; }

    void setIlluminated (bool shouldBeLit);
    bool isIlluminated() const noexcept                 { return illuminated; }

    bool isGlyphText() const noexcept                   { return glyphIsText; }
    const juce::String& getGlyphText() const noexcept   { return glyphText; }

    juce::Colour currentLedColour (bool isMouseOver, bool isButtonDown) const;
    juce::Rectangle<float> glyphBox() const;
    juce::Font fitFont (juce::Rectangle<float> box) const;
    void drawGlyph (juce::Graphics&, juce::Colour, juce::Rectangle<float> box) const;

    const juce::Image& getGlowImage() const noexcept    { return glowImage; }
    int getGlowMargin() const noexcept                  { return glowMargin; }
    /** How often the glow has been built: it is built again only after a change of size or glyph. */
    int getGlowBuildCount() const noexcept              { return glowBuilds; }

    /** Set by a drag controller once its drag has moved far enough; the next click is swallowed. */
    bool suppressNextClick = false;

    /** A key pressed while the button has the keyboard focus, offered first to whatever drives
        it (a cog turns on Up and Down); true when that used it. Space and Return press the
        button otherwise. */
    std::function<bool (const juce::KeyPress&)> onKey;

    /** What assistive technology reads: the help text of the control as it stands, and for a
        control with a few options (a cog) the option it shows, which can also be set by name. */
    std::function<juce::String()> accessibleHelp;
    struct OptionValue
    {
        std::function<juce::String()> get;
        std::function<void (const juce::String&)> set;
    };
    std::optional<OptionValue> accessibleOption;

    void mouseDown (const juce::MouseEvent&) override;
    bool keyPressed (const juce::KeyPress&) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

protected:
    void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;
    void internalClickCallback (const juce::ModifierKeys&) override;

private:
    void rebuildCrispGlyph();
    void rebuildGlow();
    void resetGlyphCaches();

    GlyphFactory glyphFactory;
    juce::String glyphText;
    bool glyphIsText = false;
    std::unique_ptr<juce::Drawable> crispGlyph;
    juce::Colour crispColour;
    int glowWidth = -1, glowHeight = -1;
    juce::Image glowImage;
    int glowMargin = 0;
    int glowBuilds = 0;
    bool illuminated = false;
    juce::String textBadge;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LedToolButton)
};
