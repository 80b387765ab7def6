/*
 * Checks the note wrapping and frequency texts of the checklist rows, then drives the layers and
 * snapshots lists with a simulated pointer. Each rig holds a model, a panel built on it and a
 * pointer made on first use. A test changes the model, lets the panel rebuild its entries, and
 * works out click points from the tops and heights of those entries, with x choosing the column.
 * Results are read from the model, its undo states and the panel's callbacks. Fields written
 * directly need a call to annotationsUpdated before the entries can be relied on.
 */
#include "sidebars/LayersPanel.h"
#include "sidebars/SnapshotsPanel.h"
#include "tests/support/MessagePump.h"
#include "tests/support/PointerRobot.h"

#include <gtest/gtest.h>

namespace
{
    // Counts the model's announcements, so a test can show that a click caused none by comparing
    // the count before and after.
    struct ListenerCount : AnnotationModel::Listener
    {
        void annotationsChanged() override  { ++count; }
        int count = 0;
    };

    // A middle dot between spaces, written as UTF-8 bytes. The explicit CharPointer_UTF8 is needed
    // because a juce::String built from a plain char pointer expects ASCII.
    const juce::String dot (juce::CharPointer_UTF8 (" \xc2\xb7 "));
}

TEST (ChecklistRow, NotesWrapByWordsAndBreakOnlyAWordThatStartsALine)
{
    const auto wrap = [] (const juce::String& text) { return ChecklistRow::noteLines (text, 250, 0, -1); };
    // Measured in the rows' own font, as widths in another font would say nothing about where the
    // lines break.
    const auto width = [] (const juce::String& s) { return juce::GlyphArrangement::getStringBounds (ChecklistRow::noteFont(), s).getWidth(); };
    // 180 px are left for text in a row 250 px wide.
    const auto wrapWidth = 250.0f - 28.0f - 42.0f;

    EXPECT_EQ (wrap ("   "), juce::StringArray { "(no note)" });
    EXPECT_EQ (wrap ("Kick\n\nSnare"), (juce::StringArray { "Kick", "", "Snare" })) << "paragraphs keep their empty line";
    EXPECT_EQ (wrap ("a  b"), juce::StringArray { "a b" }) << "runs of spaces collapse";

    const auto longWord = juce::String::repeatedString ("W", 40);
    const auto broken = wrap (longWord);
    ASSERT_GT (broken.size(), 1);
    // Joining the pieces with nothing between them must give the word back, so a break neither
    // drops a character nor adds a hyphen.
    EXPECT_EQ (broken.joinIntoString (""), longWord) << "a first word broken between characters";

    for (const auto& line : broken)
        EXPECT_LE (width (line), wrapWidth);

    // This second line is wider than wrapWidth, which is why it is not measured like the others:
    // only a word that starts a paragraph is broken.
    EXPECT_EQ (wrap ("hi " + longWord), (juce::StringArray { "hi", longWord })) << "a later word moves whole, unbroken";

    const auto sentence = wrap ("The low end of the mix is muddy around two hundred hertz and needs a cut");
    EXPECT_GT (sentence.size(), 1);

    for (const auto& line : sentence)
        EXPECT_LE (width (line), wrapWidth);

    // One extra icon narrows the text from 180 to 162 px, which may add at most two lines to the
    // broken word.
    EXPECT_LT (ChecklistRow::noteLines (longWord, 250, 1, -1).size() - broken.size(), 3) << "the extra icon takes 18 px more";

    // A card shows the start of a long note, ending in an ellipsis: a note of megabytes (one
    // word, or many lines) is never laid out whole.
    const auto ellipsis = juce::String::fromUTF8 ("\xe2\x80\xa6");

    // A million characters each, in three shapes: one unbroken word, 200000 short paragraphs, and
    // one paragraph of 200000 words. Each has to stop at the line limit.
    for (const auto& huge : { juce::String::repeatedString ("<", 1000000), juce::String::repeatedString ("line\n", 200000),
                               juce::String::repeatedString ("word ", 200000) })
    {
        const auto lines = wrap (huge);
        EXPECT_EQ (lines.size(), ChecklistRow::maxNoteLines);
        EXPECT_TRUE (lines[lines.size() - 1].endsWith (ellipsis));
        // The first line is compared, since the last one has given up its end to the ellipsis.
        EXPECT_TRUE (huge.startsWith (lines[0]));
    }

    const auto fits = wrap ("Kick\nSnare");
    EXPECT_FALSE (fits[1].endsWith (ellipsis)) << "a note shown whole has no ellipsis";
}

TEST (ChecklistRow, FrequencyTexts)
{
    // Below 1000 the fraction is cut off, not rounded: 999.9 gives 999, where rounding would give
    // 1000. From 1000 on the text has one decimal and a k.
    const std::pair<float, const char*> single[] { { 440.0f, "440 Hz" }, { 999.9f, "999 Hz" }, { 1000.0f, "1.0k Hz" }, { 1500.0f, "1.5k Hz" } };

    for (const auto& [hz, text] : single)
        EXPECT_EQ (ChecklistRow::formatFrequency (hz), text);

    // The range runs from the lowest to the highest frequency whatever the order of the points,
    // here from the second point to the first.
    EXPECT_EQ (ChecklistRow::formatFrequencyRange ({ { 2500.0f, -1.0f }, { 100.0f, -3.0f }, { 300.0f, 0.0f } }), "100 Hz - 2.5k Hz");
    // Both ends would read 440 Hz, so a single text replaces the range.
    EXPECT_EQ (ChecklistRow::formatFrequencyRange ({ { 440.0f, -1.0f }, { 440.3f, -3.0f } }), "440 Hz");
    EXPECT_EQ (ChecklistRow::formatFrequencyRange ({}), "");
}

//==============================================================================
namespace
{
    struct LayersRig
    {
        LayersRig()
        {
            panel.setSize (250, 500);
            model.addListener (&listener);
        }

        // The destructor's body runs before any member is destroyed, so the listener is
        // unregistered while it and the model both still exist.
        ~LayersRig()  { model.removeListener (&listener); }

        // Gives the point at mid-height of an entry. The index counts headings too: with one meter
        // and one stroke the cards are 1 and 3. It is not range-checked, so the entries must be up
        // to date before the call.
        juce::Point<float> onCard (int index, float x)
        {
            const auto& e = panel.getContent().getEntries()[(size_t) index];
            return robot().at (panel.getContent(), { x, (float) e.top + (float) e.height / 2.0f });
        }

        // Made on first use, by which time the constructor has given the panel its size; tests
        // that never click make none.
        PointerRobot& robot()
        {
            if (pointer == nullptr)
                pointer = std::make_unique<PointerRobot> (panel);

            return *pointer;
        }

        // The order matters: the panel is built on the model and the pointer on the panel, and
        // they are destroyed in reverse.
        AnnotationModel model;
        LayersPanel panel { model };
        ListenerCount listener;
        std::unique_ptr<PointerRobot> pointer;
    };
}

TEST (LayersPanel, HeadingsAndCardsFollowTheDocument)
{
    LayersRig rig;
    EXPECT_TRUE (rig.panel.getContent().getEntries().empty());
    EXPECT_EQ (rig.panel.getContent().getHeight(), 1);

    rig.model.addMeasurement (1000.0f, {});
    auto* stroke = rig.model.addStroke ({ { 100.0f, -1.0f }, { 2500.0f, -2.0f } });
    stroke->note = "one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen";
    // The note was written straight into the record, which the model cannot notice, so the change
    // is announced by hand.
    rig.model.annotationsUpdated();

    const auto& entries = rig.panel.getContent().getEntries();
    // A heading and a card for the meter, then a heading and a card for the stroke.
    ASSERT_EQ (entries.size(), 4u);
    EXPECT_TRUE (entries[0].isHeading);
    EXPECT_EQ (entries[0].title, "Measurement");
    EXPECT_EQ (entries[1].lines, juce::StringArray { "1.0k Hz" });
    EXPECT_EQ (entries[1].height, 44) << "a card is at least 44 px";
    EXPECT_EQ (entries[2].title, "Drawing");
    EXPECT_EQ (entries[3].lines.size(), 3);
    EXPECT_EQ (entries[3].height, 62) << "three lines";

    // Removing through the model refreshes the panel by itself; no annotationsUpdated is needed
    // here.
    rig.model.removeMeasurement (rig.model.measurements[0]->id);
    EXPECT_EQ (rig.panel.getContent().getEntries()[0].title, "Drawing") << "no meters, no Measurement heading";
}

TEST (LayersPanel, CardClicksByColumn)
{
    LayersRig rig;
    juce::StringArray calls;
    rig.panel.onSelectMeasurement = [&] (const juce::Uuid&) { calls.add ("select meter"); };
    rig.panel.onSelectStroke = [&] (const juce::Uuid&) { calls.add ("select stroke"); };
    rig.panel.onItemDeleted = [&] { calls.add ("deleted"); };

    rig.model.addMeasurement (440.0f, {});
    rig.model.addStroke ({ { 100.0f, -1.0f }, { 200.0f, -2.0f } });
    rig.model.annotationsUpdated();
    auto& robot = rig.robot();

    // Columns of a card 250 px wide, by x: 15 is the check box, 100 the body, 220 the eye and 240
    // the cross.
    robot.click (rig.onCard (1, 100.0f));
    robot.click (rig.onCard (3, 100.0f));
    EXPECT_EQ (calls, (juce::StringArray { "select meter", "select stroke" }));

    // The check box: an undo step, the list repainted, the display not told.
    const auto undo = rig.model.undoStates.size();
    const auto notified = rig.listener.count;
    robot.click (rig.onCard (3, 15.0f));
    EXPECT_TRUE (rig.model.strokes[0]->completed);
    EXPECT_EQ (rig.model.undoStates.size(), undo + 1);
    EXPECT_EQ (rig.listener.count, notified);

    // The eye: one undo step each way.
    robot.click (rig.onCard (1, 250.0f - 30.0f));
    EXPECT_FALSE (rig.model.measurements[0]->visible);
    EXPECT_EQ (rig.model.undoStates.size(), undo + 2);
    rig.model.undo();
    EXPECT_TRUE (rig.model.measurements[0]->visible);

    // The cross deletes in one undo step.
    calls.clear();
    robot.click (rig.onCard (1, 250.0f - 10.0f));
    EXPECT_TRUE (rig.model.measurements.isEmpty());
    EXPECT_EQ (calls, juce::StringArray { "deleted" });
}

TEST (LayersPanel, MasterEyeAsksForTheOppositeOfTheFlag)
{
    LayersRig rig;
    std::vector<bool> asked;
    // Keeps every request, so a click that asked twice would fail as surely as one that asked for
    // the wrong state.
    rig.panel.onSetLayersVisible = [&] (bool shown) { asked.push_back (shown); };
    rig.robot().click (rig.robot().at (rig.panel, LayersPanel::masterEyeBoundsFor (250).getCentre().toFloat()));
    EXPECT_EQ (asked, std::vector<bool> { false });
}

TEST (LayersPanel, AClickOnACardWhoseRecordIsGoneReachesNothing)
{
    LayersRig rig;
    juce::StringArray calls;
    rig.panel.onSelectMeasurement = [&] (const juce::Uuid&) { calls.add ("select"); };
    rig.model.addMeasurement (440.0f, {});
    rig.model.annotationsUpdated();
    // Both points are taken while the card and its record still agree; the clicks then land on a
    // card that has outlived its record.
    const auto card = rig.onCard (1, 100.0f);
    const auto eye = rig.onCard (1, 220.0f);

    // The record leaves the document before the panel hears of it (as inside a restore).
    rig.model.measurements.clear();
    rig.robot().click (card);
    rig.robot().click (eye);
    // A repaint only marks the area as dirty, so messages have to run before a stale card can be
    // painted.
    rig.panel.getContent().repaint();
    pumpMessages (20);

    EXPECT_TRUE (calls.isEmpty());
    // Adding the measurement through the model left no undo step either, so any step found here
    // would come from the clicks.
    EXPECT_FALSE (rig.model.canUndo()) << "no undo step for a card that names nothing";
}

//==============================================================================
namespace
{
    // Each callback adds one word to calls, so a test compares which callbacks ran, in what order
    // and how often. The lambdas capture this, so a rig must stay where it was built.
    struct SnapshotsRig
    {
        SnapshotsRig()
        {
            panel.setSize (250, 600);
            panel.onSelectSnapshot = [this] (const juce::Uuid&) { calls.add ("select"); };
            panel.onOpenSnapshotNote = [this] (const juce::Uuid&) { calls.add ("note"); };
            panel.onExportSnapshot = [this] (const juce::Uuid&) { calls.add ("export"); };
            panel.onExportSnapshotData = [this] (const juce::Uuid&) { calls.add ("csv"); };
            panel.onLoadSpectrum = [this] { calls.add ("load"); };
            panel.onSnapshotDeleted = [this] { calls.add ("deleted"); };
        }

        // Adds a snapshot holding just the layers asked for: false or zero leaves that layer's
        // data empty, and it then gets no child row. The returned reference points at the model's
        // own record and is valid only while that record exists.
        AnnotationSnapshot& add (bool fft, int bands, int strokes, int meters)
        {
            SnapshotCaptureData data;
            data.source = AnalysisSource::stereo;

            if (fft)
                data.fftMagnitudes.assign (100, -50.0f);

            if (bands > 0)
            {
                // The count and the lengths of both vectors are kept equal, one value per band.
                data.bandCount = bands;
                data.bandMagnitudes.assign ((size_t) bands, -40.0f);
                data.bandDrMin.assign ((size_t) bands, -50.0f);
            }

            for (int i = 0; i < strokes; ++i)
            {
                FreehandStroke s;
                s.points = { { 100.0f, -10.0f }, { 2500.0f, -10.0f } };
                data.capturedStrokes.push_back (s);
            }

            for (int i = 0; i < meters; ++i)
            {
                CapturedMeter m;
                // The first meter differs from the later ones so that their rows can be told apart
                // by text: 440 Hz and 1.5k Hz.
                m.freq = i == 0 ? 440.0f : 1500.0f;
                m.level = -12.4f; m.drMin = -20.0f; m.drMax = -8.0f;
                data.capturedMeters.push_back (m);
            }

            auto& snapshot = *model.addSnapshot (std::move (data));
            snapshot.note.clear();   // the model names new snapshots; these have no note
            model.annotationsUpdated();
            return snapshot;
        }

        // Entry 0 is the snapshot's header and its children follow: with all four layers present
        // once, 1 is the FFT, 2 the RTA, 3 the drawing and 4 the meter. Call it only after the
        // entries have been rebuilt.
        juce::Point<float> onEntry (int index, float x)
        {
            const auto& e = panel.getContent().getEntries()[(size_t) index];
            return robot().at (panel.getContent(), { x, (float) e.top + (float) e.height / 2.0f });
        }

        PointerRobot& robot()
        {
            if (pointer == nullptr)
                pointer = std::make_unique<PointerRobot> (panel);

            return *pointer;
        }

        AnnotationModel model;
        SnapshotsPanel panel { model };
        std::unique_ptr<PointerRobot> pointer;
        juce::StringArray calls;
    };
}

TEST (SnapshotsPanel, SummariesAndChildRows)
{
    using Kind = SnapshotsPanel::Content::Kind;
    struct Case { bool fft; int bands, strokes, meters; const char* summary; std::vector<Kind> children; };
    // The summary leaves out absent layers and uses the singular for one. The children keep the
    // same order, but drawings and meters get a row each: two of both under one RTA make five
    // rows.
    const Case cases[] {
        { true,  31, 1, 1, "St · FFT · 31-band RTA · 1 drawing · 1 meter", { Kind::Fft, Kind::Rta, Kind::Drawing, Kind::Meter } },
        { false, 62, 2, 2, "St · 62-band RTA · 2 drawings · 2 meters",      { Kind::Rta, Kind::Drawing, Kind::Drawing, Kind::Meter, Kind::Meter } },
        { true,  0,  0, 0, "St · FFT",                                      { Kind::Fft } },
    };

    for (const auto& c : cases)
    {
        SnapshotsRig rig;
        rig.add (c.fft, c.bands, c.strokes, c.meters);
        const auto& entries = rig.panel.getContent().getEntries();

        // Asserted, not just expected, because the loop below indexes one entry past the header
        // for each child.
        ASSERT_EQ (entries.size(), c.children.size() + 1) << c.summary;
        EXPECT_EQ (entries[0].summary, juce::String (juce::CharPointer_UTF8 (c.summary)));
        EXPECT_EQ (entries[0].lines, juce::StringArray { "(no note)" });
        // One line of 16 px plus 28 px makes a header of 44; a child row adds only 6 px and is 22
        // high.
        EXPECT_EQ (entries[0].height, 16 + 28);

        for (size_t i = 0; i < c.children.size(); ++i)
        {
            EXPECT_EQ (entries[i + 1].kind, c.children[i]) << c.summary << " row " << i;
            EXPECT_EQ (entries[i + 1].height, 16 + 6);
        }
    }

    SnapshotsRig rig;
    rig.add (false, 31, 1, 2);
    const auto& entries = rig.panel.getContent().getEntries();
    // With no FFT the RTA moves up to row 1, followed by the drawing and the two meters.
    EXPECT_EQ (entries[1].lines[0], "RTA" + dot + "31 bands");
    EXPECT_EQ (entries[2].lines[0], "100 Hz - 2.5k Hz");
    EXPECT_EQ (entries[3].lines[0], "440 Hz");
    EXPECT_EQ (entries[4].lines[0], "1.5k Hz");
}

TEST (SnapshotsPanel, ColumnsOfTheHeaderAndTheChildEyes)
{
    SnapshotsRig rig;
    auto& snapshot = rig.add (true, 31, 1, 1);
    auto& robot = rig.robot();
    constexpr float w = 250.0f;

    // Header columns counted from the right edge: 10 is the cross, 30 the eye, 50 the export and
    // 70 the table icon. A click at x 50 selects.
    robot.click (rig.onEntry (0, 50.0f));
    robot.click (rig.onEntry (0, w - 50.0f));
    robot.click (rig.onEntry (0, w - 70.0f));
    robot.click (robot.at (rig.panel, rig.panel.titleButtonBounds().getCentre().toFloat()));
    EXPECT_EQ (rig.calls, (juce::StringArray { "select", "export", "csv", "load" }));
    rig.calls.clear();

    // A double-click on the table icon exports once and opens no note.
    robot.press (rig.onEntry (0, w - 70.0f));
    robot.release (rig.onEntry (0, w - 70.0f));
    robot.press (rig.onEntry (0, w - 70.0f));
    robot.release (rig.onEntry (0, w - 70.0f));
    EXPECT_EQ (rig.calls, (juce::StringArray { "csv" }));
    rig.calls.clear();

    // Each eye is one undo step; undo restores the flag.
    robot.click (rig.onEntry (2, w - 30.0f));   // the RTA row
    EXPECT_FALSE (snapshot.rtaLayerVisible);
    // The first undo step of this test: adding the snapshot, selecting and exporting recorded
    // none.
    EXPECT_EQ (rig.model.undoStates.size(), 1);
    robot.click (rig.onEntry (0, w - 30.0f));
    EXPECT_FALSE (rig.model.snapshots[0]->visible);
    EXPECT_EQ (rig.model.undoStates.size(), 2);
    rig.model.undo();
    EXPECT_TRUE (rig.model.snapshots[0]->visible);
    // Undo takes back only the latest step, so the header's eye is open again while the RTA row
    // stays hidden.
    EXPECT_FALSE (rig.model.snapshots[0]->rtaLayerVisible);

    // A child row outside its eye does nothing.
    robot.click (rig.onEntry (1, 50.0f));
    // The list was last cleared before the eye clicks, so this also shows that toggling an eye
    // runs none of the recorded callbacks.
    EXPECT_TRUE (rig.calls.isEmpty());

    // A double-click on the header's eye toggles by its first click and opens no note.
    rig.calls.clear();
    const auto eye = rig.onEntry (0, w - 30.0f);
    robot.press (eye);
    robot.release (eye);
    robot.press (eye);
    robot.release (eye);
    // The snapshot was visible before, so a second toggle would have made it visible again; false
    // means that exactly one took effect.
    EXPECT_FALSE (rig.model.snapshots[0]->visible);
    EXPECT_FALSE (rig.calls.contains ("note"));

    // The cross deletes.
    robot.click (rig.onEntry (0, w - 10.0f));
    EXPECT_TRUE (rig.model.snapshots.isEmpty());
    EXPECT_TRUE (rig.calls.contains ("deleted"));
}

TEST (SnapshotsPanel, AClickOnARowWhoseSnapshotIsGoneReachesNothing)
{
    SnapshotsRig rig;
    rig.add (true, 31, 1, 1);
    const auto header = rig.onEntry (0, 50.0f);
    // Row 3 is the drawing, and 220 is its eye column. Both points are worked out while the
    // snapshot is still there.
    const auto childEye = rig.onEntry (3, 220.0f);

    rig.model.snapshots.clear();   // gone before the panel hears of it
    rig.robot().click (header);
    rig.robot().click (childEye);
    rig.panel.getContent().repaint();
    pumpMessages (20);

    EXPECT_TRUE (rig.calls.isEmpty());
}
