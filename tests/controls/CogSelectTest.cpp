/*
 * Drives a cog button and its wheel with a scripted pointer, then checks the index, wheel
 * rotation, pinning, fading and callbacks. Each test builds its own CogRig, whose callbacks log
 * index changes and gestures; the robot or a direct call acts on the cog, and the test compares
 * the log and state with expected values. Indices and callbacks are read straight after the
 * action, but fades and animated turns need the message loop pumped first. The expected numbers
 * share one geometry: 30° a detent, a button centred at (112, 112) and a wheel disc of radius 23.
 */
#include "controls/CogSelect.h"
#include "tests/support/MessagePump.h"
#include "tests/support/Pictures.h"
#include "tests/support/PointerRobot.h"

#include <gtest/gtest.h>

namespace
{
    /** A window with one cog button at (100, 100) and its wheel hosted by the window. */
    struct CogRig
    {
        // The index is set before onChange is assigned, so the starting value never lands in
        // changes and a test can expect that list to begin empty.
        explicit CogRig (int numOptions, int initialIndex = 0,
                         CogSelect::DragDirection direction = CogSelect::DragDirection::upIncreases)
            : cog (button, numOptions)
        {
            window.setSize (300, 300);
            // 24 px square from (100, 100) puts the centre at (112, 112), the point that the
            // layout, click-through and picture tests write out as a literal.
            button.setBounds (100, 100, 24, 24);
            window.addAndMakeVisible (button);
            cog.setWheelFactory (HeroIcons::cog);
            cog.setDragDirection (direction);
            cog.setIndex (initialIndex);
            cog.attachWheelTo (window);
            cog.onChange = [this] (int i) { changes.push_back (i); };
            cog.onEngage = [this] { ++engagements; };
            cog.onGesture = [this] (bool on) { gestures.push_back (on); };
            robot = std::make_unique<PointerRobot> (window);
        }

        juce::Point<float> buttonCentre() const  { return robot->centreOf (const_cast<LedToolButton&> (button)); }

        juce::Component window;
        // Declared before cog, which is constructed from it, since members initialise in
        // declaration order.
        LedToolButton button { "Cog" };
        CogSelect cog;
        std::unique_ptr<PointerRobot> robot;
        std::vector<int> changes;
        std::vector<bool> gestures;
        int engagements = 0;
    };

    // Long enough for a fade or a turn to finish, so tests call it before reading a final
    // visibility, opacity or rotation.
    void settle()  { pumpMessages (400); }
}

// The start is index 2, a rotation of 60°. At 3° a pixel and 30° a detent, 10 px make one detent:
// 14 px gives 60 + 42 = 102°, or 3.4 detents, so index 3.
TEST (CogSelect, DragTravelPicksTheDetentNearestThePressRotationPlusThreeDegreesAPixel)
{
    using Direction = CogSelect::DragDirection;

    // travelUp is in pixels, positive towards the top of the screen. pins tells whether the press
    // counts as a click, which pins the wheel, or as a drag, which leaves it unpinned.
    struct Case { float travelUp; Direction direction; int expectedIndex; bool pins; };
    const Case cases[] {
        { 2.0f,   Direction::upIncreases, 2, true },    // below the 3 px threshold: a click
        { 4.0f,   Direction::upIncreases, 2, false },   // a drag, but not half a detent yet
        { 5.0f,   Direction::upIncreases, 2, false },   // exactly half a detent rounds to the even neighbour
        { 6.0f,   Direction::upIncreases, 3, false },
        { 15.0f,  Direction::upIncreases, 4, false },   // 3.5 detents: half to even
        { 14.0f,  Direction::upIncreases, 3, false },
        { -6.0f,  Direction::upIncreases, 1, false },
        { 60.0f,  Direction::upIncreases, 4, false },   // held at the last detent
        { -60.0f, Direction::upIncreases, 0, false },   // and at the first
        { 6.0f,   Direction::upDecreases, 1, false },   // reversed
        { -16.0f, Direction::upDecreases, 4, false },
    };

    for (const auto& c : cases)
    {
        CogRig rig (5, 2, c.direction);
        // Negated because screen y grows downwards.
        rig.robot->dragVertically (rig.buttonCentre(), -c.travelUp);
        const auto what = juce::String (c.travelUp) + " px";

        EXPECT_EQ (rig.cog.getIndex(), c.expectedIndex) << what;
        EXPECT_EQ (rig.cog.getWheel().getDetent(), c.expectedIndex) << what;
        // Read without settle(), so the snap to the exact detent has to be complete once the drag
        // returns. For 6 px the raw 78° must already read 90°.
        EXPECT_FLOAT_EQ (rig.cog.getWheel().getRotation(), 30.0f * (float) c.expectedIndex) << what << ": snaps on release";
        EXPECT_EQ (rig.cog.isPinned(), c.pins) << what;

        for (const auto index : rig.changes)
            EXPECT_TRUE (index >= 0 && index <= 4) << what;

        // Cases that stay on index 2 may log no change, and back() on an empty vector is
        // undefined.
        if (c.expectedIndex != 2)
        {
            EXPECT_EQ (rig.changes.back(), c.expectedIndex) << what;
        }

        EXPECT_EQ (rig.gestures, (std::vector<bool> { true, false })) << what << ": one gesture from press to release";
        EXPECT_GE (rig.engagements, 1) << what;
    }
}

// 52 px is 156°, or 5.2 detents, which ends on index 5. The log must hold every index passed on
// the way, once and in order, so reporting only the final index on release would fail.
TEST (CogSelect, ValueFollowsTheDragContinuously)
{
    CogRig rig (6, 0);
    rig.robot->dragVertically (rig.buttonCentre(), -52.0f);
    EXPECT_EQ (rig.changes, (std::vector<int> { 1, 2, 3, 4, 5 }));
}

TEST (CogSelect, ClicksPinAndUnpinTheWheel)
{
    CogRig rig (5);

    rig.robot->click (rig.buttonCentre());
    EXPECT_TRUE (rig.cog.isPinned());
    EXPECT_TRUE (rig.cog.isHeld());
    EXPECT_TRUE (rig.button.isIlluminated());
    // The fade target flips with the click itself, while visibility and full opacity are checked
    // only after settle().
    EXPECT_TRUE (rig.cog.getWheel().getFadeTarget());
    settle();
    EXPECT_TRUE (rig.cog.getWheel().isVisible());
    EXPECT_FLOAT_EQ (rig.cog.getWheel().getOpacity(), 1.0f);

    rig.robot->click (rig.buttonCentre());
    EXPECT_FALSE (rig.cog.isPinned());
    EXPECT_FALSE (rig.button.isIlluminated());
    settle();
    EXPECT_FALSE (rig.cog.getWheel().isVisible());
    EXPECT_TRUE (rig.changes.empty());
}

// One step is a delta of 0.048828125. A delta of 0.02 is about 0.41 of a step, so alternating
// signs cancel before anything is spent, while three steps up from index 2 would reach 5 and stop
// at 4.
TEST (CogSelect, ScrollingSpendsWholeStepsAndKeepsTheRemainder)
{
    struct Case { std::vector<float> deltas; int expectedIndex; };
    const Case cases[] {
        { { 0.0244140625f, 0.0244140625f }, 3 },          // two half steps make one
        { { 0.02f, -0.02f, 0.02f, -0.02f }, 2 },          // back and forth under half a step
        { { 0.048828125f * 3 }, 4 },                      // clamped at the end
        { { -0.048828125f }, 1 },
    };

    for (const auto& c : cases)
    {
        CogRig rig (5, 2);

        // All deltas go to the same rig, since the remainder has to carry over from one scroll to
        // the next.
        for (const auto delta : c.deltas)
            rig.robot->scroll (rig.buttonCentre(), delta);

        EXPECT_EQ (rig.cog.getIndex(), c.expectedIndex);
        EXPECT_TRUE (rig.cog.isHeld()) << "shown for a moment after the scroll";
        EXPECT_TRUE (rig.gestures.empty()) << "a scroll holds nothing";
    }
}

// With one option there is no other index to move to, so neither a 40 px drag nor a scroll of
// about four steps may report a change.
TEST (CogSelect, ASingleOptionNeverMovesButStillPins)
{
    CogRig rig (1);
    EXPECT_EQ (rig.cog.getNumOptions(), 1);

    rig.robot->dragVertically (rig.buttonCentre(), -40.0f);
    rig.robot->scroll (rig.buttonCentre(), 0.2f);
    EXPECT_EQ (rig.cog.getIndex(), 0);
    EXPECT_TRUE (rig.changes.empty());

    // This click must be the one that pins. Had the earlier drag pinned the wheel, the click would
    // unpin it and the visibility assertion below would fail.
    rig.robot->click (rig.buttonCentre());
    settle();
    ASSERT_TRUE (rig.cog.getWheel().isVisible());

    // A press on the wheel itself does not take hold of it either.
    const auto disc = rig.robot->at (rig.cog.getWheel(), rig.cog.getWheel().discCentreLocal().translated (0.0f, -15.0f));
    rig.robot->press (disc);
    EXPECT_FALSE (rig.cog.getWheel().isPosed());
    rig.robot->release (disc);
}

TEST (CogSelect, SetIndexFiresOnlyForAnotherIndexAndTurnsTheWheelOver140Ms)
{
    CogRig rig (5, 1);

    rig.cog.setIndex (1);
    EXPECT_TRUE (rig.changes.empty());

    // The change is reported during the call, while the rotation is still on its way from 30° to
    // 90°.
    rig.cog.setIndex (3);
    EXPECT_EQ (rig.changes, std::vector<int> { 3 });
    EXPECT_LT (rig.cog.getWheel().getRotation(), 90.0f) << "the turn is animated";

    pumpMessages (60);
    const auto midway = rig.cog.getWheel().getRotation();
    settle();
    EXPECT_FLOAT_EQ (rig.cog.getWheel().getRotation(), 90.0f);
    // 30° is the rotation at index 1, so the turn must not have swung backwards from its start.
    EXPECT_GE (midway, 30.0f);

    rig.cog.setIndex (-4);
    EXPECT_EQ (rig.cog.getIndex(), 0) << "clamped";
}

// The label shown is the entry at the current index, and the wheel grows sideways from its 46 px
// disc by the width the label needs.
TEST (CogSelect, ValueLabelsFollowTheIndex)
{
    CogRig rig (3);
    rig.cog.setValueLabels ({ "No Tilt", "3.0 dB/octave tilt", "4.5 dB/octave tilt" }, CogWheel::Side::toRight);
    EXPECT_EQ (rig.cog.getWheel().getLabel(), "No Tilt");
    EXPECT_GT (rig.cog.getWheel().labelExtraWidth(), 8);
    EXPECT_EQ (rig.cog.getWheel().getWidth(), 46 + rig.cog.getWheel().labelExtraWidth());

    rig.cog.setIndex (2);
    EXPECT_EQ (rig.cog.getWheel().getLabel(), "4.5 dB/octave tilt");
}

TEST (CogSelect, WheelSitsCentredOverTheButtonWithItsLabelOnEitherSide)
{
    CogRig rig (5);
    rig.cog.setLabel ("Colour", CogWheel::Side::toLeft);
    auto& wheel = rig.cog.getWheel();
    const auto extra = wheel.labelExtraWidth();
    ASSERT_GT (extra, 8);

    // The component widens to the left, yet the disc stays put: its local centre moves to 23 +
    // extra, and 112 - 23 - extra + 23 + extra is still 112.
    EXPECT_EQ (wheel.getBounds(), juce::Rectangle<int> (112 - 23 - extra, 112 - 23, 46 + extra, 46));
    EXPECT_EQ (wheel.discCentreLocal(), juce::Point<float> ((float) (23 + extra), 23.0f));

    rig.cog.setLabel ("Colour", CogWheel::Side::toRight);
    // With the label on the right the left edge returns to 89. The same extra is expected, so the
    // label's side doesn't affect its width.
    EXPECT_EQ (wheel.getBounds(), juce::Rectangle<int> (112 - 23, 112 - 23, 46 + extra, 46));

    rig.cog.setLabel ({}, CogWheel::Side::toRight);
    EXPECT_EQ (wheel.getBounds(), juce::Rectangle<int> (89, 89, 46, 46));
}

TEST (CogSelect, AFadedWheelLetsClicksThrough)
{
    CogRig rig (5);
    int below = 0;

    // Counts presses through a reference, so the test reads the total from its own local variable.
    struct Counter : juce::Component
    {
        explicit Counter (int& c) : count (c) {}
        void mouseDown (const juce::MouseEvent&) override { ++count; }
        int& count;
    } underneath (below);

    underneath.setBounds (0, 0, 300, 100);
    rig.window.addAndMakeVisible (underneath);
    // Sent behind its siblings, so the wheel, when shown, is above it and gets the click first.
    underneath.toBack();

    // A point inside the disc (centred on the button at 112, 112), above the button.
    const juce::Point<float> point { 112.0f, 95.0f };
    rig.robot->click (point);
    EXPECT_EQ (below, 1) << "hidden: the click reaches the component underneath";

    rig.robot->click (rig.buttonCentre());   // pin
    settle();
    rig.robot->click (point);
    EXPECT_EQ (below, 1) << "shown: the wheel takes it";
}

// The wheel must be pinned and fully shown before it is pressed. 60° of pointer travel turns it
// 72°, or 2.4 detents, which rounds to index 2 and snaps back to 60°.
TEST (CogSelect, TurningTheWheelByHandCountsDetentsAndIsOneGesture)
{
    CogRig rig (5, 0);
    rig.robot->click (rig.buttonCentre());
    settle();
    // The pinning click has logged a gesture of its own, which would otherwise precede the one
    // being tested.
    rig.gestures.clear();

    auto& wheel = rig.cog.getWheel();
    const auto centre = wheel.discCentreLocal();
    // A radius of 15 px starts the press at 0° beyond the button's edge, 12 px from the centre,
    // but still inside the disc.
    const auto onCircle = [&] (float degrees)
    {
        const auto radians = degrees * juce::MathConstants<float>::pi / 180.0f;
        return rig.robot->at (wheel, centre + juce::Point<float> (std::cos (radians), std::sin (radians)) * 15.0f);
    };

    // Counter-clockwise on screen (decreasing angle) turns the wheel forward, 1.2° per degree.
    rig.robot->press (onCircle (0.0f));
    EXPECT_TRUE (wheel.isPosed());

    // Twelve moves of 5° each, so the turn has to add up over many small drags.
    for (int a = -5; a >= -60; a -= 5)
        rig.robot->dragTo (onCircle ((float) a));

    rig.robot->release (onCircle (-60.0f));
    EXPECT_EQ (rig.cog.getIndex(), 2) << "60° of pointer travel is 72° of wheel";
    EXPECT_FLOAT_EQ (wheel.getRotation(), 60.0f);
    EXPECT_EQ (rig.gestures, (std::vector<bool> { true, false }));
}

TEST (CogSelect, AnExternalTouchShowsTheWheelForAMoment)
{
    CogRig rig (6, 2);
    rig.cog.noteExternalTouch();
    EXPECT_TRUE (rig.button.isIlluminated());

    // It fades in, is held a moment, and fades out on its own. The waits are generous: timers run
    // late on a loaded machine, and the order of what happens is the point, not its pace.
    auto& wheel = rig.cog.getWheel();
    // Waiting for the wheel to appear must come first: it starts hidden, so the second wait alone
    // would succeed at once.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return wheel.isVisible() && wheel.getOpacity() > 0.9f; }, 2000));
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! wheel.isVisible(); }, 3000)) << "faded out after the touch";
    EXPECT_FALSE (rig.cog.isHeld());
    EXPECT_FALSE (rig.button.isIlluminated());
}

TEST (CogSelect, AnInterruptedFadeContinuesFromWhereItIs)
{
    CogRig rig (5);
    auto& wheel = rig.cog.getWheel();

    wheel.setFadeTarget (true);
    pumpMessages (50);
    const auto partway = wheel.getOpacity();
    // The fade has to be caught strictly between its ends, or reversing it would prove nothing
    // about where it continues from.
    ASSERT_GT (partway, 0.0f);
    ASSERT_LT (partway, 1.0f);

    wheel.setFadeTarget (false);
    pumpMessages (20);
    EXPECT_LE (wheel.getOpacity(), partway + 0.05f) << "no jump back to fully shown";
    EXPECT_GT (wheel.getOpacity(), 0.0f) << "no jump to hidden either";

    settle();
    EXPECT_FALSE (wheel.isVisible());
    EXPECT_EQ (wheel.getOpacity(), 0.0f);
}

TEST (CogSelect, DismissReleasesEverythingAndAHiddenButtonDismissesOnLayout)
{
    CogRig rig (5);
    rig.robot->click (rig.buttonCentre());
    EXPECT_TRUE (rig.cog.isHeld());

    rig.cog.dismiss();
    EXPECT_FALSE (rig.cog.isHeld());
    EXPECT_FALSE (rig.button.isIlluminated());

    // Pins again, which also relies on dismiss() having cleared the earlier pin; otherwise this
    // click would unpin.
    rig.robot->click (rig.buttonCentre());
    rig.button.setVisible (false);
    rig.cog.layout();
    EXPECT_FALSE (rig.cog.isPinned());
}

// Shrinking from six options to three moves index 5 to 2 and reports it as a change. A request for
// zero options leaves one, at index 0.
TEST (CogSelect, NumberOfOptionsClampsTheIndex)
{
    CogRig rig (6, 5);
    rig.cog.setNumOptions (3);
    EXPECT_EQ (rig.cog.getIndex(), 2);
    EXPECT_EQ (rig.changes, std::vector<int> { 2 });
    EXPECT_EQ (rig.cog.getWheel().getNumDetents(), 3);

    rig.cog.setNumOptions (0);
    EXPECT_EQ (rig.cog.getNumOptions(), 1);
    EXPECT_EQ (rig.cog.getIndex(), 0);
}

TEST (CogWheel, PictureOfAPinnedWheelWithItsLabel)
{
    CogRig rig (5, 2);
    rig.window.setOpaque (true);
    rig.cog.setLabel ("Band Resolution", CogWheel::Side::toRight);
    const juce::Rectangle<int> area { 60, 60, 240, 100 };
    settle();
    ASSERT_FALSE (rig.cog.getWheel().isVisible());
    // Baseline taken with the wheel hidden; the same counts on it must be zero, so the pixels
    // found later come from the shown wheel and label.
    const auto before = rig.window.createComponentSnapshot (area, true, 2.0f);
    rig.robot->click (rig.buttonCentre());
    settle();

    const auto picture = rig.window.createComponentSnapshot (area, true, 2.0f);
    keepPicture (picture, "cog-wheel-pinned", true);
    EXPECT_TRUE (rig.cog.getWheel().isVisible());

    // Counted in the window's coordinates, two picture pixels to one.
    const auto count = [&] (const juce::Image& image, juce::Rectangle<int> region, auto&& test)
    {
        auto n = 0;

        // Works in doubled window coordinates and subtracts the picture's origin: window point
        // (112, 112) reads pixel (224 - 120, 224 - 120) = (104, 104). The test receives x / 2 and
        // y / 2, so it can measure in window units.
        for (int y = region.getY() * 2; y < region.getBottom() * 2; ++y)
            for (int x = region.getX() * 2; x < region.getRight() * 2; ++x)
                n += test (image.getPixelAt (x - area.getX() * 2, y - area.getY() * 2), x / 2, y / 2) ? 1 : 0;

        return n;
    };

    // The label in the lit colour, right of the wheel; nothing there before.
    const juce::Rectangle<int> labelArea { 112 + CogWheel::radius + CogWheel::labelGap, 100, 140, 24 };
    const auto lit = [] (juce::Colour c, int, int)
    {
        return c.getAlpha() > 128 && c.getRed() < 0x80 && c.getGreen() > 0xa0 && c.getBlue() > 0xc0;
    };
    EXPECT_GT (count (picture, labelArea, lit), 150) << "the label is drawn";
    EXPECT_EQ (count (before, labelArea, lit), 0);

    // The wheel's rim around the button, beyond the button itself.
    const auto rim = [] (juce::Colour c, int x, int y)
    {
        // Half a pixel is added to measure from the pixel's middle. The lower bound of 15 clears
        // the button's sides, which are 12 px from the centre.
        const auto r = juce::Point<float> ((float) x + 0.5f, (float) y + 0.5f).getDistanceFrom ({ 112.0f, 112.0f });
        return r > 15.0f && r < (float) CogWheel::radius && c.getBrightness() > 0.1f;   // on the black window
    };
    const juce::Rectangle<int> wheelArea { 112 - CogWheel::radius, 112 - CogWheel::radius, 2 * CogWheel::radius, 2 * CogWheel::radius };
    EXPECT_GT (count (picture, wheelArea, rim), 300) << "the wheel is drawn";
    EXPECT_EQ (count (before, wheelArea, rim), 0);
}
