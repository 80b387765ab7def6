/*
 * Exercises the annotation model directly: how it hands out colours and names, when it notifies
 * and how its undo history moves. Apart from the colour lookup, which needs no model, each test
 * builds its own, so nothing carries over between tests. Within a test the order of calls matters,
 * since later expectations count on the items, counters and history left by earlier ones. The undo
 * tests also read the stored states and the index into them, so they hold the model to that layout
 * as well as to its visible behaviour.
 */
#include "model/AnnotationModel.h"
#include "tests/support/NotificationCounter.h"

#include <gtest/gtest.h>

namespace
{
    // A flat spectrum, the same level in every bin, with the other capture fields left at their
    // defaults. The count is cast to an unsigned size, so it must not be negative.
    SnapshotCaptureData captureWithSpectrum (int bins, float level)
    {
        SnapshotCaptureData data;
        data.fftMagnitudes.assign ((size_t) bins, level);
        return data;
    }
}

TEST (AnnotationModel, MetersAndStrokesCycleThroughThePalette)
{
    AnnotationModel model;
    // This meter uses up the first colour; clearing must also rewind the colour counter, or the
    // next meter would start at entry 1.
    model.addMeasurement (100.0f, {});
    model.clearAll();

    EXPECT_EQ (model.addMeasurement (100.0f, "a")->colour, juce::Colour (0xffff6b6b));
    EXPECT_EQ (model.addStroke ({ { 100.0f, -10.0f }, { 200.0f, -20.0f } })->colour, juce::Colour (0xff00c9db));
    EXPECT_EQ (model.addMeasurement (300.0f, "b")->colour, juce::Colour (0xffffd93d));

    // Meters and strokes draw on one counter: the three items above took entries 0, 1 and 2. These
    // six take 3 to 8, so the next one wraps round to 0.
    for (int i = 3; i < 9; ++i)
        model.addMeasurement (1000.0f, {});

    EXPECT_EQ (model.addMeasurement (1000.0f, {})->colour, AnnotationModel::getPaletteColour (0)) << "the tenth item";
}

TEST (AnnotationModel, FindsThePaletteIndexOfAnyColour)
{
    // The last row is one step of red away from entry 0 (0xffff6b6b), so a near miss still finds
    // its entry.
    const std::pair<juce::uint32, int> cases[] {
        { 0xff00c9db, 1 },     // exact
        { 0x8000c9db, 1 },     // no exact match: nearest by RGB, alpha ignored
        { 0xff000000, 3 },     // black is nearest to 0xff6bcb77
        { 0xffffffff, 8 },
        { 0xfffe6b6b, 0 },
    };

    for (const auto& [argb, index] : cases)
        EXPECT_EQ (AnnotationModel::paletteIndexForColour (juce::Colour (argb)), index) << std::hex << argb;
}

TEST (AnnotationModel, NamesSnapshotsByACounterThatSurvivesLoads)
{
    AnnotationModel model;
    EXPECT_EQ (model.addSnapshot (captureWithSpectrum (4, -20.0f))->note, "Snapshot 1");
    EXPECT_EQ (model.addSnapshot (captureWithSpectrum (4, -30.0f))->note, "Snapshot 2");

    // The model is loaded from its own saved state: the two snapshots are replaced, not doubled,
    // and numbering goes on at 3. Only clearAll starts it at 1 again.
    const auto saved = model.toXml();
    model.fromXml (*saved);
    EXPECT_EQ (model.snapshots.size(), 2);
    EXPECT_EQ (model.addSnapshot (captureWithSpectrum (4, -30.0f))->note, "Snapshot 3");

    model.clearAll();
    EXPECT_EQ (model.addSnapshot (captureWithSpectrum (4, -30.0f))->note, "Snapshot 1");
}

TEST (AnnotationModel, RemovalNotifiesAsEachOperationPromises)
{
    AnnotationModel model;
    auto* band = model.bands.add (std::make_unique<AnnotationBand>());
    auto* modification = model.modifications.add (std::make_unique<BandModification>());
    modification->bandId = band->id;
    // A default juce::Uuid is random, so this modification points to a band that does not exist.
    auto* orphan = model.modifications.add (std::make_unique<BandModification>());
    orphan->bandId = juce::Uuid();
    // The ids are copied, so the cases below do not depend on items that are removed along the
    // way.
    const auto strokeId = model.addStroke ({ { 100.0f, 0.0f }, { 200.0f, 0.0f } })->id;
    const auto snapshotId = model.addSnapshot (captureWithSpectrum (2, 0.0f))->id;
    const auto meterId = model.addMeasurement (500.0f, {})->id;

    struct Case { const char* name; std::function<void()> act; int notifications; };
    // The cases share one model and run in this order. Removing the known band takes its
    // modification too, yet notifies once, not twice.
    const Case cases[] {
        { "unknown meter still notifies",   [&] { model.removeMeasurement (juce::Uuid()); },  1 },
        { "known meter",                    [&] { model.removeMeasurement (meterId); },       1 },
        { "unknown stroke is silent",       [&] { model.removeStroke (juce::Uuid()); },       0 },
        { "known stroke",                   [&] { model.removeStroke (strokeId); },           1 },
        { "unknown snapshot is silent",     [&] { model.removeSnapshot (juce::Uuid()); },     0 },
        { "known snapshot",                 [&] { model.removeSnapshot (snapshotId); },       1 },
        { "missing band still clears its modifications", [&] { model.removeBand (orphan->bandId); }, 1 },
        { "known band",                     [&] { model.removeBand (band->id); },             1 },
    };

    for (const auto& c : cases)
    {
        // A fresh counter for each case, so that a count covers that one call.
        NotificationCounter counter (model);
        c.act();
        EXPECT_EQ (counter.count, c.notifications) << c.name;
    }

    EXPECT_TRUE (model.measurements.isEmpty());
    EXPECT_TRUE (model.strokes.isEmpty());
    EXPECT_TRUE (model.snapshots.isEmpty());
    EXPECT_TRUE (model.bands.isEmpty());
    EXPECT_TRUE (model.modifications.isEmpty());
}

TEST (AnnotationModel, ClampsSnapshotOpacityAndSkipsUnchangedValues)
{
    AnnotationModel model;
    auto* snapshot = model.addSnapshot (captureWithSpectrum (2, 0.0f));
    // Attached after the snapshot is added, so the adding is not counted.
    NotificationCounter counter (model);

    model.setSnapshotOpacityIndex (snapshot->id, 9);
    EXPECT_EQ (snapshot->opacity, 5);
    model.setSnapshotOpacityIndex (snapshot->id, -3);
    EXPECT_EQ (snapshot->opacity, 0);
    // The index is held to 0 to 5, so -3 has already become 0: setting 0 changes nothing and the
    // count stays at 2.
    model.setSnapshotOpacityIndex (snapshot->id, 0);
    EXPECT_EQ (counter.count, 2);

    // A new snapshot already has this colour, so nothing is sent.
    model.setSnapshotColour (snapshot->id, juce::Colour (0xffffffff));
    EXPECT_EQ (counter.count, 2);
    model.setSnapshotColour (snapshot->id, juce::Colour (0xff38bdf8));
    EXPECT_EQ (counter.count, 3);
    model.setSnapshotColour (juce::Uuid(), juce::Colour (0xff000000));
    EXPECT_EQ (counter.count, 3);
}

TEST (AnnotationModel, UndoAndRedoWalkTheHistory)
{
    AnnotationModel model;
    const auto meterCount = [&] { return model.measurements.size(); };

    // States A, B, C are stored before edits 1, 2, 3; the document is then in state D.
    for (int edit = 1; edit <= 3; ++edit)
    {
        model.pushUndoState();
        model.addMeasurement (100.0f * (float) edit, {});
    }

    EXPECT_TRUE (model.canUndo());
    EXPECT_FALSE (model.canRedo());

    model.undo();   // stores D, restores C
    // The first undo appends the live document, making four states, and steps the index from 3 to
    // 2. Without that stored D, the last redo below would have nothing to return to.
    EXPECT_EQ (model.undoIndex, 2);
    EXPECT_EQ (model.undoStates.size(), 4);
    EXPECT_EQ (meterCount(), 2);

    model.undo();   // B
    EXPECT_EQ (meterCount(), 1);
    model.redo();   // C
    EXPECT_EQ (meterCount(), 2);
    model.redo();   // D
    EXPECT_EQ (meterCount(), 3);
    EXPECT_EQ (model.undoIndex, 3);
    EXPECT_FALSE (model.canRedo());
    EXPECT_TRUE (model.canUndo());

    model.undo();
    model.undo();   // B again; a new edit now discards the redo tail
    model.pushUndoState();
    // The index stood at 1, so the push drops the states from there on and stores B anew: two
    // states, with the index just past the last.
    EXPECT_EQ (model.undoStates.size(), model.undoIndex);
    EXPECT_EQ (model.undoIndex, 2);
    EXPECT_FALSE (model.canRedo());

    model.redo();   // nothing to redo
    EXPECT_EQ (meterCount(), 1);
}

TEST (AnnotationModel, KeepsAtMostOneHundredUndoStates)
{
    AnnotationModel model;

    // The states stored hold 0 to 100 meters, one more than the limit, so the last push drops the
    // empty one. The live document has 101.
    for (int i = 0; i < 101; ++i)
    {
        model.pushUndoState();
        model.addMeasurement (20.0f + (float) i, {});
    }

    EXPECT_EQ (model.undoStates.size(), 100);
    EXPECT_EQ (model.undoIndex, 100);

    // The oldest state (the empty document) is gone: undoing all the way leaves one meter.
    while (model.canUndo())
        model.undo();

    EXPECT_EQ (model.measurements.size(), 1);
}

TEST (AnnotationModel, UndoStepsShareTheTextOfUnchangedSnapshots)
{
    AnnotationModel model;
    model.addSnapshot (captureWithSpectrum (131073, -42.0f));

    model.pushUndoState();
    model.addMeasurement (440.0f, {});
    model.pushUndoState();
    model.undo();   // the snapshot is read back from a stored state
    // The undo left the index at 1, so this push replaces the second state with one written from
    // the snapshot just read back. The comparison below therefore covers a round trip through
    // loading.
    model.pushUndoState();

    const auto textOf = [] (const juce::XmlElement& state)
    {
        return state.getChildByName ("Snapshot")->getStringAttribute ("fftMagnitudes");
    };

    // An assertion that stops the test, because both states are indexed next.
    ASSERT_EQ (model.undoStates.size(), 2);
    // juce::String shares its storage between copies, so equal addresses mean one text in memory,
    // where equal contents would also pass for separate copies. The stored state keeps the text
    // alive after the returned copy is gone.
    const auto* shared = textOf (*model.undoStates[0]).getCharPointer().getAddress();

    EXPECT_EQ (textOf (*model.undoStates[1]).getCharPointer().getAddress(), shared);
    EXPECT_EQ (textOf (*model.toXml()).getCharPointer().getAddress(), shared);
}
