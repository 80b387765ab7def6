/*
 * Joins a toolbar button and a wheel into one selector whose state is an index. Button drags and
 * scrolls turn the wheel, which reports its new detent to applyIndex; keys, assistive clients and
 * setIndex call applyIndex themselves, and it passes the index on to the wheel. Pin, press, timer
 * and the wheel's pose together decide whether the wheel is up, so refreshFade has to follow a
 * change to any of them.
 */
#include "controls/CogSelect.h"

CogSelect::CogSelect (LedToolButton& b, int n)
    : button (b),
      numOptions (juce::jmax (1, n))
{
    wheel.setNumDetents (numOptions);
    // The wheel already stands on the detent it reports, so the setDetent call in applyIndex
    // returns at once and the two do not call each other in a loop.
    wheel.onDetentChanged = [this] (int detent) { applyIndex (detent); };
    wheel.onInteraction = [this] { engageAndRefresh(); };

    button.onClick = [this]
    {
        pinned = ! pinned;
        refreshFade();
    };

    button.addMouseListener (this, false);
    button.onKey = [this] (const juce::KeyPress& key) { return keyPressed (key); };
    button.accessibleOption = LedToolButton::OptionValue {
        [this] { return optionName (index); },
        [this] (const juce::String& name)
        {
            for (int i = 0; i < numOptions; ++i)
                if (optionName (i).equalsIgnoreCase (name.trim()))
                {
                    turnTo (i);
                    return;
                }
        }
    };
}

CogSelect::~CogSelect()
{
    // The button is only referenced and may live on, so every callback that captures this object
    // is taken off it here.
    stopTimer();
    button.removeMouseListener (this);
    button.onClick = nullptr;
    button.onKey = nullptr;
    button.accessibleOption.reset();
    button.setIlluminated (false);

    // The safe pointer is null if the host was deleted first.
    if (wheelHost != nullptr)
        wheelHost->removeChildComponent (&wheel);
}

void CogSelect::attachWheelTo (juce::Component& host)
{
    wheelHost = &host;
    host.addChildComponent (wheel);
    wheel.toBack();
    layout();
}

void CogSelect::layout()
{
    if (wheelHost == nullptr)
        return;

    // The button's bounds are in its parent's coordinates, so the centre is converted from the
    // parent's space and not from the button's own.
    if (! button.getBounds().isEmpty())
        wheel.positionOver (wheelHost->getLocalPoint (button.getParentComponent(), button.getBounds().getCentre()));

    if (! button.isShowing())
        dismiss();
}

void CogSelect::dismiss()
{
    // Cleared first because releasePose calls back into refreshFade. The refreshFade at the end,
    // with the timer stopped, finds nothing held and closes a gesture that is still open.
    pinned = pressed = false;
    wheel.releasePose();
    stopTimer();
    refreshFade();
}

void CogSelect::setWheelFactory (GlyphFactory factory)
{
    wheel.setWheelFactory (std::move (factory));
}

void CogSelect::setLabel (const juce::String& text, CogWheel::Side side)
{
    wheel.setLabel (text);
    wheel.setLabelSide (side);
}

void CogSelect::setValueLabels (const juce::StringArray& labels, CogWheel::Side side)
{
    valueLabels = labels;
    wheel.setLabelSide (side);

    // An index with no label of its own leaves the wheel's present label standing.
    if (juce::isPositiveAndBelow (index, valueLabels.size()))
        wheel.setLabel (valueLabels[index]);
}

void CogSelect::setDragDirection (DragDirection direction)
{
    dragDirection = direction;
    wheel.inverted = direction == DragDirection::upDecreases;
}

void CogSelect::setNumOptions (int n)
{
    n = juce::jmax (1, n);

    if (n == numOptions)
        return;

    numOptions = n;
    // Cutting 6 options to 4 at index 5 moves the wheel to detent 3 without a callback; applyIndex
    // then stores 3 and reports it.
    wheel.setNumDetents (n);
    applyIndex (juce::jlimit (0, numOptions - 1, index));
}

void CogSelect::applyIndex (int newIndex)
{
    newIndex = juce::jlimit (0, numOptions - 1, newIndex);

    if (newIndex == index)
        return;

    // Stored before any callback, so getIndex already gives the new value inside onChange.
    index = newIndex;
    wheel.setDetent (index, juce::dontSendNotification);

    if (juce::isPositiveAndBelow (index, valueLabels.size()))
        wheel.setLabel (valueLabels[index]);

    if (onChange)
        onChange (index);
}

// Reports a change through onChange as a user's step does, but opens no gesture and does not raise
// the wheel.
void CogSelect::setIndex (int newIndex)
{
    applyIndex (newIndex);
}

void CogSelect::turnTo (int newIndex)
{
    if (numOptions < 2 || ! button.isEnabled())
        return;

    if (onEngage)
        onEngage();

    // At an end already, the wheel shows where it stands and the host hears nothing: a gesture
    // that changes no value is noise in its automation.
    if (const auto target = juce::jlimit (0, numOptions - 1, newIndex); target != index)
    {
        // With no hand on the control, a step from 1 to 2 gives onGesture (true), onChange (2),
        // then onGesture (false) from the refreshFade below.
        stepping = true;
        updateGesture();
        applyIndex (target);
        stepping = false;
    }

    startTimer (externalTouchMs);
    refreshFade();
}

bool CogSelect::keyPressed (const juce::KeyPress& key)
{
    if (key.getModifiers().isAnyModifierKeyDown())
        return false;

    // Up turns the way a drag upwards does.
    const auto up = dragDirection == DragDirection::upIncreases ? 1 : -1;

    if (key.isKeyCode (juce::KeyPress::upKey))    { turnTo (index + up); return true; }
    if (key.isKeyCode (juce::KeyPress::downKey))  { turnTo (index - up); return true; }
    if (key.isKeyCode (juce::KeyPress::homeKey))  { turnTo (0); return true; }
    if (key.isKeyCode (juce::KeyPress::endKey))   { turnTo (numOptions - 1); return true; }

    return false;
}

void CogSelect::setOptionNames (const juce::StringArray& names)
{
    optionNames = names;
}

juce::String CogSelect::optionName (int optionIndex) const
{
    return juce::isPositiveAndBelow (optionIndex, optionNames.size()) ? optionNames[optionIndex] : juce::String (optionIndex + 1);
}

void CogSelect::noteExternalTouch()
{
    startTimer (externalTouchMs);
    refreshFade();
}

bool CogSelect::isHeld() const
{
    return pinned || pressed || isTimerRunning() || wheel.isPosed();
}

void CogSelect::refreshFade()
{
    const auto held = isHeld();
    button.setIlluminated (held);
    wheel.setFadeTarget (held);
    updateGesture();
}

void CogSelect::updateGesture()
{
    // A pin or the running timer keeps the wheel up but is no hand on the control, so neither
    // opens a gesture.
    const auto handOn = pressed || stepping || wheel.isPosed();

    if (handOn == inGesture)
        return;

    inGesture = handOn;

    if (onGesture)
        onGesture (handOn);
}

void CogSelect::engageAndRefresh()
{
    // The pointer entering or leaving the wheel also ends up here; only a grabbed wheel counts as
    // engaging.
    if (wheel.isPosed() && onEngage)
        onEngage();

    refreshFade();
}

void CogSelect::timerCallback()
{
    // Makes the timer fire once. It has to stop before refreshFade, since isHeld counts a running
    // timer as a hold.
    stopTimer();
    refreshFade();
}

//==============================================================================
// JUCE hands mouse events to a disabled button's listeners all the same: a dimmed cog ignores them.
void CogSelect::mouseDown (const juce::MouseEvent& e)
{
    if (! button.isEnabled())
        return;

    pressed = true;
    dragMoved = false;
    pressY = e.position.y;
    wheel.claimPose();
    // Read after claimPose, which puts the rotation exactly on the detent; before it, this could
    // be an angle from the middle of a turn.
    pressRotation = wheel.getRotation();
    refreshFade();
}

void CogSelect::mouseDrag (const juce::MouseEvent& e)
{
    if (! pressed || numOptions < 2 || ! button.isEnabled())
        return;

    const auto travel = pressY - e.position.y;

    if (! dragMoved && std::abs (travel) < (float) dragThreshold)
        return;

    dragMoved = true;
    button.suppressNextClick = true;
    const auto sign = dragDirection == DragDirection::upIncreases ? 1.0f : -1.0f;
    // Measured from the press, not from the last event: 20 px upwards with upIncreases adds 60
    // degrees, two options. Travel beyond an end must be retraced before the wheel turns back.
    wheel.setRotation (pressRotation + travel * degreesPerPixel * sign);
}

void CogSelect::mouseUp (const juce::MouseEvent&)
{
    if (! pressed)
        return;

    pressed = false;
    wheel.releasePose();
    refreshFade();
}

void CogSelect::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& details)
{
    if (numOptions < 2 || ! button.isEnabled())
        return;

    if (onEngage)
        onEngage();

    wheel.turnByScroll (details.deltaY);
    startTimer (externalTouchMs);
    refreshFade();
}
