/*
 * Drives the analyzer's toolbars with a simulated pointer and checks button states, wheel
 * positions, help texts and the exact sequence of callbacks. The first group of tests uses the
 * toolbars alone, in a rig that turns callbacks into lines of text, so an expected list fixes both
 * what is reported and in which order. A short test in between covers the size and mouse behaviour
 * of the help tip. The last group opens the whole editor on a processor and counts what the
 * parameters' listeners receive, because a value that is merely mirrored in the window must not
 * come back as a write. Work that is posted rather than done at once shows only after messages are
 * pumped.
 */
#include "controls/AnalyzerToolbars.h"
#include "controls/ToolHelpTip.h"
#include "editor/PluginEditor.h"
#include "model/AnnotationModel.h"
#include "tests/support/MessagePump.h"
#include "tests/support/Pictures.h"
#include "tests/support/PointerRobot.h"

#include <gtest/gtest.h>

namespace
{
    /** The toolbars in a window of the editor's default size, with every callback recorded. */
    struct ToolbarRig
    {
        // The callbacks are attached last, so whatever construction and sizing set off is not in
        // the list a test starts with.
        ToolbarRig()
        {
            toolbars.setBounds (0, 0, 900, 568);
            record();
        }

        LedToolButton& button (const char* name)
        {
            auto* b = toolbars.findButton (name);
            EXPECT_NE (b, nullptr) << name;
            return *b;
        }

        CogSelect& cog (const char* name)
        {
            auto* c = toolbars.findCog (name);
            EXPECT_NE (c, nullptr) << name;
            return *c;
        }

        // Made on first use and then kept, so all gestures of a test come from one pointer and
        // each begins where the last one left it. Hover results depend on that.
        PointerRobot& robot()
        {
            if (pointer == nullptr)
                pointer = std::make_unique<PointerRobot> (toolbars);

            return *pointer;
        }

        void click (const char* name)   { robot().click (robot().centreOf (button (name))); }

        // JUCE's isShowing() needs every parent visible and a native window at the top, so the
        // robot is made before asking. Without it the answer could be false for a button that is
        // merely not on screen yet.
        bool shown (const char* name)   { robot(); return button (name).isShowing(); }

        // Each callback appends one line, and tests compare whole lists, so an extra, missing or
        // reordered report fails. The lambdas hold a pointer to this rig, which therefore has to
        // stay where it was built.
        void record()
        {
            toolbars.onStrokeColourChanged = [this] (int i) { calls.add ("strokeColour " + juce::String (i)); };
            toolbars.onStrokePointsChanged = [this] (int i) { calls.add ("points " + juce::String (i)); };
            toolbars.onMeasurementColourChanged = [this] (int i) { calls.add ("meterColour " + juce::String (i)); };
            toolbars.onSnapshotOpacityChanged = [this] (int i) { calls.add ("opacity " + juce::String (i)); };
            toolbars.onSnapshotColourChanged = [this] (int i) { calls.add ("snapshotColour " + juce::String (i)); };
            toolbars.onAnnotationEditStarted = [this] { calls.add ("editStarted"); };
            toolbars.onSourceChanged = [this] (AnalysisSource s) { calls.add (juce::String ("source ") + AnalyzerOptions::analysisSourceName (s)); };
            toolbars.onLayersToggled = [this] (bool on) { calls.add ("layers " + juce::String (on ? "on" : "off")); };
            toolbars.onSnapshotsToggled = [this] (bool on) { calls.add ("snapshots " + juce::String (on ? "on" : "off")); };
            // Only the title goes into the list. The long help text is kept apart, since it
            // changes with the current values and would make exact list comparisons brittle.
            toolbars.onToolHover = [this] (juce::Component& c, const juce::String& title, const juce::String& text)
            {
                calls.add ("hover " + c.getName() + ": " + title);
                lastHelp = text;
            };
            toolbars.onToolHoverEnd = [this] { calls.add ("hoverEnd"); };
            // Tools are recorded by their enum number: Pencil appears as "tool 1" and Select as
            // "tool 2". Reordering the enum changes these lines.
            toolbars.onToolChanged = [this] (ToolMode m) { calls.add ("tool " + juce::String ((int) m)); };
        }

        // Declared before the toolbars because their constructor takes it. Members are destroyed
        // in reverse order, so it also outlives them.
        SpectrumDisplayMode displayMode;
        AnalyzerToolbars toolbars { displayMode };
        // Declared after the toolbars it points at, so it is destroyed before them.
        std::unique_ptr<PointerRobot> pointer;
        juce::StringArray calls;
        juce::String lastHelp;
    };
}

TEST (AnalyzerToolbars, StartsAsTheDisplayModeSays)
{
    ToolbarRig rig;

    EXPECT_FALSE (rig.button ("Hold").getToggleState());
    EXPECT_FALSE (rig.button ("FFT").getToggleState());
    EXPECT_TRUE (rig.button ("RTA").getToggleState());
    EXPECT_EQ (rig.button ("Bands").getGlyphText(), "1/3");
    EXPECT_EQ (rig.button ("Window").getGlyphText(), "3");
    EXPECT_FALSE (rig.button ("Tilt").isGlyphText());
    EXPECT_TRUE (rig.button ("Stereo").getToggleState());
    EXPECT_FALSE (rig.button ("Stereo").isGlyphText()) << "the signals icon replaces St";
    EXPECT_TRUE (rig.button ("Monitoring").getToggleState());
    EXPECT_TRUE (rig.button ("Measure").getToggleState());
    EXPECT_FALSE (rig.button ("Layers").getToggleState());
    EXPECT_FALSE (rig.button ("Help").getToggleState());
    EXPECT_TRUE (rig.button ("Layers").getTextBadge().isEmpty());
    EXPECT_FALSE (rig.toolbars.getAnnotationOptionsNotch().isVisible());
    EXPECT_EQ (rig.toolbars.getLeftToolbar().getBounds(), juce::Rectangle<int> (0, 0, 36, 568));
    // The right bar is placed from the far edge: 900 - 36 = 864.
    EXPECT_EQ (rig.toolbars.getRightToolbar().getBounds(), juce::Rectangle<int> (864, 0, 36, 568));
    EXPECT_TRUE (rig.calls.isEmpty()) << rig.calls.joinIntoString (", ");

    for (const auto* name : { "Hold", "Bands", "Window", "Tilt", "Stereo", "Side (S)", "Monitoring", "Layers", "Snapshots",
                              "Select", "Measure", "Pencil", "Snap", "Help" })
        EXPECT_TRUE (rig.shown (name)) << name;
}

TEST (AnalyzerToolbars, SideOnAMonoInputFallsBackToMid)
{
    ToolbarRig rig;
    auto mono = true;
    // The lambda reads the local by reference, so changing mono changes the answer. The toolbars'
    // enabled states follow once refreshSourceAvailability() has been called.
    rig.toolbars.isInputMono = [&] { return mono; };

    rig.click ("Side (S)");
    // Moving the pointer reports the end of a hover even while Help is off. Those lines say
    // nothing about sources, so they are taken out before comparing; other tests do the same.
    rig.calls.removeString ("hoverEnd");
    EXPECT_TRUE (rig.button ("Mid (M)").getToggleState());
    EXPECT_TRUE (rig.calls.isEmpty()) << "no source change reported: " << rig.calls.joinIntoString (", ");

    rig.toolbars.refreshSourceAvailability();
    EXPECT_FALSE (rig.button ("Side (S)").isEnabled());

    // With a stereo input again, the same click is accepted: it is reported once, and the Mid
    // button chosen by the fallback goes off without a line of its own.
    mono = false;
    rig.toolbars.refreshSourceAvailability();
    rig.click ("Side (S)");
    rig.calls.removeString ("hoverEnd");
    EXPECT_EQ (rig.calls, juce::StringArray { "source side" });
    EXPECT_TRUE (rig.button ("Side (S)").getToggleState());
    EXPECT_FALSE (rig.button ("Mid (M)").getToggleState()) << "one source at a time";
}

TEST (AnalyzerToolbars, RtaOffDimsBandsAndClosesItsCog)
{
    ToolbarRig rig;
    // A plain click pins the wheel open, which gives the next step something to close.
    rig.click ("Bands");
    ASSERT_TRUE (rig.cog ("Bands").isPinned());

    rig.click ("RTA");
    EXPECT_FALSE (rig.displayMode.bandsVisible);
    EXPECT_FALSE (rig.button ("Bands").isEnabled());
    // Checks held rather than pinned: the wheel must not stay open in some other way once its
    // button is dimmed.
    EXPECT_FALSE (rig.cog ("Bands").isHeld());

    rig.click ("RTA");
    EXPECT_TRUE (rig.displayMode.bandsVisible);
    EXPECT_TRUE (rig.button ("Bands").isEnabled());

    rig.click ("FFT");
    EXPECT_TRUE (rig.displayMode.fftVisible);
}

TEST (AnalyzerToolbars, AtMostOneSidebarIsOn)
{
    struct Case { std::vector<const char*> clicks; juce::StringArray expected; bool layersOn, snapshotsOn; };
    // Switching one sidebar on also reports the other as off, even if it was off already. Clicking
    // Layers twice therefore gives "layers on", "snapshots off" and then just "layers off", as
    // switching off concerns no other sidebar.
    const Case cases[] {
        { { "Snapshots", "Layers" }, { "snapshots on", "layers off", "layers on", "snapshots off" }, true, false },
        { { "Layers", "Layers" },    { "layers on", "snapshots off", "layers off" }, false, false },
        { { "Layers", "Snapshots" }, { "layers on", "snapshots off", "snapshots on", "layers off" }, false, true },
    };

    for (const auto& c : cases)
    {
        // A fresh rig per case, so both sidebars start off and the list starts empty.
        ToolbarRig rig;

        for (const auto* name : c.clicks)
            rig.click (name);

        rig.calls.removeString ("hoverEnd");
        EXPECT_EQ (rig.calls, c.expected) << rig.calls.joinIntoString (", ");
        EXPECT_EQ (rig.button ("Layers").getToggleState(), c.layersOn);
        EXPECT_EQ (rig.button ("Snapshots").getToggleState(), c.snapshotsOn);
    }
}

TEST (AnalyzerToolbars, SelectionShowsTheOptionsOfItsKindWithoutReportingThem)
{
    ToolbarRig rig;
    auto noteOpen = true;
    rig.toolbars.isNoteOpen = [&] { return noteOpen; };

    FreehandStroke stroke;
    // The stroke carries a colour, not an index. The cog has to find the colour's place in the
    // palette, so entry 5 must come back as index 5.
    stroke.colour = AnnotationModel::getPaletteColour (5);
    stroke.pointScale = 9;
    rig.toolbars.setSelectedStroke (&stroke);

    EXPECT_TRUE (rig.toolbars.getAnnotationOptionsNotch().isVisible());

    for (const auto* name : { "Stroke colour", "Points", "Note", "Delete" })
        EXPECT_TRUE (rig.shown (name)) << name;

    for (const auto* name : { "Meter colour", "Snapshot opacity", "Snapshot colour" })
        EXPECT_FALSE (rig.shown (name)) << name;

    EXPECT_EQ (rig.cog ("Stroke colour").getIndex(), 5);
    EXPECT_EQ (rig.cog ("Points").getIndex(), 9);
    EXPECT_TRUE (rig.button ("Note").isIlluminated());

    // Open the stroke colour wheel, then select a meter: the stroke options go and close it.
    rig.click ("Stroke colour");
    ASSERT_TRUE (rig.cog ("Stroke colour").isPinned());

    FrequencyMeasurement meter;
    meter.colour = AnnotationModel::getPaletteColour (2);
    // Changed before the new selection is made, because the Note light is checked straight after
    // that call with no messages pumped in between.
    noteOpen = false;
    // The stroke is not deselected first: choosing a meter must by itself replace the stroke's
    // options, including a wheel pinned open among them.
    rig.toolbars.setSelectedMeasurement (&meter);

    EXPECT_FALSE (rig.cog ("Stroke colour").isHeld());
    EXPECT_FALSE (rig.shown ("Stroke colour"));
    EXPECT_FALSE (rig.shown ("Points"));
    EXPECT_TRUE (rig.shown ("Meter colour"));
    EXPECT_EQ (rig.cog ("Meter colour").getIndex(), 2);
    EXPECT_FALSE (rig.button ("Note").isIlluminated());

    AnnotationSnapshot snapshot;
    // Deliberately past the end of the opacity ladder, whose last index is 5, to show that an
    // out-of-range value from a snapshot is limited rather than passed on.
    snapshot.opacity = 7;
    snapshot.colour = AnnotationModel::getPaletteColour (8);
    rig.toolbars.setSelectedSnapshot (&snapshot);
    EXPECT_TRUE (rig.shown ("Snapshot opacity"));
    EXPECT_EQ (rig.cog ("Snapshot opacity").getIndex(), 5) << "clamped to the ladder";
    EXPECT_EQ (rig.cog ("Snapshot colour").getIndex(), 8);

    rig.toolbars.clearAnnotationSelection();
    EXPECT_FALSE (rig.toolbars.getAnnotationOptionsNotch().isVisible());

    rig.calls.removeString ("hoverEnd");
    // The list covers the whole test, including the click that pinned the colour wheel. Opening a
    // wheel is not an edit, so not even "editStarted" may appear.
    EXPECT_TRUE (rig.calls.isEmpty()) << "mirroring reports nothing: " << rig.calls.joinIntoString (", ");
}

TEST (AnalyzerToolbars, OneEditStartPerEngagementOfAnAnnotationCog)
{
    ToolbarRig rig;
    FreehandStroke stroke;
    stroke.colour = AnnotationModel::getPaletteColour (0);
    rig.toolbars.setSelectedStroke (&stroke);

    auto& button = rig.button ("Stroke colour");
    // From colour 0, 32 px upward passes three detents and reports 1, 2 and 3 after a single
    // "editStarted". The second drag is a new engagement: it announces itself again and goes from
    // 3 back to 2.
    rig.robot().dragVertically (rig.robot().centreOf (button), -32.0f);   // three colours up
    rig.robot().dragVertically (rig.robot().centreOf (button), 12.0f);    // one back

    rig.calls.removeString ("hoverEnd");
    EXPECT_EQ (rig.calls, (juce::StringArray { "editStarted", "strokeColour 1", "strokeColour 2", "strokeColour 3",
                                               "editStarted", "strokeColour 2" }));
    EXPECT_FALSE (button.isGlyphText()) << "the button wears the colour";

    // Scrolling the point scale is an engagement of its own.
    rig.calls.clear();
    // A scroll this small is still worth exactly one step. The stroke was left at its default
    // point scale, and the step up from there lands on index 5.
    rig.robot().scroll (rig.robot().centreOf (rig.button ("Points")), 0.048828125f);
    EXPECT_EQ (rig.calls, (juce::StringArray { "editStarted", "points 5" }));
    EXPECT_EQ (rig.button ("Points").getGlyphText(), "2");
}

TEST (AnalyzerToolbars, GlyphsFollowTheirIndices)
{
    ToolbarRig rig;
    FreehandStroke stroke;
    // Where there is text, it is two to the power of the index less 4: index 0 gives 1/16, index 3
    // gives 1/2 and index 8 gives 16. Index 4, which would be 1, and index 9 show a picture
    // instead, marked here by a null text.
    const std::pair<int, const char*> points[] { { 0, "1/16" }, { 3, "1/2" }, { 4, nullptr }, { 8, "16" }, { 9, nullptr } };

    for (const auto& [index, text] : points)
    {
        stroke.pointScale = index;
        // Selecting the same stroke again makes the toolbars read its changed scale. Writing to
        // the stroke alone is not expected to reach them.
        rig.toolbars.setSelectedStroke (&stroke);
        EXPECT_EQ (rig.button ("Points").isGlyphText(), text != nullptr) << index;

        if (text != nullptr)
        {
            EXPECT_EQ (rig.button ("Points").getGlyphText(), text);
        }
    }

    // Both setters limit their argument instead of rejecting it: 9 becomes the last window, 5, and
    // a tilt of -3 becomes 0.
    rig.toolbars.setDrWindowIndex (9);
    EXPECT_EQ (rig.toolbars.getDrWindowIndex(), 5);
    EXPECT_EQ (rig.button ("Window").getGlyphText(), "30");
    EXPECT_EQ (rig.cog ("Window").getIndex(), 5);

    rig.toolbars.setTiltIndex (-3);
    EXPECT_EQ (rig.toolbars.getTiltIndex(), 0);
    rig.toolbars.setTiltIndex (2);
    EXPECT_EQ (rig.cog ("Tilt").getWheel().getLabel(), "4.5 dB/octave tilt");

    // The bands come in multiples of 31: index 1 is 31 bands at 1/3 octave, and index 4 is 4 x 31
    // = 124 bands at 1/12. Button and wheel must both follow the display mode without a click.
    rig.displayMode.setBandCount (124);
    EXPECT_EQ (rig.button ("Bands").getGlyphText(), "1/12");
    EXPECT_EQ (rig.cog ("Bands").getIndex(), 4);

    // A count of zero shows no badge at all rather than a "0".
    rig.toolbars.setSidebarCounts (0, 3);
    EXPECT_TRUE (rig.button ("Layers").getTextBadge().isEmpty());
    EXPECT_EQ (rig.button ("Snapshots").getTextBadge(), "3");
}

TEST (AnalyzerToolbars, HelpTracksHoverOnlyWhileLit)
{
    ToolbarRig rig;
    auto& robot = rig.robot();
    const auto bands = robot.centreOf (rig.button ("Bands"));
    // A spot between the two bars, which cover x below 36 and from 864 on, so moving here leaves
    // every control.
    const auto away = juce::Point<float> (450.0f, 300.0f);

    robot.moveTo (bands);
    robot.moveTo (away);
    EXPECT_EQ (rig.calls, juce::StringArray { "hoverEnd" }) << "Help off: only the end of a hover";

    rig.calls.clear();
    rig.click ("Help");
    // The click moves the pointer and may report hovers of its own. Clearing again leaves only
    // what the next move causes.
    rig.calls.clear();
    robot.moveTo (bands);
    EXPECT_EQ (rig.calls, juce::StringArray { "hover Bands: Band resolution" });
    EXPECT_TRUE (rig.lastHelp.startsWith ("How finely the RTA bars are split: 1/3 Octave (31 bands). Drag up"));

    robot.moveTo (away);
    // Changed while the pointer is away: the help text is put together when a hover begins, so
    // coming back must show the new resolution.
    rig.displayMode.setBandCount (62);
    robot.moveTo (bands);
    EXPECT_TRUE (rig.lastHelp.contains ("1/6 Octave (62 bands)")) << "the text names the current resolution";

    // Clicking Help off ends the tip; Help turned on (here by its shortcut, a click from the
    // host's side) while the pointer rests on a control shows that control's tip at once.
    rig.calls.clear();
    robot.moveTo (robot.centreOf (rig.button ("Help")));
    rig.click ("Help");
    // One end comes from leaving Bands on the way to the Help button, the other from switching
    // Help off.
    EXPECT_EQ (rig.calls.joinIntoString (", "), "hoverEnd, hoverEnd");

    robot.moveTo (bands);
    rig.calls.clear();
    // JUCE posts triggerClick() as a message instead of clicking at once, so the messages have to
    // be pumped before the result can be seen. The pointer stays on Bands throughout.
    rig.button ("Help").triggerClick();
    pumpMessages (20);
    EXPECT_EQ (rig.calls, juce::StringArray { "hover Bands: Band resolution" }) << rig.calls.joinIntoString (" / ");

    // A dimmed control explains nothing.
    robot.moveTo (away);
    rig.displayMode.bandsVisible = false;
    // The flag was written directly, so the toolbars learn of it only through this call. Without
    // it Bands would still be enabled and the assertion below would stop the test.
    rig.displayMode.notify();
    ASSERT_FALSE (rig.button ("Bands").isEnabled());
    rig.calls.clear();
    robot.moveTo (bands);
    // Looks for the one forbidden line instead of an empty list, because hover ends are still
    // allowed.
    EXPECT_FALSE (rig.calls.joinIntoString (", ").contains ("hover Bands")) << rig.calls.joinIntoString (", ");
}

TEST (AnalyzerToolbars, EveryTrackedControlHasItsHelp)
{
    ToolbarRig rig;

    for (const auto* name : { "Hold", "FFT", "RTA", "Bands", "Window", "Tilt", "Stereo", "Left", "Right", "Mid (M)",
                              "Side (S)", "Monitoring", "Layers", "Snapshots", "Select", "Measure", "Pencil", "Snap",
                              "Stroke colour", "Meter colour", "Points", "Snapshot opacity", "Snapshot colour", "Note", "Delete" })
        EXPECT_GT (rig.toolbars.helpTextFor (name).length(), 25) << name;

    EXPECT_TRUE (rig.toolbars.helpTextFor ("Help").isEmpty()) << "Help itself is not tracked";
    EXPECT_TRUE (rig.toolbars.helpTextFor ("Tilt").contains ("Flat (no tilt)"));
    // The dash is given as UTF-8 bytes and must be found as one character, which fails if the help
    // text was read byte by byte.
    EXPECT_TRUE (rig.toolbars.helpTextFor ("Hold").contains (juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94"))));
}

TEST (AnalyzerToolbars, PressingAControlClosesTheOtherCogs)
{
    ToolbarRig rig;
    rig.click ("Window");
    ASSERT_TRUE (rig.cog ("Window").isPinned());

    rig.robot().scroll (rig.robot().centreOf (rig.button ("Tilt")), 0.0f);   // engages without a step
    rig.click ("Tilt");
    EXPECT_FALSE (rig.cog ("Window").isHeld());
    EXPECT_TRUE (rig.cog ("Tilt").isPinned());

    // Hold has no wheel of its own, but pressing it still closes the one pinned by Tilt.
    rig.click ("Hold");
    EXPECT_FALSE (rig.cog ("Tilt").isHeld());
}

TEST (AnalyzerToolbars, ToolsAndSourcesReportOnlyTheButtonSwitchedOn)
{
    ToolbarRig rig;
    rig.click ("Pencil");
    rig.click ("Select");
    rig.click ("Left");
    rig.calls.removeString ("hoverEnd");
    // Each click turns one button on and its neighbour off, but gives one line. Select replaces
    // Pencil with "tool 2" alone, and nothing says that Pencil went off.
    EXPECT_EQ (rig.calls, (juce::StringArray { "tool 1", "tool 2", "source left" }));
    EXPECT_TRUE (rig.button ("Select").getToggleState());
    EXPECT_FALSE (rig.button ("Measure").getToggleState());

    rig.calls.clear();
    // Setting the source from code moves the lit button as a click would, but reports nothing.
    // Otherwise a value coming from the model would be sent straight back to it.
    rig.toolbars.setSelectedSource (AnalysisSource::right);
    EXPECT_TRUE (rig.button ("Right").getToggleState());
    EXPECT_FALSE (rig.button ("Left").getToggleState());
    EXPECT_TRUE (rig.calls.isEmpty());
}

//==============================================================================
TEST (ToolHelpTip, RecommendedHeightFitsTheTextAndNeverGoesNarrowerThanForty)
{
    ToolHelpTip tip;
    // The height without any content, which serves as the floor the following texts must exceed.
    // 240 is the width the editor gives the tip.
    EXPECT_EQ (tip.recommendedHeight (240), 51);

    tip.setContent ("Hold", "One line");
    const auto oneLine = tip.recommendedHeight (240);
    EXPECT_GT (oneLine, 51);

    tip.setContent ("Hold", juce::String::repeatedString ("many words here ", 30));
    EXPECT_GT (tip.recommendedHeight (240), oneLine + 30);
    // At a width of 60 the margins already leave no more than the minimum line width, so a width
    // of 10 wraps the text in the same way and gives the same height.
    EXPECT_EQ (tip.recommendedHeight (10), tip.recommendedHeight (60)) << "line width never below 40";
    // Both start as true so that the call has to clear them. A tip that took the mouse could pull
    // the pointer off the very control it explains.
    bool self = true, children = true;
    tip.getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self || children);
}

//==============================================================================
namespace
{
    // Counts the values and the gesture starts and ends a parameter announces. Separate counts
    // tell a drag, with one gesture around several values, from a mirrored change, which should
    // add nothing.
    struct GestureCounter : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override  { ++values; }
        void parameterGestureChanged (int, bool starting) override  { (starting ? begun : ended)++; }
        int values = 0, begun = 0, ended = 0;
    };

    // Finds a parameter by the name the host sees. It returns a reference, so an unknown name
    // throws, which GoogleTest reports as a failure of that test.
    juce::AudioProcessorParameter& parameterNamed (QuillviewProcessor& processor, const juce::String& name)
    {
        for (auto* p : processor.getParameters())
            if (p->getName (64) == name)
                return *p;

        throw std::runtime_error ("no parameter " + name.toStdString());
    }
}

TEST (AnalyzerToolbarsInTheEditor, ADragOnBandsChangesTheParameterInOneGesture)
{
    QuillviewProcessor processor;
    QuillviewEditor editor (processor);
    PointerRobot robot (editor);

    auto& parameter = parameterNamed (processor, "Band Resolution");
    GestureCounter counter;
    parameter.addListener (&counter);

    auto* bands = editor.getToolbars().findButton ("Bands");
    ASSERT_NE (bands, nullptr);
    ASSERT_EQ (processor.getBandResolutionIndex(), 1);

    // Band resolution drags upward toward the coarser end: 20 px down is two finer steps. The
    // press comes straight after the window opened, while the wheel may still be turning to
    // its first detent: the drag starts from the value, not from the turning picture.
    robot.dragVertically (robot.centreOf (*bands), 20.0f);
    // Lets posted updates run before the processor, the display mode and the button are compared.
    // From index 1, two steps lead to index 3: 3 x 31 = 93 bands, shown as 1/9.
    pumpMessages (100);

    EXPECT_EQ (processor.getBandResolutionIndex(), 3);
    EXPECT_EQ (processor.displayMode.bandCount, 93);
    EXPECT_EQ (bands->getGlyphText(), "1/9");
    EXPECT_EQ (counter.begun, 1);
    EXPECT_EQ (counter.ended, 1);
    EXPECT_EQ (counter.values, 2) << "one value per detent, inside the gesture";

    // The parameter keeps only a pointer to the listener, and the counter is destroyed before the
    // editor and processor declared above it. It has to be taken off first.
    parameter.removeListener (&counter);
}

TEST (AnalyzerToolbarsInTheEditor, ADimmedBandsButtonIgnoresPressDragAndScroll)
{
    QuillviewProcessor processor;
    QuillviewEditor editor (processor);
    PointerRobot robot (editor);
    robot.click (robot.centreOf (*editor.getToolbars().findButton ("RTA")));
    pumpMessages (50);
    ASSERT_FALSE (processor.displayMode.bandsVisible);

    auto* bands = editor.getToolbars().findButton ("Bands");
    auto* cog = editor.getToolbars().findCog ("Bands");
    auto* window = editor.getToolbars().findCog ("Window");
    ASSERT_FALSE (bands->isEnabled());

    auto& parameter = parameterNamed (processor, "Band Resolution");
    GestureCounter counter;
    parameter.addListener (&counter);

    // Another cog pinned open stays open: the dimmed button's press reaches no one.
    robot.click (robot.centreOf (*editor.getToolbars().findButton ("Window")));
    ASSERT_TRUE (window->isPinned());

    robot.dragVertically (robot.centreOf (*bands), 30.0f);
    // Dragging both ways means that an end of the ladder cannot hide a change. The two drags could
    // also cancel out, which is why the counter is checked as well as the index.
    robot.dragVertically (robot.centreOf (*bands), -30.0f);

    for (int i = 0; i < 4; ++i)
        robot.scroll (robot.centreOf (*bands), -0.5f);

    pumpMessages (100);

    EXPECT_EQ (processor.getBandResolutionIndex(), 1);
    EXPECT_EQ (counter.values, 0);
    EXPECT_EQ (counter.begun, 0);
    EXPECT_FALSE (cog->isHeld());
    EXPECT_FALSE (cog->getWheel().isVisible());
    EXPECT_FALSE (bands->isIlluminated());
    // On an enabled button the same press would have closed this wheel.
    EXPECT_TRUE (window->isPinned());

    parameter.removeListener (&counter);
}

TEST (AnalyzerToolbarsInTheEditor, MirroredValuesNeverReachTheHost)
{
    // The same outside changes with the window closed and open: the host must be sent the same
    // values and gestures either way.
    juce::MemoryBlock savedAt62Bands;
    {
        QuillviewProcessor source;
        source.setBandResolutionIndex (2);
        // Runs the pending update now instead of waiting for the message loop, so the saved state
        // already holds the new resolution.
        source.handleUpdateNowIfNeeded();
        source.getStateInformation (savedAt62Bands);
    }

    const char* names[] { "Band Resolution", "DR Window", "Spectral Tilt" };

    // Plays the same changes with or without an editor and returns the counts. The window is the
    // only difference between two runs, so any difference in the counts comes from it.
    const auto run = [&] (bool windowOpen)
    {
        QuillviewProcessor processor;
        std::unique_ptr<QuillviewEditor> editor;

        if (windowOpen)
            editor = std::make_unique<QuillviewEditor> (processor);

        GestureCounter counter;

        for (const auto* name : names)
            parameterNamed (processor, name).addListener (&counter);

        // Automation moves the parameters on past what the window last mirrored: the mirrors
        // turn to the value they are given and send nothing.
        processor.setDrWindowIndex (4);
        processor.setTiltIndex (2);
        // Flushes the pending update before the count is taken. Otherwise a late notification
        // could be mistaken for a write by the mirrors below.
        processor.handleUpdateNowIfNeeded();
        const auto before = counter.values;

        if (editor != nullptr)
        {
            // These values differ from the processor's 4 and 2 on purpose: a mirror that wrote
            // would raise the count and pull the DR window back to 1.
            editor->getToolbars().setDrWindowIndex (1);
            editor->getToolbars().setTiltIndex (0);
        }

        EXPECT_EQ (counter.values, before) << "a mirror wrote";
        EXPECT_EQ (processor.getDrWindowIndex(), 4);

        // A session of another band count, loaded while the parameter still says 31 bands.
        processor.setStateInformation (savedAt62Bands.getData(), (int) savedAt62Bands.getSize());
        pumpMessages (50);
        EXPECT_EQ (processor.getBandResolutionIndex(), 2);

        for (const auto* name : names)
            parameterNamed (processor, name).removeListener (&counter);

        return std::tuple { counter.values, counter.begun, counter.ended };
    };

    const auto closed = run (false);
    const auto open = run (true);
    EXPECT_EQ (open, closed) << "values " << std::get<0> (open) << " against " << std::get<0> (closed)
                             << ", gestures " << std::get<1> (open) << " against " << std::get<1> (closed);
}

TEST (AnalyzerToolbarsInTheEditor, AHostChangeOfTheWindowShowsItsWheelBriefly)
{
    QuillviewProcessor processor;
    QuillviewEditor editor (processor);
    PointerRobot robot (editor);
    pumpMessages (50);

    auto* window = editor.getToolbars().findCog ("Window");
    ASSERT_NE (window, nullptr);
    EXPECT_FALSE (window->getWheel().isVisible());

    auto& parameter = parameterNamed (processor, "DR Window");
    GestureCounter counter;
    parameter.addListener (&counter);

    // The host writes the parameter as automation does, without a gesture of ours.
    auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (&parameter);
    ASSERT_NE (ranged, nullptr);
    // Hosts write values scaled to 0..1, so index 5 is converted first. This write is the one
    // value the counter may see.
    ranged->setValueNotifyingHost (ranged->convertTo0to1 (5.0f));

    // Within a moment, however slow an instrumented build on a busy machine paints the window
    // meanwhile: the wheel's showing is caught as it happens, not looked for afterwards, as a
    // slow pump could let it show and fade between two looks.
    struct ShowCatcher  : juce::ComponentListener
    {
        // JUCE calls this for hiding as well as showing. The flag only ever goes up, so it still
        // holds after the wheel has faded.
        void componentVisibilityChanged (juce::Component& c) override   { shown = shown || c.isVisible(); }
        bool shown = false;
    } catcher;
    // Attached before any messages are pumped, since the window takes up the host's change from
    // there.
    window->getWheel().addComponentListener (&catcher);

    // Stops at the first showing, so the wait for the fade below starts close to it. The 5000 ms
    // are only a limit for a slow machine.
    for (int waited = 0; waited < 5000 && ! catcher.shown; waited += 10)
        pumpMessages (10);

    window->getWheel().removeComponentListener (&catcher);
    EXPECT_TRUE (catcher.shown) << "turned into view";
    EXPECT_EQ (editor.getToolbars().findButton ("Window")->getGlyphText(), "30");
    EXPECT_EQ (window->getIndex(), 5);

    pumpMessages (500);
    EXPECT_FALSE (window->getWheel().isVisible()) << "faded out about 200 ms later";
    EXPECT_EQ (counter.values, 1) << "the mirrored value is not sent back";
    EXPECT_EQ (counter.begun, 0);

    parameter.removeListener (&counter);
}

TEST (AnalyzerToolbarsInTheEditor, HelpTipSitsBesideTheControlInsideTheWindow)
{
    QuillviewProcessor processor;
    QuillviewEditor editor (processor);
    PointerRobot robot (editor);
    auto& toolbars = editor.getToolbars();

    robot.click (robot.centreOf (*toolbars.findButton ("Help")));

    struct Case { const char* name; bool toTheRight; };

    for (const auto& c : { Case { "Bands", true }, Case { "Snap", false }, Case { "Monitoring", true } })
    {
        auto& button = *toolbars.findButton (c.name);
        robot.moveTo (robot.centreOf (button));
        auto& tip = editor.getHelpTip();
        // The button's bounds are converted to the editor's coordinates, in which the tip is
        // placed.
        const auto anchor = editor.getLocalArea (&button, button.getLocalBounds());

        ASSERT_TRUE (tip.isVisible()) << c.name;
        EXPECT_EQ (tip.getWidth(), 240);
        // The gap is 10 px on either side. To the left of a control the tip's own width counts
        // too: 240 + 10 = 250.
        EXPECT_EQ (tip.getX(), c.toTheRight ? anchor.getRight() + 10 : anchor.getX() - 250) << c.name;
        EXPECT_GE (tip.getY(), 4);
        EXPECT_LE (tip.getBottom(), editor.getHeight() - 4) << c.name << ": kept inside near the bottom";

        if (std::string (c.name) == "Bands")
            keepPicture (editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f), "editor-help-tip");
    }

    robot.moveTo ({ 450.0f, 200.0f });
    EXPECT_FALSE (editor.getHelpTip().isVisible());
}

TEST (AnalyzerToolbarsInTheEditor, PicturesOfBothToolbarsWithWheelsAndOptions)
{
    QuillviewProcessor processor;
    // Added before the editor is built, so its badges have to pick up what the model already
    // contains.
    processor.annotations.measurements.add (new FrequencyMeasurement());
    processor.annotations.snapshots.add (new AnnotationSnapshot());
    QuillviewEditor editor (processor);
    PointerRobot robot (editor);
    auto& toolbars = editor.getToolbars();

    // Known to the toolbars only and not added to the model, so the Layers badge stays at 1 for
    // the measurement.
    FreehandStroke stroke;
    stroke.pointScale = 6;
    toolbars.setSelectedStroke (&stroke);
    robot.click (robot.centreOf (*toolbars.findButton ("Tilt")));
    robot.click (robot.centreOf (*toolbars.findButton ("Points")));
    // Long enough for the wheel that was closed to fade out, as it is checked for being invisible.
    pumpMessages (400);

    EXPECT_EQ (toolbars.findButton ("Layers")->getTextBadge(), "1");
    EXPECT_TRUE (toolbars.findCog ("Points")->getWheel().isVisible());
    EXPECT_FALSE (toolbars.findCog ("Tilt")->getWheel().isVisible()) << "pinning Points closed Tilt";

    // Swaps the wheels back, so the pictures show Tilt open beside the stroke's options.
    robot.click (robot.centreOf (*toolbars.findButton ("Tilt")));
    pumpMessages (400);

    for (const auto& [w, h] : { std::pair { 900, 568 }, std::pair { 1800, 1068 } })
    {
        editor.setSize (w, h);
        editor.rebuildDomeTexture();
        pumpMessages (50);
        keepPicture (editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f),
                     "editor-toolbars-" + juce::String (w) + "x" + juce::String (h));
    }

    // Both close-ups rely on the loop having ended at 1800 x 1068: the right bar is cut out from x
    // = 1600, which lies outside the smaller window.
    keepPicture (editor.createComponentSnapshot ({ 0, 0, 200, 568 }, true, 3.0f), "left-toolbar-zoomed");
    keepPicture (editor.createComponentSnapshot ({ 1600, 0, 200, 1068 }, true, 2.0f), "right-toolbar-zoomed");
}
