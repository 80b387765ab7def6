#pragma once

#include "controls/LedToolButton.h"

/** A group of toolbar buttons that sits in a pocket bitten out of a toolbar's outline. The pocket
    opens toward the display (inboard) or toward the window edge (outboard); the buttons sit in
    the pocket, 28 px apart, and close up over hidden ones. */
class Notch  : public juce::Component
{
public:
    /** A container only: its controls stand for themselves to assistive technology. */
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override
    {
        return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::ignored);
    }

    enum class OpensToward { inboard = 0, outboard = 1 };

    Notch (OpensToward, bool solidPocket);

    LedToolButton* addButton (const juce::String& name);
    void setLayout (bool barIsVertical, bool inboardOnPositiveSide);

    int numVisibleButtons() const;
    int minimumAxialLength() const;
    bool isAxialVertical() const noexcept           { return pocketSide == 0 || pocketSide == 2; }
    juce::Rectangle<float> pocketRect() const;

    int getPocketSide() const noexcept              { return pocketSide; }
    bool isSolidPocket() const noexcept             { return solidPocket; }
    OpensToward getOpensToward() const noexcept     { return opensToward; }
    const juce::OwnedArray<LedToolButton>& getButtons() const noexcept  { return buttons; }

    void resized() override;

    static constexpr int buttonSize = 24;
    static constexpr int buttonPitch = 28;
    static constexpr int firstButtonOffset = 6;
    static constexpr int emptyLength = 12;
    static constexpr float maxPocketDepth = 30.0f;

private:
    const OpensToward opensToward;
    const bool solidPocket;
    int pocketSide = 2;   // 0 left, 1 top, 2 right, 3 bottom
    juce::OwnedArray<LedToolButton> buttons;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Notch)
};
