#pragma once

#include <juce_animation/juce_animation.h>
#include "controls/AnimationClock.h"
#include "controls/HeroIcons.h"

/** The toothed wheel of a cog selector: 46 px across, turned one tooth (30°) per option. It is
    hidden at rest and fades in while its selector is held; it can be scrolled and turned by hand
    where it shows. It may carry a label on one side of the disc, which does not turn. Its
    animations advance with the display refresh. */
class CogWheel  : public juce::Component
{
public:
    enum class Side { none = 0, toLeft = 1, toRight = 2 };

    static constexpr int diameter = 46;
    static constexpr int radius = 23;
    static constexpr float degreesPerDetent = 30.0f;
    static constexpr int labelGap = 8;

    CogWheel();
    ~CogWheel() override;

    /** Called with the new detent when the user or a notifying setter changes it. */
    std::function<void (int)> onDetentChanged;
    /** Called when the wheel is grabbed or let go and when the pointer enters or leaves it. */
    std::function<void()> onInteraction;

    void setWheelFactory (GlyphFactory factory);
    void setNumDetents (int n);
    int getNumDetents() const noexcept      { return numDetents; }

    void parkOn (int detent);
    void turnTo (int detent);
    void setDetent (int detent, juce::NotificationType);
    int getDetent() const noexcept          { return detent; }

    void setRotation (float degrees);
    float getRotation() const noexcept      { return rotation; }
    void turnByScroll (float deltaY);

    void positionOver (juce::Point<int> centreInParent);
    void relayoutIfPositioned();
    int labelExtraWidth() const;
    void setLabel (const juce::String& text);
    const juce::String& getLabel() const noexcept   { return label; }
    void setLabelSide (Side);
    static juce::Font labelFont();
    juce::Point<float> discCentreLocal() const;
    float angleFromCentre (juce::Point<float> local) const;

    void setFadeTarget (bool shown);
    bool getFadeTarget() const noexcept     { return fadeTarget; }
    float getOpacity() const noexcept       { return opacity; }
    void settleFade();
    void settleTurn();

    void claimPose();
    void releasePose();
    bool isPosed() const noexcept           { return posed; }
    bool isPointerOverDisc() const;
    juce::Colour wheelColour() const;

    bool inverted = false;   // reverses scrolling and circular dragging

    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;

private:
    int clampDetent (int value) const noexcept   { return juce::jlimit (0, numDetents - 1, value); }
    float maxRotation() const noexcept           { return (float) (numDetents - 1) * degreesPerDetent; }
    int detentOfRotation (float degrees) const   { return clampDetent (juce::roundToInt (degrees / degreesPerDetent)); }
    void applyBounds();
    void startFade();
    void startTurn();
    void animate (std::optional<juce::Animator>& slot, double ms, std::function<float (float)> easing,
                  float& value, float target, std::function<void()> settle);
    void cancelTurn();
    void cancelFade();
    void notifyInteraction();
    void rebuildWheel();

    GlyphFactory wheelFactory;
    std::unique_ptr<juce::Drawable> wheelDrawable;
    juce::Colour wheelDrawableColour;
    juce::String label;
    Side labelSide = Side::none;
    int labelWidth = 0;
    juce::Point<int> centre;
    bool positioned = false;
    int numDetents = 1;
    int detent = 0;
    float rotation = 0.0f;
    bool posed = false;
    float lastAngle = 0.0f;
    float scrollAccumulator = 0.0f;
    float opacity = 0.0f;
    bool fadeTarget = false;
    AnimationClock animationClock { *this };
    std::optional<juce::Animator> fadeAnimator, turnAnimator;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (CogWheel)
};
