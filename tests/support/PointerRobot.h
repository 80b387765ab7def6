#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Puts a component on the desktop as a window and drives it with mouse events through its
    window peer, the way the windowing system delivers them: hit tests, mouse listeners, enter
    and exit, click counting and the mouse source's position all behave as they do for a user. */
class PointerRobot
{
public:
    explicit PointerRobot (juce::Component& windowContent)
        : window (windowContent)
    {
        time += 1000;
        window.addToDesktop (0);
        window.setVisible (true);
    }

    ~PointerRobot()
    {
        if (window.isOnDesktop())
            window.removeFromDesktop();
    }

    /** Asked afresh each time: some changes (setOpaque, for one) give the window a new peer. */
    juce::ComponentPeer* getPeer() const noexcept   { return window.getPeer(); }

    /** A point of `target` in the window's coordinates. */
    juce::Point<float> at (juce::Component& target, juce::Point<float> local) const
    {
        return window.getLocalPoint (&target, local);
    }

    juce::Point<float> centreOf (juce::Component& target) const
    {
        return at (target, target.getLocalBounds().getCentre().toFloat());
    }

    void moveTo (juce::Point<float> p)      { send (p, {}); }
    void press (juce::Point<float> p)       { send (p, {}); send (p, juce::ModifierKeys::leftButtonModifier); }
    void dragTo (juce::Point<float> p)      { send (p, juce::ModifierKeys::leftButtonModifier); }
    void release (juce::Point<float> p)     { send (p, {}); }

    void click (juce::Point<float> p)
    {
        press (p);
        release (p);
        time += 1000;   // no two clicks count as a double-click
    }

    /** A press, a vertical drag in 1 px steps by dy (negative: upward) and a release. */
    void dragVertically (juce::Point<float> from, float dy)
    {
        press (from);
        const auto steps = (int) std::abs (dy);

        for (int i = 1; i <= steps; ++i)
            dragTo (from.translated (0.0f, dy * (float) i / (float) steps));

        release (from.translated (0.0f, dy));
        time += 1000;
    }

    void scroll (juce::Point<float> p, float deltaY)
    {
        juce::Desktop::setMousePosition (window.localPointToGlobal (p).roundToInt());
        juce::MouseWheelDetails wheel { 0.0f, deltaY, false, false, false };
        getPeer()->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, p, nextTime(), wheel);
    }

private:
    void send (juce::Point<float> p, juce::ModifierKeys buttons)
    {
        // JUCE asks the windowing system where a mouse pointer is (hover and "is over" tests),
        // so the real pointer goes there too.
        juce::Desktop::setMousePosition (window.localPointToGlobal (p).roundToInt());
        juce::ModifierKeys::currentModifiers = buttons;
        getPeer()->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, p, buttons,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, nextTime());
    }

    juce::int64 nextTime() { return time += 20; }

    /** Event times run on across robots, so a new window's first click is never taken for the
        second click of the last window's. */
    static juce::int64& clock()
    {
        static juce::int64 t = juce::Time::currentTimeMillis();
        return t;
    }

    juce::Component& window;
    juce::int64& time = clock();
};
