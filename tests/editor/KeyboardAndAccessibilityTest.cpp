#include "tests/support/EditorRig.h"
#include "tests/support/Pictures.h"
#include "controls/ToolbarTokens.h"

#include <gtest/gtest.h>

namespace
{
    const juce::KeyPress tab (juce::KeyPress::tabKey);
    const juce::KeyPress shiftTab (juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);
    const juce::KeyPress up (juce::KeyPress::upKey), down (juce::KeyPress::downKey);
    const juce::KeyPress left (juce::KeyPress::leftKey), right (juce::KeyPress::rightKey);
    const juce::KeyPress home (juce::KeyPress::homeKey), end (juce::KeyPress::endKey);
    const juce::KeyPress space (juce::KeyPress::spaceKey), enter (juce::KeyPress::returnKey);
    const juce::KeyPress escape (juce::KeyPress::escapeKey), backspace (juce::KeyPress::backspaceKey);
    // The third argument is the character the key types. Letters carry it so that a text field can
    // insert them; the arrows and Tab type nothing.
    const juce::KeyPress keyN ('n', juce::ModifierKeys(), 'n');

    /** Every gesture and value change the processor reports to its host. */
    struct HostLog  : juce::AudioProcessorListener
    {
        // Registers for as long as the object lives. The processor must outlive it, so the tests
        // declare it after the rig and it is destroyed first.
        explicit HostLog (juce::AudioProcessor& p) : processor (p)   { processor.addListener (this); }
        ~HostLog() override                                            { processor.removeListener (this); }

        void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override   { ++values; }
        // Pure virtual in the base class, so it needs a body although nothing here counts it.
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override   {}
        void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int) override { ++begins; }
        void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int) override   { ++ends; }

        juce::AudioProcessor& processor;
        int values = 0, begins = 0, ends = 0;
    };

    /** Presses a key as the window would receive it; true when the window used it. */
    bool press (EditorRig& rig, const juce::KeyPress& key)
    {
        // The peer offers the key to the focused component and then to its parents until one takes
        // it, so false means that none of them did. Messages are pumped afterwards to let updates
        // posted by the key run before the caller checks anything.
        const auto used = rig.robot->getPeer()->handleKeyPress (key);
        pumpMessages (5);
        return used;
    }

    // Focus belongs to the whole process and not to a rig, so no argument is needed. Null means
    // that no component has it.
    juce::Component* focused()   { return juce::Component::getCurrentlyFocusedComponent(); }

    /** Tab until the focus is on `target`; false if a whole round never reaches it. */
    bool tabTo (EditorRig& rig, juce::Component& target)
    {
        // Sends no key at all if the target already has the focus. The limit of 60 presses keeps
        // an unreachable target from looping for ever; it has to stay above the number of Tab
        // stops in the window.
        for (int i = 0; i < 60 && focused() != &target; ++i)
            press (rig, tab);

        return focused() == &target;
    }

    // Types into whatever has the focus, so the text field must hold it first. A capital is sent
    // as its own character without a Shift modifier.
    void typeText (EditorRig& rig, const juce::String& text)
    {
        for (auto c : text)
            press (rig, juce::KeyPress (c, juce::ModifierKeys(), c));
    }

    // Gives one line such as: options "Title" = 3 s - EBU DR gating (default). The part from the
    // equals sign on is left out for a handler without a value interface.
    juce::String describe (const juce::AccessibilityHandler& h)
    {
        static const std::map<juce::AccessibilityRole, const char*> names {
            { juce::AccessibilityRole::button, "button" }, { juce::AccessibilityRole::toggleButton, "toggle" },
            { juce::AccessibilityRole::radioButton, "radio" }, { juce::AccessibilityRole::comboBox, "options" },
            { juce::AccessibilityRole::group, "group" }, { juce::AccessibilityRole::list, "list" },
            { juce::AccessibilityRole::listItem, "item" }, { juce::AccessibilityRole::staticText, "text" },
            { juce::AccessibilityRole::editableText, "editable text" }, { juce::AccessibilityRole::window, "window" },
        };
        // Looks the role up before calling at(), which throws for a missing key; a role outside
        // the table prints as "element".
        const auto role = names.count (h.getRole()) > 0 ? juce::String (names.at (h.getRole())) : juce::String ("element");
        auto line = role + " \"" + h.getTitle() + "\"";

        if (const auto* value = h.getValueInterface())
            line << " = " << value->getCurrentValueAsString();

        return line;
    }

    // Adds a parent before its children, two spaces deeper per level, so depth 2 is indented by
    // four spaces. It appends to the lines it is given and does not clear them.
    void walk (const juce::AccessibilityHandler& h, int depth, juce::StringArray& lines)
    {
        lines.add (juce::String::repeatedString ("  ", depth) + describe (h));

        for (const auto* child : h.getChildren())
            walk (*child, depth + 1, lines);
    }
}

TEST (Keyboard, TabWalksTheWindowInItsOrderAndBack)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    const auto order = editor.keyboardFocusOrder();
    const auto leftCount = editor.getToolbars().keyboardOrder (true).size();

    ASSERT_GT (leftCount, 5u);
    EXPECT_EQ (order[0], editor.getToolbars().findButton ("Hold"));
    EXPECT_EQ (order[4], editor.getToolbars().findButton ("Bands")) << "the hosted keyboard test tabs five times to it";
    EXPECT_EQ (order[leftCount], &editor.getAnnotationLayer()) << "the display after the left toolbar";
    EXPECT_EQ (order[leftCount + 1]->getTitle(), "Select") << "then the right toolbar from its top";
    EXPECT_EQ (order.back(), editor.getToolbars().findButton ("Help"));

    for (size_t i = 1; i < leftCount; ++i)
        EXPECT_LE (order[i - 1]->getScreenY(), order[i]->getScreenY()) << "top to bottom";

    // A host giving the window the focus lights no control.
    editor.grabKeyboardFocus();
    EXPECT_TRUE (focused() == nullptr || focused() == &editor);

    // Tab from nothing focused, then round the window; Shift+Tab walks back.
    EXPECT_TRUE (press (rig, tab));
    EXPECT_EQ (focused(), order[0]);

    for (size_t i = 1; i < order.size(); ++i)
    {
        press (rig, tab);
        ASSERT_EQ (focused(), order[i]) << i;
    }

    press (rig, tab);
    EXPECT_EQ (focused(), order[0]) << "round again";
    press (rig, shiftTab);
    EXPECT_EQ (focused(), order.back());

    // An open sidebar's list comes after the toolbars; the note popover after it.
    rig.clickButton ("Snapshots");
    pumpMessages (450);
    const auto withPanel = editor.keyboardFocusOrder();
    EXPECT_EQ (withPanel.back(), editor.getSnapshotsPanel().getList());
}

TEST (Keyboard, ButtonsPressAndCogsTurnOneStepAndOneGestureAKey)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    auto& toolbars = editor.getToolbars();
    HostLog host (rig.processor);

    // Space and Return press a focused button.
    toolbars.findButton ("FFT")->grabKeyboardFocus();
    const auto fftBefore = rig.processor.displayMode.fftVisible;
    EXPECT_TRUE (press (rig, space));
    EXPECT_NE (rig.processor.displayMode.fftVisible, fftBefore);
    EXPECT_TRUE (press (rig, enter));
    EXPECT_EQ (rig.processor.displayMode.fftVisible, fftBefore);

    // A cog: Up turns as a drag upwards does, Down the other way, Home and End to the ends;
    // each key that changes the option one gesture around one value, the wheel shown while it
    // turns. A key at an end changes nothing and sends the host nothing, the wheel showing.
    auto* bands = toolbars.findButton ("Bands");
    auto* cog = toolbars.findCog ("Bands");
    bands->grabKeyboardFocus();
    const auto start = rig.processor.getBandResolutionIndex();

    struct Step { const juce::KeyPress* key; int expected; };
    const Step steps[] { { &down, start + 1 }, { &up, start }, { &end, 4 }, { &end, 4 }, { &down, 4 },
                         { &home, 0 }, { &home, 0 }, { &up, 0 } };

    for (const auto& step : steps)
    {
        const auto begins = host.begins, values = host.values;
        const auto moved = rig.processor.getBandResolutionIndex() != step.expected;
        EXPECT_TRUE (press (rig, *step.key));
        EXPECT_EQ (rig.processor.getBandResolutionIndex(), step.expected);
        EXPECT_EQ (host.begins - begins, moved ? 1 : 0);
        EXPECT_EQ (host.values - values, moved ? 1 : 0);
        EXPECT_EQ (host.begins, host.ends) << "each key closes its gesture";
        EXPECT_TRUE (cog->isHeld()) << "the wheel shows";
    }

    // A plain button does not take the arrows: they go on to the host.
    toolbars.findButton ("Snap")->grabKeyboardFocus();
    EXPECT_FALSE (press (rig, up));
}

TEST (Keyboard, TheDisplayMovesItsCrosshairAndActsLikeAClick)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    auto& layer = editor.getAnnotationLayer();
    auto& model = rig.processor.annotations;
    rig.play (10);

    ASSERT_TRUE (tabTo (rig, layer));
    EXPECT_TRUE (layer.isCrosshairShown()) << "the keyboard's crosshair shows in the middle";
    const auto middle = layer.getCrosshairPosition();
    EXPECT_NEAR (middle.x, (float) layer.getWidth() / 2.0f, 1.0f);

    // Right: to the next band's centre; Shift+Right: one pixel; Up: a dB up.
    press (rig, right);
    const auto oneBand = layer.getCrosshairPosition();
    EXPECT_GT (oneBand.x, middle.x);
    // A 31st of the width is taken as one band. The factor 1.6 leaves room because the crosshair
    // starts in the middle of the display, which need not be a band's centre. On a display 620
    // pixels wide the step must stay below 32 pixels.
    EXPECT_LT (oneBand.x - middle.x, (float) layer.getWidth() / 31.0f * 1.6f);
    press (rig, juce::KeyPress (juce::KeyPress::rightKey, juce::ModifierKeys::shiftModifier, 0));
    // Measured from the band's centre, so it fails if the fine step snaps to a band again.
    EXPECT_NEAR (layer.getCrosshairPosition().x, oneBand.x + 1.0f, 0.01f);
    press (rig, up);
    // Screen y grows downwards, so a higher level means a smaller y.
    EXPECT_LT (layer.getCrosshairPosition().y, oneBand.y);

    // Return with Measure places a meter at the band's centre, selected; N opens its note,
    // Escape closes it and clears the selection, Backspace deletes with one undo step.
    press (rig, enter);
    ASSERT_EQ (model.measurements.size(), 1);
    EXPECT_EQ (layer.getSelectedMeasurementId(), model.measurements[0]->id);
    press (rig, enter);
    EXPECT_EQ (model.measurements.size(), 1) << "a second press on the same band places nothing";

    // N has to start from the display, so the focus is put there explicitly.
    layer.grabKeyboardFocus();
    press (rig, keyN);
    EXPECT_TRUE (editor.getNotePopover().isVisible());
    // Opening the note moves the focus into its text field, which is why typeText needs no further
    // step.
    EXPECT_EQ (focused(), &editor.getNotePopover().getTextEditor());
    typeText (rig, "Kick");
    press (rig, escape);
    EXPECT_FALSE (editor.getNotePopover().isVisible());
    // Escape keeps what was typed; it does not discard the edit.
    EXPECT_EQ (model.measurements[0]->note, "Kick");

    layer.grabKeyboardFocus();
    press (rig, left);
    press (rig, right);
    // Selects by id and not by key, so Backspace has a known target wherever the two arrow presses
    // left the crosshair.
    editor.getAnnotationLayer().selectMeasurement (model.measurements[0]->id);
    // Counted after the selection and just before the deletion, so the difference below belongs to
    // the deletion alone.
    const auto steps = model.undoStates.size();
    press (rig, backspace);
    EXPECT_TRUE (model.measurements.isEmpty());
    EXPECT_EQ (model.undoStates.size(), steps + 1);

    // With nothing selected, N, Delete and Escape are the host's.
    EXPECT_FALSE (press (rig, keyN));
    EXPECT_FALSE (press (rig, escape));
    EXPECT_FALSE (press (rig, juce::KeyPress (juce::KeyPress::deleteKey)));
    EXPECT_FALSE (press (rig, space)) << "transport Space goes back to the host";
}

TEST (Keyboard, ASessionWithoutAMouseSavesWhatAMouseSessionWould)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    auto& model = rig.processor.annotations;
    auto& toolbars = editor.getToolbars();
    rig.play (20);

    // Measure is on by default; switch to Select and back, by keyboard.
    ASSERT_TRUE (tabTo (rig, *toolbars.findButton ("Select")));
    press (rig, space);
    EXPECT_EQ (editor.getAnnotationLayer().getToolMode(), ToolMode::Select);
    ASSERT_TRUE (tabTo (rig, *toolbars.findButton ("Measure")));
    press (rig, space);
    EXPECT_EQ (editor.getAnnotationLayer().getToolMode(), ToolMode::Measure);

    // Two meters, five bands apart, and a note on the second.
    ASSERT_TRUE (tabTo (rig, editor.getAnnotationLayer()));
    press (rig, enter);

    // Moves to another band first, because a second Return on the same band would place nothing.
    for (int i = 0; i < 5; ++i)
        press (rig, right);

    press (rig, enter);
    ASSERT_EQ (model.measurements.size(), 2);
    // The meter just placed is the selected one, so the note goes to the second meter.
    press (rig, keyN);
    typeText (rig, "Snare");
    press (rig, escape);

    // Snap, open the Snapshots panel, hide the snapshot from its row, undo that.
    ASSERT_TRUE (tabTo (rig, *toolbars.findButton ("Snap")));
    // Snap comes after both meters are placed: the snapshot records the meters present at this
    // moment, and two captured ones are expected at the end.
    press (rig, enter);
    ASSERT_EQ (model.snapshots.size(), 1);
    ASSERT_TRUE (tabTo (rig, *toolbars.findButton ("Snapshots")));
    press (rig, space);
    pumpMessages (450);
    auto* list = editor.getSnapshotsPanel().getList();
    ASSERT_TRUE (tabTo (rig, *list));
    EXPECT_EQ (list->getFocusedRow(), 0);
    press (rig, space);
    EXPECT_FALSE (model.snapshots[0]->visible);

    ASSERT_TRUE (tabTo (rig, editor.getAnnotationLayer()));
    // The command modifier is Cmd on macOS and Ctrl elsewhere. One undo must take back the hiding
    // alone; the meters, the note and the snapshot are still expected below.
    press (rig, juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 'z'));
    EXPECT_TRUE (model.snapshots[0]->visible);

    // The state holds the two meters, the note, the snapshot shown: as a mouse would leave it.
    juce::MemoryBlock state;
    rig.processor.getStateInformation (state);
    // Loads the saved bytes into a second processor, so the checks below see what was really
    // written and not what the first one still holds in memory.
    QuillviewProcessor reloaded;
    reloaded.setStateInformation (state.getData(), (int) state.getSize());
    const auto& back = reloaded.annotations;
    ASSERT_EQ (back.measurements.size(), 2);
    EXPECT_EQ (back.measurements[1]->note, "Snare");
    // The second meter was placed five steps to the right, so its frequency must come back higher.
    EXPECT_GT (back.measurements[1]->freq, back.measurements[0]->freq);
    ASSERT_EQ (back.snapshots.size(), 1);
    EXPECT_TRUE (back.snapshots[0]->visible);
    EXPECT_EQ (back.snapshots[0]->capturedMeters.size(), 2u);
}

TEST (Keyboard, SidebarRowsByKeys)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    auto& model = rig.processor.annotations;
    model.addMeasurement (100.0f, "one");
    model.addMeasurement (1000.0f, "two");
    model.addStroke ({ { 100.0f, -30.0f }, { 1000.0f, -30.0f } });
    rig.clickButton ("Layers");
    pumpMessages (450);

    // Setting the flag directly on the stroke tells nobody, so annotationsUpdated() has to follow
    // before the rows are read.
    model.strokes[0]->completed = true;
    model.annotationsUpdated();
    auto* list = editor.getLayersPanel().getList();

    // The rows are a list for assistive technology: text, visibility, done state.
    const auto& rows = list->getAccessibleRows();
    ASSERT_EQ (rows.size(), 5);
    EXPECT_EQ (rows.getEntry (1).title, "Meter: one");
    EXPECT_EQ (rows.getEntry (1).value, "Shown");
    EXPECT_TRUE (rows.getEntry (4).title.startsWith ("Drawing: 100 Hz")) << rows.getEntry (4).title;
    // An optional, so a row can also have no done state at all, which differs from being not done.
    EXPECT_EQ (rows.getEntry (4).checked, std::optional<bool> (true));
    EXPECT_EQ (list->getAccessibilityHandler()->getRole(), juce::AccessibilityRole::list);

    ASSERT_TRUE (tabTo (rig, *list));
    EXPECT_EQ (list->getFocusedRow(), 1) << "the first card, past its heading";
    press (rig, down);
    EXPECT_EQ (list->getFocusedRow(), 2);
    press (rig, down);
    EXPECT_EQ (list->getFocusedRow(), 4) << "headings are passed over";
    // Goes from row 4 back over the heading to row 2, the meter "two", which is measurements[1] in
    // the model. Space then hides it, and Return opens its note.
    press (rig, up);
    press (rig, space);
    EXPECT_FALSE (model.measurements[1]->visible);
    press (rig, enter);
    EXPECT_TRUE (editor.getNotePopover().isVisible());
    auto* note = editor.getNotePopover().getTextEditor().getAccessibilityHandler();
    EXPECT_EQ (note->getRole(), juce::AccessibilityRole::editableText);
    EXPECT_EQ (note->getTitle(), "Note of the meter at 1.00 kHz");
    EXPECT_EQ (rows.getEntry (2).value, "Hidden");
    // The open note took the focus; Delete has to reach the list's row and not the text field.
    list->grabKeyboardFocus();
    press (rig, juce::KeyPress (juce::KeyPress::deleteKey));
    ASSERT_EQ (model.measurements.size(), 1);
    EXPECT_EQ (model.measurements[0]->note, "one");
}

TEST (Accessibility, EveryControlHasARoleATitleAndItsValue)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    auto& model = rig.processor.annotations;
    auto* root = editor.getAccessibilityHandler();
    ASSERT_NE (root, nullptr);

    // Returns the lines in every case, and writes them to a file only when the environment
    // variable names a folder. An earlier file of the same name is replaced.
    const auto keepTree = [root] (const char* name)
    {
        juce::StringArray lines;
        walk (*root, 0, lines);

        if (const auto folder = juce::SystemStats::getEnvironmentVariable ("QUILLVIEW_SCREENSHOT_DIR", {}); folder.isNotEmpty())
            juce::File (folder).getChildFile (juce::String (name) + ".txt").replaceWithText (lines.joinIntoString ("\n"));

        return lines;
    };

    keepTree ("accessibility-tree-default");
    model.addMeasurement (1000.0f, "Kick");
    rig.play (20);
    // Brings the display's items up to date after the audio has played, so the tree taken next
    // contains the new meter.
    editor.getAnnotationLayer().refreshAccessibleItems();
    const auto tree = keepTree ("accessibility-tree-with-a-meter");

    // The last field says whether the handler must offer a value. "Snap" performs an action and
    // has no state to report, so it must offer none.
    struct Row { const char* name; juce::AccessibilityRole role; bool valued; };
    const Row rows[] {
        { "Hold",              juce::AccessibilityRole::toggleButton, true },
        { "FFT",               juce::AccessibilityRole::toggleButton, true },
        { "Bands",             juce::AccessibilityRole::comboBox,     true },
        { "Window",            juce::AccessibilityRole::comboBox,     true },
        { "Tilt",              juce::AccessibilityRole::comboBox,     true },
        { "Left",              juce::AccessibilityRole::radioButton,  true },
        { "Monitoring",        juce::AccessibilityRole::toggleButton, true },
        { "Measure",           juce::AccessibilityRole::radioButton,  true },
        { "Snap",              juce::AccessibilityRole::button,       false },
        { "Help",              juce::AccessibilityRole::toggleButton, true },
    };

    for (const auto& row : rows)
    {
        auto* button = editor.getToolbars().findButton (row.name);
        ASSERT_NE (button, nullptr) << row.name;
        auto* handler = button->getAccessibilityHandler();
        ASSERT_NE (handler, nullptr) << row.name;
        EXPECT_EQ (handler->getRole(), row.role) << row.name;
        EXPECT_TRUE (handler->getTitle().isNotEmpty()) << row.name;
        EXPECT_TRUE (handler->getHelp().isNotEmpty()) << row.name;
        EXPECT_EQ (handler->getValueInterface() != nullptr, row.valued) << row.name;
        // Searches with the quotation marks that describe() writes, so a title matches as a whole:
        // "Left" is not found inside a longer title that merely contains it.
        EXPECT_TRUE (tree.joinIntoString ("\n").contains ("\"" + handler->getTitle() + "\"")) << row.name << " is in the tree";
    }

    // A cog's options are its value, read and set by name: one gesture, the parameter follows.
    HostLog host (rig.processor);
    auto* window = editor.getToolbars().findButton ("Window")->getAccessibilityHandler();
    EXPECT_EQ (window->getValueInterface()->getCurrentValueAsString(), "3 s - EBU DR gating (default)");
    // Sets the option by its text, as assistive technology would. The log was created just above,
    // so its totals are expected to be exactly 1.
    window->getValueInterface()->setValueAsString ("10 s");
    EXPECT_EQ (rig.processor.getDrWindowIndex(), 4);
    EXPECT_EQ (host.begins, 1);
    EXPECT_EQ (host.ends, 1);

    // The display: a group with its meters read out.
    const auto& items = editor.getAnnotationLayer().getAccessibleItems();
    ASSERT_GE (items.size(), 1);
    const auto meter = items.getEntry (0).title;
    // The start, a fixed middle part and the end are checked, while the measured numbers between
    // them depend on the audio and stay open.
    EXPECT_TRUE (meter.startsWith ("1.00 kHz, ")) << meter;
    EXPECT_TRUE (meter.contains (" dB, DR ")) << meter;
    EXPECT_TRUE (meter.endsWith (": Kick")) << meter;
    // The tree was captured earlier, so the item's text must not have changed since then.
    EXPECT_TRUE (tree.joinIntoString ("\n").contains (meter));
}

TEST (Keyboard, PicturesOfTheFocusRing)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    rig.play (20);

    const auto ringAround = [&] (juce::Component& target, const char* name)
    {
        target.grabKeyboardFocus();
        pumpMessages (5);
        // A scale of 1.0 makes one picture pixel equal one editor unit, so the coordinates worked
        // out below can be used on the picture directly.
        const auto picture = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
        keepPicture (picture, juce::String ("focus-ring-") + name);

        // The ring's left edge, a pixel inside the control, in the lit LED colour.
        const auto box = editor.getLocalArea (&target, target.getLocalBounds());
        const auto edge = picture.getPixelAt (box.getX() + 1, box.getCentreY());
        // Green and blue must be high and red low, so a neutral light edge fails: (60, 200, 220)
        // passes, (200, 200, 200) does not.
        EXPECT_GT (edge.getGreen(), 150) << name;
        EXPECT_GT (edge.getBlue(), 150) << name;
        EXPECT_LT (edge.getRed(), 150) << name;
    };

    ringAround (*editor.getToolbars().findButton ("Hold"), "button");
    ringAround (*editor.getToolbars().findButton ("Bands"), "cog");
    // The focus is still on the Bands cog from the call above, so Down turns that one.
    press (rig, down);
    pumpMessages (120);   // the wheel fades in as it does for a scroll
    keepPicture (editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f), "focus-ring-cog-turning");
    ringAround (editor.getAnnotationLayer(), "display");

    // A click takes no focus: a mouse user sees no ring.
    editor.getAnnotationLayer().giveAwayKeyboardFocus();
    rig.robot->click (rig.robot->centreOf (*editor.getToolbars().findButton ("FFT")));
    EXPECT_EQ (focused(), nullptr);
}

TEST (Keyboard, AHostsWindowLetsTheKeyboardInWithoutAClickOnTheDisplay)
{
    // As JUCE's VST3 and LV2 wrappers hold it: keys with nothing focused go to the wrapper.
    EditorRig rig (EditorRig::Window::inAHostsWrapper);
    auto& editor = *rig.editor;
    auto& robot = *rig.robot;
    const auto order = editor.keyboardFocusOrder();
    rig.play (5);

    // The host focuses the window: no control lights; the first Tab lands on the first control.
    robot.getPeer()->handleFocusGain();
    EXPECT_TRUE (focused() == nullptr || focused() == rig.wrapper.get());
    EXPECT_TRUE (press (rig, tab));
    EXPECT_EQ (focused(), order.front());
    EXPECT_TRUE (press (rig, shiftTab));
    EXPECT_EQ (focused(), order.back()) << "Shift+Tab walks back from the first control";

    // Clicks that do nothing else (empty toolbar space, a ruler, a toolbar button): Tab finds a
    // control after each; Shift+Tab from nothing starts at the last.
    const auto emptyToolbarSpace = juce::Point<float> (12.0f, (float) editor.getHeight() - 6.0f);
    const juce::Point<float> clicks[] { emptyToolbarSpace, robot.centreOf (editor.getDbRuler()),
                                        robot.centreOf (*editor.getToolbars().findButton ("Measure")) };

    for (const auto& at : clicks)
    {
        if (auto* f = focused())
            f->giveAwayKeyboardFocus();

        robot.click (at);
        pumpMessages (5);
        EXPECT_TRUE (press (rig, tab)) << at.toString();
        ASSERT_NE (focused(), nullptr) << at.toString();
        EXPECT_TRUE (editor.isParentOf (focused())) << at.toString();
    }

    focused()->giveAwayKeyboardFocus();
    EXPECT_TRUE (press (rig, shiftTab));
    EXPECT_EQ (focused(), order.back());

    // With nothing focused the keys the window does not use still go on to the host.
    focused()->giveAwayKeyboardFocus();
    EXPECT_FALSE (press (rig, space));
    EXPECT_FALSE (press (rig, escape));
}

TEST (Keyboard, EscapeInANoteGivesTheKeyboardBackToWhereTheNoteWasOpened)
{
    EditorRig rig (EditorRig::Window::inAHostsWrapper);
    auto& editor = *rig.editor;
    auto& layer = editor.getAnnotationLayer();
    auto& model = rig.processor.annotations;
    auto& popover = editor.getNotePopover();
    rig.play (10);
    rig.robot->getPeer()->handleFocusGain();

    // From the display: a meter placed by Return, its note opened by N, typed into, Escape.
    ASSERT_TRUE (tabTo (rig, layer));
    press (rig, enter);
    ASSERT_EQ (model.measurements.size(), 1);
    press (rig, keyN);
    ASSERT_TRUE (popover.isVisible());
    typeText (rig, "Kick");
    press (rig, escape);
    EXPECT_FALSE (popover.isVisible());
    EXPECT_EQ (model.measurements[0]->note, "Kick");
    EXPECT_EQ (focused(), &layer) << "back on the display";
    EXPECT_EQ (layer.getSelectedMeasurementId(), model.measurements[0]->id) << "with its selection";

    // Tab and Shift+Tab walk on from there; Ctrl+Z and Delete act on the display's selection.
    const auto afterLayer = editor.keyboardFocusOrder()[editor.getToolbars().keyboardOrder (true).size() + 1];
    press (rig, tab);
    EXPECT_EQ (focused(), afterLayer);
    press (rig, shiftTab);
    EXPECT_EQ (focused(), &layer);
    const auto steps = model.undoStates.size();
    press (rig, juce::KeyPress (juce::KeyPress::deleteKey));
    EXPECT_TRUE (model.measurements.isEmpty());
    EXPECT_EQ (model.undoStates.size(), steps + 1);
    press (rig, juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 'z'));
    ASSERT_EQ (model.measurements.size(), 1) << "undone from the display";

    // Tab walks out of an open note and Shift+Tab back into it: the note stays open, the
    // selection with it. A click elsewhere then closes it, as it does while the note is focused.
    layer.selectMeasurement (model.measurements[0]->id);
    press (rig, keyN);
    ASSERT_TRUE (popover.isVisible());
    auto& field = popover.getTextEditor();
    ASSERT_EQ (focused(), &field);
    press (rig, tab);
    pumpMessages (5);
    EXPECT_TRUE (popover.isVisible()) << "the note stays open while the focus walks";
    EXPECT_NE (focused(), &field);
    press (rig, shiftTab);
    pumpMessages (5);
    EXPECT_EQ (focused(), &field);
    typeText (rig, " drum");
    EXPECT_EQ (model.measurements[0]->note, "Kick drum");
    press (rig, tab);
    rig.robot->click (rig.robot->centreOf (editor.getFrequencyRuler()));
    pumpMessages (5);
    EXPECT_FALSE (popover.isVisible()) << "a click elsewhere closes it";

    // From a sidebar row: Return opens the note, Escape gives the keyboard back to the list.
    rig.clickButton ("Layers");
    pumpMessages (450);
    auto* list = editor.getLayersPanel().getList();
    ASSERT_TRUE (tabTo (rig, *list));
    press (rig, enter);
    ASSERT_TRUE (popover.isVisible());
    press (rig, escape);
    EXPECT_FALSE (popover.isVisible());
    EXPECT_EQ (focused(), list);
    press (rig, juce::KeyPress (juce::KeyPress::deleteKey));
    EXPECT_TRUE (model.measurements.isEmpty()) << "Delete acts on the row";
}
