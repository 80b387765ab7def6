/*
 * Lays a group of buttons out in a pocket on one side of its bounds: setLayout() picks the side,
 * pocketRect() gives the area, and resized() puts the visible buttons in a line along it.
 */
#include "controls/Notch.h"

Notch::Notch (OpensToward toward, bool solid)
    : opensToward (toward),
      solidPocket (solid)
{
    setInterceptsMouseClicks (false, true);
}

LedToolButton* Notch::addButton (const juce::String& name)
{
    auto* button = buttons.add (std::make_unique<LedToolButton> (name));
    addAndMakeVisible (button);
    return button;
}

// On a vertical bar with inboard on the positive side, an inboard notch gets side 2 (right) and an
// outboard one side 0 (left). resized() is called directly because the bounds may stay the same.
void Notch::setLayout (bool barIsVertical, bool inboardOnPositiveSide)
{
    const auto away = inboardOnPositiveSide != (opensToward == OpensToward::outboard);
    pocketSide = barIsVertical ? (away ? 2 : 0) : (away ? 3 : 1);
    resized();
}

int Notch::numVisibleButtons() const
{
    return (int) std::count_if (buttons.begin(), buttons.end(), [] (const auto* b) { return b->isVisible(); });
}

// Two visible buttons need 28 * 2 + 8 = 64: they lie at 6 to 30 and 34 to 58, which leaves 6 at
// each end.
int Notch::minimumAxialLength() const
{
    const auto visible = numVisibleButtons();
    return visible > 0 ? buttonPitch * visible + 8 : emptyLength;
}

juce::Rectangle<float> Notch::pocketRect() const
{
    const auto b = getLocalBounds().toFloat();
    const auto cross = isAxialVertical() ? b.getWidth() : b.getHeight();
    const auto d = juce::jmin (cross, maxPocketDepth);

    switch (pocketSide)
    {
        case 0:  return { b.getX(), b.getY(), d, b.getHeight() };
        case 1:  return { b.getX(), b.getY(), b.getWidth(), d };
        case 3:  return { b.getX(), b.getBottom() - d, b.getWidth(), d };
        default: return { b.getRight() - d, b.getY(), d, b.getHeight() };
    }
}

void Notch::resized()
{
    const auto pocket = pocketRect();
    int k = 0;

    for (auto* button : buttons)
    {
        if (! button->isVisible())
            continue;

        const auto along = firstButtonOffset + buttonPitch * k++;

        if (isAxialVertical())
            button->setBounds (juce::roundToInt (pocket.getCentreX() - buttonSize / 2.0f), along, buttonSize, buttonSize);
        else
            button->setBounds (along, juce::roundToInt (pocket.getCentreY() - buttonSize / 2.0f), buttonSize, buttonSize);
    }
}
