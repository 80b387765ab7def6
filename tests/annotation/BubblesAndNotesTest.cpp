/*
 * Exercises the measurement bubbles and the note popover with simulated mouse and key input, then
 * compares the resulting model, bounds and callbacks. Each test builds its own model, mostly
 * through a rig that ties it to the component and a pointer robot, so no state passes between
 * tests. In the bubble tests, records are added first and annotationsUpdated() is called before
 * any bubble is inspected or clicked. In the popover tests, text changes, focus loss and removal
 * of the text field take effect through the message loop, so where pumpMessages() stands decides
 * what an expectation sees.
 */
#include "annotation/MeasurementBubbleLayer.h"
#include "annotation/NotePopover.h"
#include "tests/support/MessagePump.h"
#include "tests/support/PointerRobot.h"

#include <gtest/gtest.h>

namespace
{
    /** A bubble layer 884 px wide (an 800 px ruler track) and 42 px high, over 20 Hz to 20 kHz. */
    struct BubbleRig
    {
        // The callback stores the id, not a record pointer, so a test can still compare it after
        // the record has gone. The bounds are set before the robot is made, and all pointer
        // positions are in these layer coordinates.
        BubbleRig()
        {
            layer.setBounds (0, 0, 884, 42);
            layer.onSelectMeasurement = [this] (const juce::Uuid& id) { selected = id; };
            robot = std::make_unique<PointerRobot> (layer);
        }

        // The test's own frequency-to-pixel mapping: logarithmic over three decades, with 42 px to
        // the left of the track. 20 Hz gives 42, 20 kHz gives 842, and 1000 Hz gives 42 + 800 *
        // 0.5663, about 495.06.
        float xOf (float f) const  { return 42.0f + 800.0f * std::log (f / 20.0f) / std::log (1000.0f); }

        // The layer takes the model, range and display mode in its initialiser, so they are
        // declared before it: members are built in this order and destroyed in reverse. The robot
        // comes after the layer for the same reason.
        AnnotationModel model;
        ViewportRange range;
        SpectrumDisplayMode displayMode;
        MeasurementBubbleLayer layer { model, range, displayMode };
        std::unique_ptr<PointerRobot> robot;
        juce::Uuid selected;
    };

    // Centre of band k out of n equal logarithmic bands from 20 Hz to 20 kHz. Band 17 of 31 sits
    // at 17.5 / 31 of the track, about 988 Hz; valid k run from 0 to n - 1.
    float bandCentre (int k, int n)
    {
        return 20.0f * std::pow (1000.0f, ((float) k + 0.5f) / (float) n);
    }
}

TEST (MeasurementBubbleLayer, ReadoutsAndBubblePlacement)
{
    // The values sit around the switch at 1000 Hz: below it one decimal and no unit, above it
    // thousands with two decimals and a k. 999.94 rounds to 999.9 and so must stay in the plain
    // form.
    const std::pair<float, const char*> readouts[] { { 440.0f, "440.0" }, { 1250.0f, "1.25k" }, { 999.94f, "999.9" }, { 20000.0f, "20.00k" } };

    for (const auto& [f, text] : readouts)
        EXPECT_EQ (MeasurementBubbleLayer::readoutFor (f), text);

    BubbleRig rig;
    rig.model.addMeasurement (1000.0f, {});
    rig.model.addMeasurement (3000.0f, {})->visible = false;
    rig.model.annotationsUpdated();

    // An assertion, not an expectation, because the next line indexes the first bubble.
    ASSERT_EQ (rig.layer.getBubbles().size(), 1u) << "a hidden meter has no bubble";
    const auto bounds = rig.layer.getBubbles()[0].bounds;
    EXPECT_NEAR (bounds.getCentreX(), rig.xOf (1000.0f), 0.01f);
    EXPECT_EQ (bounds.getWidth(), 77.0f);
    EXPECT_EQ (bounds.getHeight(), 33.0f);
    // Centred vertically: half the layer's 42 px minus half the bubble's 33 px puts the top at 4.5
    // and the bottom at 37.5. That is why y = 20 hits a bubble in all these tests.
    EXPECT_EQ (bounds.getY(), 21.0f - 16.5f);

    EXPECT_TRUE (rig.layer.hitTest ((int) bounds.getCentreX(), 20));
    EXPECT_FALSE (rig.layer.hitTest (10, 20)) << "outside the bubbles the ruler takes the clicks";

    // No annotationsUpdated() follows, so the hit test has to read the flag itself instead of
    // relying on a refresh.
    rig.model.layersVisible = false;
    EXPECT_FALSE (rig.layer.hitTest ((int) bounds.getCentreX(), 20)) << "hidden layers: everything goes through";
}

TEST (MeasurementBubbleLayer, DraggingMovesInWholeBandsWithOneUndoStep)
{
    BubbleRig rig;
    // With 31 bands on an 800 px track a band is about 25.8 px wide. Starting from a centre, the
    // pointer crosses into the next band after about 12.9 px, so the 3 px drag below stays inside.
    rig.displayMode.setBandCount (31);
    auto* meter = rig.model.addMeasurement (bandCentre (17, 31), {});
    rig.model.annotationsUpdated();
    const auto start = rig.xOf (meter->freq);
    const auto id = meter->id;

    // Within the band: nothing moves, but the drag still leaves one undo step.
    rig.robot->press ({ start, 20.0f });
    EXPECT_EQ (rig.selected, id);
    rig.robot->dragTo ({ start + 3.0f, 20.0f });
    rig.robot->release ({ start + 3.0f, 20.0f });
    EXPECT_NEAR (rig.model.measurements[0]->freq, bandCentre (17, 31), 0.01f);
    EXPECT_EQ (rig.model.undoStates.size(), 1);

    // Three bands up, in band steps.
    std::vector<float> seen;
    rig.robot->press ({ start, 20.0f });

    // Moves one pixel at a time so that any value between two bands would be caught. The band
    // edges lie about 12.9, 38.7 and 64.5 px from the start, so 80 px ends in band 20, three above
    // band 17.
    for (int dx = 1; dx <= 80; ++dx)
    {
        rig.robot->dragTo ({ start + (float) dx, 20.0f });
        seen.push_back (rig.model.measurements[0]->freq);
    }

    rig.robot->release ({ start + 80.0f, 20.0f });

    for (const auto f : seen)
    {
        // Inverts bandCentre(): a centre comes out near k + 0.5, so the floor finds k safely
        // despite rounding. A frequency off the centres would still get some k, but then miss the
        // tolerance on the next line.
        const auto k = (int) std::floor (std::log (f / 20.0f) / std::log (1000.0f) * 31.0f);
        EXPECT_NEAR (f, bandCentre (k, 31), 0.01f) << "every step lands on a band centre";
    }

    EXPECT_EQ (rig.model.undoStates.size(), 2) << "one undo step per drag";

    // Past the right end of the ruler: pinned at the top band (bars shown) ...
    const auto now = rig.xOf (rig.model.measurements[0]->freq);
    rig.robot->press ({ now, 20.0f });
    rig.robot->dragTo ({ 2000.0f, 20.0f });
    rig.robot->release ({ 2000.0f, 20.0f });
    // Band 30 is the last of 31, with its centre near 17.9 kHz. While bars are shown the limit is
    // that centre, not the 20 kHz end of the range.
    EXPECT_NEAR (rig.model.measurements[0]->freq, bandCentre (30, 31), 0.1f);

    // ... and, with the bars hidden, exactly at the range's ends.
    rig.displayMode.bandsVisible = false;
    // The flag is a plain field set directly, so the change is announced by hand.
    rig.displayMode.notify();
    const auto right = rig.xOf (rig.model.measurements[0]->freq);
    rig.robot->press ({ right, 20.0f });
    rig.robot->dragTo ({ -500.0f, 20.0f });
    rig.robot->release ({ -500.0f, 20.0f });
    // Exact equality is meant: the clamp has to yield the range's end itself, not a value computed
    // back from a pixel.
    EXPECT_EQ (rig.model.measurements[0]->freq, 20.0f);

    // Only the last drag is taken back. The earlier drag to the top band has its own undo step and
    // stays in force.
    rig.model.undo();
    EXPECT_NEAR (rig.model.measurements[0]->freq, bandCentre (30, 31), 0.1f) << "undo restores the drag's start";
}

TEST (MeasurementBubbleLayer, RightClickDeletesInOneUndoStepAndTheEarlierBubbleTakesTheClick)
{
    BubbleRig rig;
    auto* first = rig.model.addMeasurement (1000.0f, "first");
    rig.model.addMeasurement (1040.0f, "second");
    rig.model.annotationsUpdated();
    const auto firstId = first->id;

    // Overlapping bubbles: the earlier meter takes the click.
    const auto between = (rig.xOf (1000.0f) + rig.xOf (1040.0f)) / 2.0f;
    rig.robot->click ({ between, 20.0f });
    EXPECT_EQ (rig.selected, firstId);

    auto* peer = rig.robot->getPeer();
    const auto t = juce::Time::currentTimeMillis() + 100000;
    // The right button is sent straight to the peer as a press and a release. The empty modifiers
    // in the second event mean that no button is down any more.
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { between, 20.0f },
                            juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 1.0f, 0.0f, t);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, { between, 20.0f }, {}, 1.0f, 0.0f, t + 20);

    // Still the same spot, so the right click must pick the same bubble as the left click did: the
    // first meter goes and the second remains.
    ASSERT_EQ (rig.model.measurements.size(), 1);
    EXPECT_EQ (rig.model.measurements[0]->note, "second");
    EXPECT_EQ (rig.model.undoStates.size(), 1);
    rig.model.undo();
    EXPECT_EQ (rig.model.measurements.size(), 2);
}

TEST (MeasurementBubbleLayer, DoubleClickOpensTheNoteAtTheClick)
{
    BubbleRig rig;
    rig.layer.setTopLeftPosition (0, 0);
    rig.model.addMeasurement (1000.0f, {});
    rig.model.annotationsUpdated();

    FrequencyMeasurement* opened = nullptr;
    juce::Point<int> anchor;
    rig.layer.onEditMeasurementNote = [&] (FrequencyMeasurement* m, juce::Point<int> a) { opened = m; anchor = a; };

    // The extra 0.6 px tells truncation from rounding: x is about 495.66, so the anchor must be
    // 495, where rounding would give 496.
    const juce::Point<float> at { rig.xOf (1000.0f) + 0.6f, 20.0f };
    // Two quick press and release pairs at one point make the double click; a shift between them
    // could make it count as two single clicks.
    rig.robot->press (at);
    rig.robot->release (at);
    rig.robot->press (at);
    rig.robot->release (at);

    EXPECT_EQ (opened, rig.model.measurements[0]);
    EXPECT_EQ (anchor, juce::Point<int> ((int) at.x, 20));
}

//==============================================================================
namespace
{
    struct PopoverRig
    {
        PopoverRig()
        {
            // The popover is added hidden and becomes visible only when a test shows a note. The
            // focus target fills the top left 100 by 100 px, clear of a popover anchored at (400,
            // 300), which covers x 290 to 510 and y 128 to 288.
            window.setSize (800, 500);
            window.addChildComponent (popover);
            window.addAndMakeVisible (elsewhere);
            elsewhere.setBounds (0, 0, 100, 100);
            elsewhere.setWantsKeyboardFocus (true);
            // Two separate counters, so a test can tell a close by the user from Escape, and both
            // from being hidden by code or by the document, which raises neither.
            popover.onDismissed = [this] { ++dismissals; };
            popover.onEscaped = [this] { ++escapes; };
            robot = std::make_unique<PointerRobot> (window);
        }

        // Takes the keyboard focus as soon as it is pressed, so clicking it makes the note's text
        // field lose the focus during the click itself.
        struct Focusable : juce::Component
        {
            void mouseDown (const juce::MouseEvent&) override  { grabKeyboardFocus(); }
        };

        // The popover refers to the model and is a child of the window, so both are declared
        // before it and outlive it.
        AnnotationModel model;
        juce::Component window;
        NotePopover popover { model };
        Focusable elsewhere;
        std::unique_ptr<PointerRobot> robot;
        int dismissals = 0, escapes = 0;
    };
}

TEST (NotePopover, StaysInsideItsAreaAboveOrBelowTheAnchor)
{
    // Expected bounds follow from a 220 by 160 popover with a 12 px gap to the anchor. For (400,
    // 300), x is 400 - 110 = 290 and y is 300 - 12 - 160 = 128. For (400, 100) the top would be
    // -72, above the area's 50, so it goes below at 100 + 12 = 112.
    struct Case { juce::Point<int> anchor; juce::Rectangle<int> expected; };
    const juce::Rectangle<int> area { 100, 50, 600, 400 };
    const Case cases[] {
        { { 400, 300 }, { 290, 128, 220, 160 } },   // above, centred
        { { 400, 100 }, { 290, 112, 220, 160 } },   // no room above: below
        { { 400, 440 }, { 290, 268, 220, 160 } },
        { { 120, 300 }, { 102, 128, 220, 160 } },   // 2 px inside the left edge
        { { 690, 300 }, { 478, 128, 220, 160 } },   // 2 px inside the right edge
        { { 400, 340 }, { 290, 168, 220, 160 } },
        { { 400, 60 },  { 290, 72, 220, 160 } },
    };

    AnnotationModel model;
    NotePopover popover (model);

    for (const auto& c : cases)
    {
        popover.positionPopover (c.anchor, area);
        EXPECT_EQ (popover.getBounds(), c.expected) << c.anchor.toString();
    }

    // Pushed up near the bottom: an area too short for below and above.
    popover.positionPopover ({ 400, 100 }, { 100, 50, 600, 200 });
    EXPECT_EQ (popover.getBounds().getBottom(), 248);
}

TEST (NotePopover, TypingWritesTheNoteAndEscapeKeepsIt)
{
    PopoverRig rig;
    auto* stroke = rig.model.addStroke ({ { 100.0f, -20.0f }, { 200.0f, -20.0f } });
    // Set before showing, since the field takes its text from the record when the note opens.
    stroke->note = "old";

    rig.popover.showForStroke (stroke, { 400, 300 }, rig.window.getLocalBounds());
    EXPECT_TRUE (rig.popover.isShowingForStroke (stroke->id));
    EXPECT_EQ (rig.popover.getTextEditor().getText(), "old");

    auto& editor = rig.popover.getTextEditor();
    editor.moveCaretToEnd();
    editor.insertTextAtCaret (" kick");
    pumpMessages (20);   // the text field reports its changes through the message loop
    EXPECT_EQ (stroke->note, "old kick");

    EXPECT_TRUE (editor.keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    pumpMessages (20);
    EXPECT_TRUE (rig.popover.isVisible()) << "Return inserts a line";
    EXPECT_EQ (stroke->note, "old kick\n");

    // The note is written as it is typed, so by now there is nothing left to commit, and Escape
    // merely closes.
    editor.keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpMessages (20);
    EXPECT_FALSE (rig.popover.isVisible());
    EXPECT_EQ (stroke->note, "old kick\n") << "no cancel";
    EXPECT_EQ (rig.escapes, 1) << "Escape is told apart from a close, which clears the selection";
    EXPECT_EQ (rig.dismissals, 0);
    EXPECT_FALSE (rig.popover.isShowingForStroke (stroke->id)) << "hidden: showing for nothing";
}

TEST (NotePopover, LosingTheFocusClosesItAfterTheClickButNotForItsOwnParts)
{
    PopoverRig rig;
    auto* meter = rig.model.addMeasurement (440.0f, {});
    rig.popover.showForMeasurement (meter, { 400, 300 }, rig.window.getLocalBounds());
    pumpMessages (30);
    // A precondition for the rest: without the focus in the field, the click elsewhere would have
    // nothing to take away.
    ASSERT_TRUE (rig.popover.getTextEditor().hasKeyboardFocus (false));

    // A click inside the text field keeps it open.
    rig.robot->click (rig.robot->centreOf (rig.popover.getTextEditor()));
    pumpMessages (30);
    EXPECT_TRUE (rig.popover.isVisible());

    // A click elsewhere that takes the focus closes it, once that click is handled.
    rig.robot->click ({ 50.0f, 50.0f });
    EXPECT_TRUE (rig.popover.isVisible()) << "not while the click is still being handled";
    pumpMessages (30);
    EXPECT_FALSE (rig.popover.isVisible());
    EXPECT_EQ (rig.dismissals, 1);

    // The close button closes it by its own action.
    rig.popover.showForMeasurement (meter, { 400, 300 }, rig.window.getLocalBounds());
    pumpMessages (30);
    rig.robot->click (rig.robot->centreOf (rig.popover.getCloseButton()));
    pumpMessages (30);
    EXPECT_FALSE (rig.popover.isVisible());
    // Exactly one more: clicking the button must not count twice, once for its own action and once
    // for any loss of focus that goes with it.
    EXPECT_EQ (rig.dismissals, 2);
}

TEST (NotePopover, ARecordThatLeavesTheDocumentIsNeverWrittenTo)
{
    // Each way of removing the record gets the id as an argument, though only the delete needs it.
    // The last one loads an empty document over the current one.
    struct Case { const char* what; std::function<void (AnnotationModel&, const juce::Uuid&)> removeIt; };
    const Case cases[] {
        { "undo",       [] (AnnotationModel& m, const juce::Uuid&) { m.undo(); } },
        { "clear all",  [] (AnnotationModel& m, const juce::Uuid&) { m.pushUndoState(); m.clearAll(); } },
        { "delete",     [] (AnnotationModel& m, const juce::Uuid& id) { m.pushUndoState(); m.removeStroke (id); } },
        { "a restored session", [] (AnnotationModel& m, const juce::Uuid&)
          {
              AnnotationModel other;
              m.fromXml (*other.toXml());
          } },
    };

    for (const auto& c : cases)
    {
        PopoverRig rig;
        // Pushed before the stroke is added, so that undo goes back to a document without it.
        rig.model.pushUndoState();
        auto* stroke = rig.model.addStroke ({ { 100.0f, -20.0f }, { 200.0f, -20.0f } });
        // A copy, because the record may be destroyed during the removal, and a reference into it
        // would dangle while the id is still in use.
        const auto id = stroke->id;
        rig.popover.showForStroke (stroke, { 400, 300 }, rig.window.getLocalBounds());

        c.removeIt (rig.model, id);
        EXPECT_FALSE (rig.popover.isVisible()) << c.what;
        EXPECT_EQ (rig.dismissals, 0) << c.what << ": hidden by the document, not closed by the user";

        // Typing now reaches nothing (AddressSanitizer would see a write into a freed record):
        // neither the document nor any step of its history holds the late text.
        rig.popover.getTextEditor().insertTextAtCaret ("late");
        pumpMessages (20);

        EXPECT_FALSE (rig.model.toXml()->toString().contains ("late")) << c.what;

        for (const auto* step : rig.model.undoStates)
            EXPECT_FALSE (step->toString().contains ("late")) << c.what;

        // Runs where the removal left something to redo. Redo may bring the stroke back, and it
        // must come back without the late text.
        if (rig.model.canRedo())
        {
            rig.model.redo();
            EXPECT_FALSE (rig.model.toXml()->toString().contains ("late")) << c.what << ", then redo";
        }
    }
}

TEST (NotePopover, ARecordPutBackWithAnotherNoteIsShownAsItIsNow)
{
    // Undo (or a restored session) replaces the open record with one of the same id: the field
    // shows the note as it is now, and the next keystroke edits that, not the text it had.
    struct Case { const char* what; std::function<void (AnnotationModel&, const juce::XmlElement& before)> putBack; };
    const Case cases[] {
        { "undo",               [] (AnnotationModel& m, const juce::XmlElement&) { m.undo(); } },
        { "a restored session", [] (AnnotationModel& m, const juce::XmlElement& before) { m.fromXml (before); } },
    };

    for (const auto& c : cases)
    {
        PopoverRig rig;
        auto* stroke = rig.model.addStroke ({ { 100.0f, -20.0f }, { 200.0f, -20.0f } });
        stroke->note = "Vox";
        const auto id = stroke->id;
        // Both ways back, this XML and the undo step on the next line, are taken before any
        // typing, so each holds the note "Vox".
        const auto before = rig.model.toXml();
        rig.model.pushUndoState();
        rig.popover.showForStroke (stroke, { 400, 300 }, rig.window.getLocalBounds());

        // The reference is used again after the record is replaced, so the test also relies on the
        // same field staying in place throughout.
        auto& field = rig.popover.getTextEditor();
        field.moveCaretToEnd();
        field.insertTextAtCaret (" too loud");
        pumpMessages (20);
        // Read through the model, not the stroke pointer, since putting the record back may
        // replace the object it points to.
        ASSERT_EQ (rig.model.strokes[0]->note, "Vox too loud") << c.what;

        c.putBack (rig.model, *before);
        ASSERT_EQ (rig.model.strokes[0]->note, "Vox") << c.what;
        EXPECT_EQ (field.getText(), "Vox") << c.what;
        EXPECT_TRUE (rig.popover.isShowingForStroke (id)) << c.what << ": the record is still there";

        field.moveCaretToEnd();
        field.insertTextAtCaret ("!");
        pumpMessages (20);
        // A field that had kept its old text would write "Vox too loud!" here and quietly bring
        // back what was undone.
        EXPECT_EQ (rig.model.strokes[0]->note, "Vox!") << c.what;
    }
}

TEST (NotePopover, PictureOfAnOpenNote)
{
    PopoverRig rig;
    rig.window.setOpaque (true);
    auto* meter = rig.model.addMeasurement (440.0f, "Kick fundamental\nsits under the bass");
    rig.popover.showForMeasurement (meter, { 400, 300 }, rig.window.getLocalBounds());
    pumpMessages (30);
    // Positions are relative to the 220 by 160 popover, with 8 px margins: the button ends at 190
    // + 22 = 212, the field starts 4 px below it at y = 34 and ends at 34 + 118 = 152.
    EXPECT_EQ (rig.popover.getCloseButton().getBounds(), juce::Rectangle<int> (190, 8, 22, 22));
    EXPECT_EQ (rig.popover.getTextEditor().getBounds(), juce::Rectangle<int> (8, 34, 204, 118));
}

// The text field lives only while a note is open (a JUCE text field has JUCE poll the pointer
// over the whole desktop). Closing from inside the field's own key press must not pull it away
// under that call, and opening again before it has gone must keep it.
TEST (NotePopover, HoldsItsTextFieldOnlyWhileANoteIsOpen)
{
    PopoverRig rig;
    // Counts the text fields among the popover's direct children, so it shows both a missing field
    // and a second one left over from an earlier opening.
    const auto fields = [&rig]
    {
        return (int) std::count_if (rig.popover.getChildren().begin(), rig.popover.getChildren().end(),
                                    [] (auto* c) { return dynamic_cast<juce::TextEditor*> (c) != nullptr; });
    };

    auto* first = rig.model.addStroke ({ { 100.0f, -20.0f }, { 200.0f, -20.0f } });
    auto* second = rig.model.addMeasurement (440.0f, {});
    second->note = "second";
    EXPECT_EQ (fields(), 0);

    rig.popover.showForStroke (first, { 400, 300 }, rig.window.getLocalBounds());
    ASSERT_EQ (fields(), 1);
    rig.popover.getTextEditor().insertTextAtCaret ("one");
    pumpMessages (20);
    EXPECT_EQ (first->note, "one");

    EXPECT_TRUE (rig.popover.getTextEditor().keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (fields(), 1) << "still there while its key press returns";
    pumpMessages (20);
    EXPECT_FALSE (rig.popover.isVisible());
    EXPECT_EQ (fields(), 0);

    // Closed and opened again in one go: the field stays, with the new record's note.
    rig.popover.showForStroke (first, { 400, 300 }, rig.window.getLocalBounds());
    // Nothing is pumped between hiding and showing again, so the pending removal of the field is
    // still outstanding when the second note opens. The pump afterwards would carry it out if it
    // had not been called off.
    rig.popover.hide();
    rig.popover.showForMeasurement (second, { 400, 300 }, rig.window.getLocalBounds());
    pumpMessages (20);
    ASSERT_EQ (fields(), 1);
    EXPECT_TRUE (rig.popover.isShowingForMeasurement (second->id));
    EXPECT_EQ (rig.popover.getTextEditor().getText(), "second");
    EXPECT_EQ (rig.popover.getTextEditor().getBounds(), juce::Rectangle<int> (8, 34, 204, 118));
    rig.popover.getTextEditor().insertTextAtCaret ("!");
    pumpMessages (20);
    // The text lands in front because opening a note leaves the caret at the start; other tests
    // move it to the end first.
    EXPECT_EQ (second->note, "!second");

    rig.robot->click (rig.robot->centreOf (rig.popover.getCloseButton()));
    pumpMessages (20);
    EXPECT_EQ (fields(), 0);
    // Just the button's click counts. The hide() call above raised no dismissal, and Escape went
    // to the other counter.
    EXPECT_EQ (rig.dismissals, 1);
    EXPECT_EQ (rig.escapes, 1);
}

TEST (NotePopover, AFocusCheckThatArrivesAfterThePopoverIsGoneDoesNothing)
{
    AnnotationModel model;
    juce::Component window;
    window.setSize (400, 300);
    PointerRobot robot (window);
    auto* meter = model.addMeasurement (440.0f, {});

    {
        // The inner scope destroys the popover while the window and model live on. No messages may
        // be pumped after the focus is given away, or the check would run with the popover still
        // alive.
        NotePopover popover (model);
        window.addChildComponent (popover);
        popover.showForMeasurement (meter, { 200, 200 }, window.getLocalBounds());
        pumpMessages (20);
        popover.getTextEditor().giveAwayKeyboardFocus();   // posts the deferred check
    }

    pumpMessages (50);   // the check runs with the popover destroyed
    EXPECT_EQ (meter->note, juce::String()) << "and writes nothing (AddressSanitizer watches the rest)";
}
