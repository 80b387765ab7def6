/*
 * Keeps a whole-numbered detent, which is the value, beside a rotation in degrees, which is what
 * gets drawn. While no hand holds the wheel, a new detent starts an animation that brings the
 * rotation after it; while it is posed, the hand sets the rotation and the detent follows as the
 * nearest one. Letting go snaps the rotation back onto the detent. Opacity is animated separately
 * in the same way, and it also decides whether the wheel is visible and takes the pointer.
 */
#include "controls/CogWheel.h"
#include "controls/ToolbarTokens.h"

namespace
{
    constexpr float scrollStep = 0.048828125f;         // wheel travel per detent
    constexpr float dragTurnRatio = 1.2042773f;        // degrees of wheel per degree of pointer travel
    constexpr float radiansToDegrees = 57.295776f;
    constexpr double turnMs = 140.0, fadeMs = 120.0;
    // At or below this opacity the wheel lets the pointer through to whatever lies behind it.
    constexpr float hiddenOpacity = 0.01f;
}

CogWheel::CogWheel()
{
    setAccessible (false);   // drawn behind its button, which speaks for it
    setSize (diameter, diameter);
    setVisible (false);
    setWantsKeyboardFocus (false);
    // The wheel takes clicks itself, and hitTest narrows them to the disc.
    setInterceptsMouseClicks (true, false);
}

CogWheel::~CogWheel()
{
    cancelTurn();
    cancelFade();
}

void CogWheel::setWheelFactory (GlyphFactory factory)
{
    wheelFactory = std::move (factory);
    // The cached drawable came from the old factory; the next paint builds a new one.
    wheelDrawable.reset();
    wheelDrawableColour = juce::Colour();
    repaint();
}

// Changes the range and jumps to the clamped detent without animating or calling onDetentChanged,
// so an owner that keeps its own index has to bring it into range itself.
void CogWheel::setNumDetents (int n)
{
    n = juce::jmax (1, n);

    if (n == numDetents)
        return;

    numDetents = n;
    cancelTurn();
    detent = clampDetent (detent);
    rotation = (float) detent * degreesPerDetent;
    scrollAccumulator = 0.0f;
    repaint();
}

// Puts the wheel on a detent at once: no animation and no callback, even while it is posed.
void CogWheel::parkOn (int newDetent)
{
    cancelTurn();
    detent = clampDetent (newDetent);
    rotation = (float) detent * degreesPerDetent;
    scrollAccumulator = 0.0f;
    repaint();
}

void CogWheel::turnTo (int newDetent)
{
    detent = clampDetent (newDetent);

    // A posed wheel stays at the hand's angle; releasePose later brings it onto this detent.
    if (! posed)
        startTurn();
}

void CogWheel::setDetent (int newDetent, juce::NotificationType notification)
{
    newDetent = clampDetent (newDetent);

    if (newDetent == detent)
        return;

    // Part of a step left over from scrolling must not count towards a move from the new detent.
    scrollAccumulator = 0.0f;
    detent = newDetent;

    if (! posed)
        startTurn();

    repaint();

    if (notification != juce::dontSendNotification && onDetentChanged)
        onDetentChanged (detent);
}

void CogWheel::setRotation (float degrees)
{
    rotation = juce::jlimit (0.0f, maxRotation(), degrees);
    repaint();

    // The nearest detent wins: 44 degrees gives detent 1 and 46 gives detent 2. The rotation
    // itself stays at 46 until the wheel is let go, and the callback comes only when the detent
    // changes.
    if (const auto reached = detentOfRotation (rotation); reached != detent)
    {
        detent = reached;
        scrollAccumulator = 0.0f;

        if (onDetentChanged)
            onDetentChanged (detent);
    }
}

// Collects scroll travel until it rounds to at least one whole step, so many small movements add
// up.
void CogWheel::turnByScroll (float deltaY)
{
    if (numDetents < 2)
        return;

    scrollAccumulator += inverted ? -deltaY : deltaY;
    const auto steps = juce::roundToInt (scrollAccumulator / scrollStep);

    if (steps == 0)
        return;

    // Rounding lets a step come at about half its travel, and the remainder may be negative. A
    // delta of 0.03 is 0.61 steps, so one is taken and about -0.019 stays; a second 0.03 then
    // takes none. Steps beyond an end are used up as well, so turning back is not delayed.
    scrollAccumulator -= (float) steps * scrollStep;
    const auto previous = detent;
    detent = clampDetent (detent + steps);

    if (! posed)
        startTurn();

    repaint();

    if (detent != previous && onDetentChanged)
        onDetentChanged (detent);
}

//==============================================================================
int CogWheel::labelExtraWidth() const
{
    return labelSide != Side::none && label.isNotEmpty() && labelWidth > 0 ? labelWidth + labelGap : 0;
}

juce::Point<float> CogWheel::discCentreLocal() const
{
    // A label on the left pushes the disc to the right within the component. With a label 40 wide
    // the extra width is 48, so the disc's centre is at x = 71 instead of 23.
    const auto x = labelSide == Side::toLeft ? (float) (radius + labelExtraWidth()) : (float) radius;
    return { x, (float) radius };
}

void CogWheel::applyBounds()
{
    const auto left = labelSide == Side::toLeft ? labelExtraWidth() : 0;
    // The left edge moves out by the same amount that discCentreLocal adds, so the disc stays on
    // the given centre whatever the label's width or side.
    setBounds (centre.x - radius - left, centre.y - radius, diameter + labelExtraWidth(), diameter);
}

void CogWheel::positionOver (juce::Point<int> centreInParent)
{
    centre = centreInParent;
    positioned = true;
    applyBounds();
}

void CogWheel::relayoutIfPositioned()
{
    // Until positionOver has supplied a centre there is nothing to lay out around.
    if (positioned)
        applyBounds();
}

juce::Font CogWheel::labelFont()
{
    return juce::Font (juce::FontOptions (13.0f, juce::Font::bold));
}

void CogWheel::setLabel (const juce::String& text)
{
    if (text == label)
        return;

    label = text;
    // Rounded up so that the bounds are not narrower than the text.
    labelWidth = label.isEmpty() ? 0 : (int) std::ceil (juce::GlyphArrangement::getStringBounds (labelFont(), label).getWidth());
    relayoutIfPositioned();
    repaint();
}

void CogWheel::setLabelSide (Side side)
{
    if (side == labelSide)
        return;

    labelSide = side;
    relayoutIfPositioned();
    repaint();
}

float CogWheel::angleFromCentre (juce::Point<float> local) const
{
    // In degrees from -180 to 180. As y grows downwards, a point straight below the centre gives
    // 90 and the angle grows clockwise.
    return std::atan2 (local.y - (float) radius, local.x - discCentreLocal().x) * radiansToDegrees;
}

//==============================================================================
void CogWheel::cancelTurn()
{
    if (turnAnimator.has_value())
    {
        animationClock.removeAnimator (*turnAnimator);
        turnAnimator.reset();
    }
}

void CogWheel::cancelFade()
{
    if (fadeAnimator.has_value())
    {
        animationClock.removeAnimator (*fadeAnimator);
        fadeAnimator.reset();
    }
}

// Builds an animator that moves a value to its target, stores it in the slot and starts it. The
// value is kept by reference and written on each frame, so it has to be a member such as rotation
// or opacity, never a local. The slot keeps the animator alive, since the clock's own list holds
// weak references.
void CogWheel::animate (std::optional<juce::Animator>& slot, double ms, std::function<float (float)> easing,
                        float& value, float target, std::function<void()> settle)
{
    // The animation runs from wherever the value is when its first frame comes.
    slot = juce::ValueAnimatorBuilder {}
               .withDurationMs (ms)
               .withEasing (std::move (easing))
               .withOnStartReturningValueChangedCallback ([this, &value, target]
               {
                   return [this, &value, target, origin = value] (float progress)
                   {
                       // From 30 to 90 degrees at progress 0.5 this gives 60.
                       value = origin + (target - origin) * progress;
                       repaint();
                   };
               })
               .build();

    animationClock.addAnimator (*slot, std::move (settle));
    slot->start();
}

void CogWheel::startTurn()
{
    const auto target = (float) detent * degreesPerDetent;

    if (juce::approximatelyEqual (rotation, target))
    {
        rotation = target;
        repaint();
        return;
    }

    cancelTurn();
    animate (turnAnimator, turnMs, juce::Easings::createEaseOut(), rotation, target, [this] { settleTurn(); });
}

// Writes the exact end angle, taken from the detent, in place of the last interpolated one.
void CogWheel::settleTurn()
{
    rotation = (float) detent * degreesPerDetent;
    repaint();
}

void CogWheel::setFadeTarget (bool shown)
{
    const auto changed = shown != fadeTarget;
    fadeTarget = shown;

    // A finished animator stays in its slot, so repeating the same target returns here even after
    // the fade is over. This matters because refreshFade in the selector repeats it often.
    if (! changed && fadeAnimator.has_value())
        return;

    startFade();
}

void CogWheel::startFade()
{
    const auto target = fadeTarget ? 1.0f : 0.0f;

    if (juce::approximatelyEqual (opacity, target))
    {
        opacity = target;
        setVisible (fadeTarget);
        repaint();
        return;
    }

    // An invisible component is not painted, so it has to be shown before the first frame of a
    // fade in.
    if (fadeTarget)
        setVisible (true);

    cancelFade();
    animate (fadeAnimator, fadeMs, juce::Easings::createEaseInOut(), opacity, target, [this] { settleFade(); });
}

void CogWheel::settleFade()
{
    opacity = fadeTarget ? 1.0f : 0.0f;
    // Hidden only now, at the end of a fade out, so that the fade itself can be seen.
    setVisible (fadeTarget);
    repaint();
}

//==============================================================================
void CogWheel::notifyInteraction()
{
    if (onInteraction)
        onInteraction();
}

void CogWheel::claimPose()
{
    // A turn still under way is finished at once: the hand takes the wheel at the detent it
    // shows as the value, not somewhere between two detents.
    cancelTurn();
    rotation = (float) detent * degreesPerDetent;
    posed = true;
    scrollAccumulator = 0.0f;
    repaint();
    // Called last, so a listener that asks isPosed already gets the new state.
    notifyInteraction();
}

void CogWheel::releasePose()
{
    // Lets callers release without knowing whether the wheel is held, and sends no notification
    // when nothing changes.
    if (! posed)
        return;

    posed = false;
    rotation = (float) detent * degreesPerDetent;
    repaint();
    notifyInteraction();
}

bool CogWheel::isPointerOverDisc() const
{
    if (opacity <= hiddenOpacity || ! isShowing())
        return false;

    // Both points are in screen coordinates, so this works outside a mouse event, as paint needs.
    const auto pointer = juce::Desktop::getInstance().getMainMouseSource().getScreenPosition();
    const auto discCentre = localPointToGlobal (discCentreLocal());
    return pointer.getDistanceFrom (discCentre) <= (float) radius;
}

juce::Colour CogWheel::wheelColour() const
{
    return posed || isPointerOverDisc() ? ToolbarTokens::cogWheelDragColour : ToolbarTokens::cogWheelColour;
}

void CogWheel::rebuildWheel()
{
    wheelDrawableColour = wheelColour();
    wheelDrawable = wheelFactory ? wheelFactory (wheelDrawableColour) : nullptr;
}

//==============================================================================
void CogWheel::mouseEnter (const juce::MouseEvent&)
{
    // The colour depends on whether the pointer is over the disc, so entering and leaving both
    // need a repaint.
    repaint();
    notifyInteraction();
}

void CogWheel::mouseExit (const juce::MouseEvent&)
{
    repaint();
    notifyInteraction();
}

void CogWheel::mouseDown (const juce::MouseEvent& e)
{
    // With a single detent there is nothing to turn; the wheel is not posed, and mouseDrag then
    // ignores the movement.
    if (numDetents < 2)
        return;

    claimPose();
    lastAngle = angleFromCentre (e.position);
}

void CogWheel::mouseDrag (const juce::MouseEvent& e)
{
    if (! posed)
        return;

    const auto angle = angleFromCentre (e.position);
    // Wraps the difference into -180 up to 180, so crossing the seam of atan2 is no jump. From 170
    // to -170 the sum is -160, which becomes 200 and then 20 degrees instead of -340.
    auto change = std::fmod (angle - lastAngle + 180.0f, 360.0f);

    if (change < 0.0f)
        change += 360.0f;

    change -= 180.0f;
    // Added to the rotation already clamped, unlike a drag on the button, so after pushing against
    // an end the wheel turns back at once.
    setRotation (rotation + (inverted ? change : -change) * dragTurnRatio);
    lastAngle = angle;
}

void CogWheel::mouseUp (const juce::MouseEvent&)
{
    releasePose();
}

void CogWheel::mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails& wheel)
{
    turnByScroll (wheel.deltaY);
}

bool CogWheel::hitTest (int x, int y)
{
    if (opacity <= hiddenOpacity)
        return false;

    // Only the round disc takes the pointer; the label and the corners let it through.
    return juce::Point<float> ((float) x, (float) y).getDistanceFrom (discCentreLocal()) <= (float) radius;
}

void CogWheel::paint (juce::Graphics& g)
{
    if (opacity <= 0.0f)
        return;

    const auto colour = wheelColour();

    // The drawable is made for one colour, so it is built again when hovering or grabbing changes
    // that colour.
    if (wheelDrawable == nullptr || colour != wheelDrawableColour)
        rebuildWheel();

    if (wheelDrawable == nullptr)
        return;

    // The whole wheel fades, label included: a drawable sets its own colours, so the fade
    // is a transparency layer rather than the context's opacity.
    const auto fading = opacity < 1.0f;

    if (fading)
        g.beginTransparencyLayer (opacity);

    const auto discCentre = discCentreLocal();

    if (labelSide != Side::none && label.isNotEmpty() && labelWidth > 0)
    {
        const auto font = labelFont();
        const auto x = labelSide == Side::toRight ? discCentre.x + (float) (radius + labelGap)
                                                  : discCentre.x - (float) (radius + labelGap + labelWidth);
        juce::GlyphArrangement text;
        // The baseline that centres the text on the disc: with an ascent of 10 and a descent of 4
        // it is at 26, and the text spans 16 to 30 around 23.
        text.addLineOfText (font, label, x, (float) radius + (font.getAscent() - font.getDescent()) / 2.0f);
        g.setColour (ToolbarTokens::ledActive);
        text.draw (g);
    }

    // Applied after the label is drawn, so only the disc turns, around its own centre.
    g.addTransform (juce::AffineTransform::rotation (rotation * juce::MathConstants<float>::pi / 180.0f, discCentre.x, (float) radius));
    wheelDrawable->drawWithin (g, { discCentre.x - (float) radius, 0.0f, (float) diameter, (float) diameter },
                               juce::RectanglePlacement::centred, 1.0f);

    if (fading)
        g.endTransparencyLayer();
}
