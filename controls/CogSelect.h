#pragma once

#include "controls/CogWheel.h"
#include "controls/LedToolButton.h"

/** Drives one of a few options from a single toolbar button, turned like a gear: a vertical drag
    on the button turns the wheel behind it (10 px per option), a click pins the wheel open so it
    can be turned by hand, and scrolling over the button steps it. The button glows exactly while
    the wheel is meant to be up. The wheel is a child of a host component so that it can reach
    past the narrow toolbar. */
class CogSelect  : private juce::MouseListener,
                   private juce::Timer
{
public:
    enum class DragDirection { upIncreases = 0, upDecreases = 1 };

    CogSelect (LedToolButton& button, int numOptions);
    ~CogSelect() override;

    /** Called with the new index whenever the index changes. */
    std::function<void (int)> onChange;
    /** Called when the user takes hold of this cog (so the owner can close the others). */
    std::function<void()> onEngage;
    /** Called with true when the user's hand goes onto the control (a press on the button or on
        the wheel) and with false when it comes off: one host gesture spans the two. */
    std::function<void (bool)> onGesture;

    void attachWheelTo (juce::Component& host);
    void layout();
    void dismiss();

    void setWheelFactory (GlyphFactory factory);
    void setLabel (const juce::String& text, CogWheel::Side side);
    void setValueLabels (const juce::StringArray& labels, CogWheel::Side side);
    void setDragDirection (DragDirection);
    void setNumOptions (int n);
    void setIndex (int newIndex);
    int getIndex() const noexcept               { return index; }
    int getNumOptions() const noexcept          { return numOptions; }

    /** One step by the user that is not a drag (a key, an assistive client): one host gesture
        around it, and the wheel shown turning for a moment as for a scroll. */
    void turnTo (int newIndex);

    /** Names of the options, for what assistive technology reads; "1", "2", ... when not set. */
    void setOptionNames (const juce::StringArray& names);
    juce::String optionName (int optionIndex) const;

    void noteExternalTouch();
    void refreshFade();
    bool isHeld() const;
    bool isPinned() const noexcept              { return pinned; }

    CogWheel& getWheel() noexcept               { return wheel; }
    LedToolButton& getButton() noexcept         { return button; }

    static constexpr int dragThreshold = 3;     // pixels of travel before a press becomes a drag
    static constexpr float degreesPerPixel = 3.0f;
    static constexpr int externalTouchMs = 200;

private:
    void applyIndex (int newIndex);
    void engageAndRefresh();
    void updateGesture();

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void timerCallback() override;
    bool keyPressed (const juce::KeyPress&);

    LedToolButton& button;
    juce::Component::SafePointer<juce::Component> wheelHost;
    CogWheel wheel;
    int numOptions = 1;
    int index = 0;
    juce::StringArray valueLabels;
    DragDirection dragDirection = DragDirection::upIncreases;
    bool pinned = false;
    bool pressed = false;
    bool dragMoved = false;
    bool inGesture = false;
    bool stepping = false;   // a step by key or by an assistive client is under way
    juce::StringArray optionNames;
    float pressY = 0.0f;
    float pressRotation = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CogSelect)
};
