/*
 * Tests the annotation layer on its own, without the editor around it. LayerRig joins a model, a
 * viewport range and a layer of fixed size, so that pixel positions follow from simple formulas;
 * band levels and meter readings are fed in through the layer's callbacks. The tests act by
 * pointer, by key press or by direct calls, then read the model, the selection or painted
 * pictures. Table tests that change the model build a new rig for each case, so undo history and
 * selection start out empty. The painting tests compare pixels with a second picture of the same
 * scene made another way.
 */
#include "annotation/AnnotationLayer.h"
#include "tests/support/MessagePump.h"
#include "tests/support/Pictures.h"
#include "tests/support/PointerRobot.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
    /** A 1000 x 500 layer over 20 Hz to 20 kHz and -90 to +4 dB, in a window of its own. */
    struct LayerRig
    {
        // The callback holds the rig's address, so a rig has to stay where it was made.
        LayerRig()
        {
            layer.setBounds (0, 0, 1000, 500);
            layer.onSelectionChanged = [this] { ++selectionChanges; };
        }

        // 20 Hz gives 0 and 20 kHz gives 1000; 1000 Hz gives 1000 * log 50 / log 1000, about 566.
        float x (float f) const     { return 1000.0f * std::log (f / 20.0f) / std::log (1000.0f); }
        // +4 dB is the top edge and -90 dB the bottom; -43 dB lies half way at 250. One pixel is
        // 94 / 500 = 0.188 dB.
        float y (float db) const    { return 500.0f * (1.0f - (db + 90.0f) / 94.0f); }
        juce::Point<float> at (float f, float db) const  { return { x (f), y (db) }; }

        // Made on first use, so tests that never touch the pointer do without one.
        PointerRobot& robot()
        {
            if (pointer == nullptr)
                pointer = std::make_unique<PointerRobot> (layer);

            return *pointer;
        }

        FreehandStroke& addStroke (std::vector<StrokePoint> points)
        {
            return *model.addStroke (std::move (points));
        }

        // The order of the members counts: the layer is built on the model and the range and must
        // go before them, and the robot, which works on the layer, must go before the layer.
        AnnotationModel model;
        ViewportRange range;
        AnnotationLayer layer { model, range };
        std::unique_ptr<PointerRobot> pointer;
        int selectionChanges = 0;
    };

    float bandCentre (float f, int n)
    {
        // With 31 bands, 1000 Hz comes to 17.56, so band 17, whose centre is 20 * 1000^(17.5 /
        // 31), about 988 Hz. The limit keeps 20 kHz itself, which would come to n, in the last
        // band.
        const auto k = juce::jlimit (0, n - 1, (int) std::floor (std::log (f / 20.0f) / std::log (1000.0f) * (float) n));
        return 20.0f * std::pow (1000.0f, ((float) k + 0.5f) / (float) n);
    }
}

// With bars shown a band takes one meter, placed at its centre; without bars the click's own
// frequency counts, and a meter too close by ratio blocks a new one.
TEST (AnnotationLayer, MeasureSnapsToBandCentresAndNeverDoublesAMeter)
{
    struct Case
    {
        const char* what;
        int visibleBands;
        std::vector<std::pair<float, bool>> existing;   // frequency, visible
        float clickAt;
        float expected;                                  // 0: nothing added
    };

    // 1030 Hz comes to 17.69 of 31 bands and so shares band 17 with 1000 Hz. Without bars, 1110 Hz
    // is 11 % above the existing meter and is refused, 1150 Hz is 15 % above and is accepted.
    const Case cases[] {
        { "bars shown: the band's centre",           31, {},                   1000.0f, bandCentre (1000.0f, 31) },
        { "bars shown: a meter already in the band", 31, { { bandCentre (1000.0f, 31), true } }, 1030.0f, 0.0f },
        { "a hidden meter counts too",               31, { { bandCentre (1000.0f, 31), false } }, 1000.0f, 0.0f },
        { "bars hidden: exactly where clicked",      0,  {},                   1000.0f, 1000.0f },
        { "bars hidden: within 12 %",                0,  { { 1000.0f, true } }, 1110.0f, 0.0f },
        { "bars hidden: beyond 12 %",                0,  { { 1000.0f, true } }, 1150.0f, 1150.0f },
        { "bars hidden: the left end is 20 Hz",      0,  {},                   20.0f,   20.0f },
    };

    for (const auto& c : cases)
    {
        LayerRig rig;
        rig.layer.getVisibleBandCount = [&c] { return c.visibleBands; };
        rig.layer.getHostTimeSeconds = [] { return 12.5; };

        for (const auto& [f, visible] : c.existing)
            rig.model.addMeasurement (f, {})->visible = visible;

        // Meters already there are part of the case, so the checks compare with this count.
        const auto before = rig.model.measurements.size();
        rig.robot().click ({ rig.x (c.clickAt), 200.0f });

        // A refused click must leave no trace. The undo check works because adding meters directly
        // to the model, as the setup does, pushes no undo step.
        if (c.expected <= 0.0f)
        {
            EXPECT_EQ (rig.model.measurements.size(), before) << c.what;
            EXPECT_EQ (rig.selectionChanges, 0) << c.what << ": the selection stays as it was";
            EXPECT_FALSE (rig.model.canUndo()) << c.what << ": no undo step";
            continue;
        }

        ASSERT_EQ (rig.model.measurements.size(), before + 1) << c.what;
        const auto* meter = rig.model.measurements.getLast();
        // The frequency comes back from a pixel position, so it is compared within a
        // ten-thousandth, about 0.1 Hz at 1000 Hz. The time stamp is handed through as it is and
        // compared exactly.
        EXPECT_NEAR (meter->freq, c.expected, c.expected * 1e-4f) << c.what;
        EXPECT_EQ (meter->timeline, 12.5) << c.what;
        EXPECT_EQ (rig.layer.getSelectedMeasurementId(), meter->id) << c.what;
        EXPECT_TRUE (rig.model.canUndo()) << c.what;
    }
}

// Follows a stroke from the pointer to the stored points and their caps.
TEST (AnnotationLayer, PencilStrokesAreSimplifiedClampedAndCapped)
{
    LayerRig rig;
    rig.layer.setToolMode (ToolMode::Pencil);
    // Stands in for the analyser's bands. The answer false outside 20 Hz to 20 kHz is what sends a
    // cap back to the drawn level.
    rig.layer.bandDanceDataAt = [] (float f, float& level, float& activity, float& lo, float& hi)
    {
        if (f < 20.0f || f > 20000.0f)
            return false;

        level = -30.0f; activity = 0.5f; lo = -40.0f; hi = -20.0f;
        return true;
    };

    // A straight drag of many points keeps its two ends.
    auto& robot = rig.robot();
    robot.press (rig.at (100.0f, -50.0f));

    // Forty steps of 10 pixels at one height: the points between the ends lie on the line and are
    // dropped.
    for (int i = 1; i <= 40; ++i)
        robot.dragTo (rig.at (100.0f, -50.0f).translated (10.0f * (float) i, 0.0f));

    robot.release (rig.at (100.0f, -50.0f).translated (400.0f, 0.0f));

    ASSERT_EQ (rig.model.strokes.size(), 1);
    const auto& straight = *rig.model.strokes[0];
    ASSERT_EQ (straight.points.size(), 2u);
    EXPECT_NEAR (straight.points[0].first, 100.0f, 0.5f);
    EXPECT_NEAR (straight.points[0].second, -50.0f, 0.2f);
    // The caps take the band's level of -30 dB and not the drawn -50 dB.
    EXPECT_EQ (straight.caps, (std::vector<float> { -30.0f, -30.0f })) << "caps from the band levels";
    EXPECT_EQ (straight.sourceCaps, straight.caps);
    EXPECT_EQ (rig.layer.getSelectedStrokeId(), straight.id) << "a new stroke comes up selected";

    // A drag that leaves the display on the left and below is stored clamped; outside the
    // bands the caps fall back to the drawn levels.
    robot.press ({ 30.0f, 400.0f });
    // The drag ends at x = -300, which would be 20 * 1000^-0.3, about 2.5 Hz, and at y = 1400,
    // which would be about -259 dB. Both are far past the limits of 17 Hz and -125 dB that the
    // stored point must keep to.
    robot.dragTo ({ -200.0f, 700.0f });
    robot.dragTo ({ -300.0f, 1400.0f });
    robot.release ({ -300.0f, 1400.0f });

    ASSERT_EQ (rig.model.strokes.size(), 2);
    const auto& clamped = *rig.model.strokes[1];
    EXPECT_EQ (clamped.points.back().first, 17.0f);
    EXPECT_EQ (clamped.points.back().second, -125.0f);
    // 17 Hz is below the bands, so the callback gives no data and the cap equals the clamped
    // level.
    EXPECT_EQ (clamped.caps.back(), -125.0f);

    // A press and release without movement adds nothing but leaves its undo step.
    const auto undoSteps = rig.model.undoStates.size();
    robot.click ({ 500.0f, 250.0f });
    EXPECT_EQ (rig.model.strokes.size(), 2);
    // The undo step is pushed at the press, before it is known whether a stroke will come of it.
    EXPECT_EQ (rig.model.undoStates.size(), undoSteps + 1);
}

// A point is kept for its distance from the line between the points kept around it, not for its
// distance from its neighbours.
TEST (AnnotationLayer, SimplificationKeepsWhatBendsMoreThanTwoPixels)
{
    using P = juce::Point<float>;
    struct Case { const char* what; std::vector<P> in; std::vector<P> out; };
    // In the V, (5, 5) and (15, 5) lie on the straight legs and go, while the corner is 10 pixels
    // off the base and stays. In the loop both ends coincide, so they span no line; (10, 10) is
    // 14.1 pixels from them, and (10, 0) is 7.1 pixels from the diagonal, so both stay.
    const Case cases[] {
        { "two points stay",          { { 0, 0 }, { 0.5f, 0 } },                              { { 0, 0 }, { 0.5f, 0 } } },
        { "a straight run",           { { 0, 0 }, { 10, 0 }, { 20, 0 }, { 30, 0 } },          { { 0, 0 }, { 30, 0 } } },
        { "a 1.9 px bump goes",       { { 0, 0 }, { 10, 1.9f }, { 20, 0 } },                  { { 0, 0 }, { 20, 0 } } },
        { "a 2.1 px bump stays",      { { 0, 0 }, { 10, 2.1f }, { 20, 0 } },                  { { 0, 0 }, { 10, 2.1f }, { 20, 0 } } },
        { "a V keeps its corner",     { { 0, 0 }, { 5, 5 }, { 10, 10 }, { 15, 5 }, { 20, 0 } }, { { 0, 0 }, { 10, 10 }, { 20, 0 } } },
        { "a loop back to the start", { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 0 } },          { { 0, 0 }, { 10, 0 }, { 10, 10 }, { 0, 0 } } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (AnnotationLayer::simplify (c.in, 2.0f), c.out) << c.what;
}

// Pins the reach of each kind of item, with points just inside and just outside it.
TEST (AnnotationLayer, HitTestsFollowTheirDistancesAndVisibility)
{
    LayerRig rig;
    auto* meter = rig.model.addMeasurement (1000.0f, {});
    auto& stroke = rig.addStroke ({ { 100.0f, -40.0f }, { 1000.0f, -40.0f } });
    const auto mx = rig.x (1000.0f);

    // A meter is hit along its vertical line, so the height plays no part. Its reach ends just
    // short of 8 pixels, whereas a stroke is still hit at 6.
    EXPECT_EQ (rig.layer.hitTestMeasurement ({ mx + 7.9f, 10.0f }), meter);
    EXPECT_EQ (rig.layer.hitTestMeasurement ({ mx - 8.0f, 10.0f }), nullptr) << "8 px is out";
    EXPECT_EQ (rig.layer.hitTestStroke ({ rig.x (300.0f), rig.y (-40.0f) + 6.0f }), stroke.id);
    EXPECT_TRUE (rig.layer.hitTestStroke ({ rig.x (300.0f), rig.y (-40.0f) + 6.5f }).isNull());

    // The nearer of two meters wins.
    auto* neighbour = rig.model.addMeasurement (1040.0f, {});
    // 1040 Hz lies 5.7 pixels to the right of 1000 Hz, so this point is 1 pixel from one meter and
    // 4.7 from the other, within reach of both.
    EXPECT_EQ (rig.layer.hitTestMeasurement ({ rig.x (1040.0f) - 1.0f, 10.0f }), neighbour);

    meter->visible = false;
    // Not a check for null: the neighbour, 5.7 pixels away, is in reach and may be hit instead.
    EXPECT_NE (rig.layer.hitTestMeasurement ({ mx, 10.0f }), meter) << "hidden meters are not hit";

    rig.model.layersVisible = false;
    EXPECT_EQ (rig.layer.hitTestMeasurement ({ rig.x (1040.0f), 10.0f }), nullptr);
    EXPECT_TRUE (rig.layer.hitTestStroke ({ rig.x (300.0f), rig.y (-40.0f) }).isNull());

    // Bands: the smallest distance wins, a single line only within 6 px.
    auto* wide = rig.model.bands.add (new AnnotationBand());
    // Type 0 carries two frequencies in hertz, type 1 two levels in dB. Equal values make a single
    // line, which has no inside and is hit by distance alone.
    wide->type = 0; wide->value1 = 200.0f; wide->value2 = 2000.0f;
    auto* line = rig.model.bands.add (new AnnotationBand());
    line->type = 1; line->value1 = -20.0f; line->value2 = -20.0f;

    EXPECT_EQ (rig.layer.hitTestBand ({ rig.x (500.0f), rig.y (-60.0f) }), wide);
    // The point is 3 pixels from the line, but the wide band covers the full height between its
    // frequencies, so its distance of 0 wins. At 5000 Hz the line has no rival, and at exactly 6
    // pixels it is out of reach.
    EXPECT_EQ (rig.layer.hitTestBand ({ rig.x (500.0f), rig.y (-20.0f) + 3.0f }), wide) << "inside the wide band: distance 0";
    EXPECT_EQ (rig.layer.hitTestBand ({ rig.x (5000.0f), rig.y (-20.0f) + 3.0f }), line);
    EXPECT_EQ (rig.layer.hitTestBand ({ rig.x (5000.0f), rig.y (-20.0f) + 6.0f }), nullptr);
}

// The curve lies at -60 dB and the bars reach from -30 to -20 dB, which leaves a gap for a miss
// between them.
TEST (AnnotationLayer, SnapshotsAreHitOnTheirCurveAndTheirBars)
{
    LayerRig rig;
    SnapshotCaptureData data;
    data.sampleRate = 48000.0;
    data.fftSize = 8192;
    // An FFT of 8192 samples has 8192 / 2 + 1 = 4097 bins, one magnitude for each.
    data.fftMagnitudes.assign (4097, -60.0f);
    data.bandCount = 31;
    data.bandMagnitudes.assign (31, -20.0f);
    data.bandDrMin.assign (31, -30.0f);
    auto* snapshot = rig.model.addSnapshot (std::move (data));

    EXPECT_EQ (rig.layer.hitTestSnapshot ({ 500.0f, rig.y (-60.0f) + 7.0f }), snapshot) << "on the curve";
    EXPECT_EQ (rig.layer.hitTestSnapshot ({ 500.0f, rig.y (-25.0f) }), snapshot) << "inside a bar's DR range";
    EXPECT_EQ (rig.layer.hitTestSnapshot ({ 500.0f, rig.y (-30.0f) + 7.0f }), snapshot) << "just under its floor";
    // -45 dB is 15 dB from the floor of the bars and from the curve, about 80 pixels either way.
    EXPECT_EQ (rig.layer.hitTestSnapshot ({ 500.0f, rig.y (-45.0f) }), nullptr) << "between bars and curve";

    // With the bars switched off the same point misses, so hidden layers take no part in the hit
    // test.
    snapshot->rtaLayerVisible = false;
    EXPECT_EQ (rig.layer.hitTestSnapshot ({ 500.0f, rig.y (-25.0f) }), nullptr);

    // The two switches are separate: layersVisible covers meters and strokes, and only
    // snapshotsVisible takes the snapshots away.
    rig.model.layersVisible = false;
    EXPECT_EQ (rig.layer.hitTestSnapshot ({ 500.0f, rig.y (-60.0f) }), snapshot) << "layers do not hide snapshots";
    rig.model.snapshotsVisible = false;
    EXPECT_EQ (rig.layer.hitTestSnapshot ({ 500.0f, rig.y (-60.0f) }), nullptr);
}

// Where items overlap, a snapshot comes before a stroke and a stroke before a meter. The Pencil
// opens the snapshot's note but not the meter's.
TEST (AnnotationLayer, DoubleClickOpensTheNoteOfWhatLiesOnTop)
{
    struct Case { ToolMode tool; const char* where; const char* expected; };
    const Case cases[] {
        { ToolMode::Measure, "snapshot and stroke", "snapshot" },
        { ToolMode::Select,  "stroke and meter",    "stroke" },
        { ToolMode::Select,  "meter",               "meter" },
        { ToolMode::Measure, "meter",               "meter" },
        { ToolMode::Pencil,  "meter",               "" },
        { ToolMode::Pencil,  "snapshot and stroke", "snapshot" },
        { ToolMode::Select,  "empty",               "" },
    };

    for (const auto& c : cases)
    {
        LayerRig rig;
        juce::String opened;
        juce::Point<int> anchor;
        rig.layer.setTopLeftPosition (0, 0);
        rig.layer.onEditSnapshotNote = [&] (AnnotationSnapshot*, juce::Point<int> a) { opened = "snapshot"; anchor = a; };
        rig.layer.onEditStrokeNote = [&] (FreehandStroke*, juce::Point<int> a) { opened = "stroke"; anchor = a; };
        rig.layer.onEditMeasurementNote = [&] (FrequencyMeasurement*, juce::Point<int> a) { opened = "meter"; anchor = a; };

        SnapshotCaptureData data;
        data.sampleRate = 48000.0;
        data.fftSize = 8192;
        data.fftMagnitudes.assign (4097, -70.0f);
        // Bin 119 lies at 119 * 48000 / 8192, about 697 Hz. Below it the curve runs at -70 dB, far
        // from the stroke at -40 dB, so at 500 Hz the stroke meets only a meter, and at 1000 Hz it
        // lies on the curve.
        std::fill (data.fftMagnitudes.begin() + 119, data.fftMagnitudes.end(), -40.0f);   // from 700 Hz up
        rig.model.addSnapshot (std::move (data));
        rig.addStroke ({ { 100.0f, -40.0f }, { 3000.0f, -40.0f } });
        rig.model.addMeasurement (8000.0f, {});
        rig.model.addMeasurement (500.0f, {});
        rig.layer.setToolMode (c.tool);
        // No bars are shown, so a Measure click at 8 kHz is judged by its distance to the meter
        // there and adds no other.
        rig.layer.getVisibleBandCount = [] { return 0; };

        const auto where = juce::String (c.where);
        // The meter is tried at 0 dB, well above the curve at -40 dB, so that no snapshot is in
        // reach. The empty spot at 12 kHz and -80 dB is over 200 pixels below the curve.
        const auto point = where == "snapshot and stroke" ? rig.at (1000.0f, -40.0f)
                         : where == "stroke and meter"    ? rig.at (500.0f, -40.0f)
                         : where == "meter"               ? rig.at (8000.0f, 0.0f)
                                                          : rig.at (12000.0f, -80.0f);

        auto& robot = rig.robot();
        // Two presses in quick succession at one point, which JUCE counts as a double click.
        robot.press (point);
        robot.release (point);
        robot.press (point);
        robot.release (point);

        EXPECT_EQ (opened, juce::String (c.expected)) << c.where << " with tool " << (int) c.tool;

        if (opened.isNotEmpty())
        {
            // With the layer at 0, 0 its own coordinates and those of its parent agree, so the
            // anchor is simply the point cut to whole pixels.
            EXPECT_EQ (anchor, juce::Point<int> ((int) point.x, (int) point.y));
        }
    }
}

// The stroke in progress is dropped by the second button, and the release that follows must not
// bring it back.
TEST (AnnotationLayer, RightClickDuringAPencilDragDiscardsTheStroke)
{
    LayerRig rig;
    rig.layer.setToolMode (ToolMode::Pencil);
    auto& robot = rig.robot();

    robot.press ({ 100.0f, 100.0f });
    robot.dragTo ({ 200.0f, 150.0f });
    // Makes sure a stroke is under way; otherwise the check after the right press would pass
    // without testing anything.
    ASSERT_TRUE (rig.layer.isDrawingStroke());

    // JUCE's mouse source holds back a second button pressed during a drag, so the popup press
    // is handed to the layer directly, as it arrives on systems that deliver it.
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent rightPress (juce::Desktop::getInstance().getMainMouseSource(), { 200.0f, 150.0f },
                                       juce::ModifierKeys (juce::ModifierKeys::rightButtonModifier), 1.0f, 0.0f, 0.0f, 0.0f, 0.0f,
                                       &rig.layer, &rig.layer, now, { 200.0f, 150.0f }, now, 1, false);
    rig.layer.mouseDown (rightPress);
    EXPECT_FALSE (rig.layer.isDrawingStroke());

    pumpMessages (50);
    // A menu opened by the press is closed here, so that it does not stay up after the test or
    // take the release meant for the layer.
    juce::PopupMenu::dismissAllActiveMenus();
    robot.release ({ 200.0f, 150.0f });
    EXPECT_TRUE (rig.model.strokes.isEmpty());
    EXPECT_TRUE (rig.model.canUndo()) << "the press's undo step stays";
}

// Checks the menu as data, without showing it, then runs one of its items.
TEST (AnnotationLayer, ContextMenuOffersWhatWasHitAndUndoOnlyWhenPossible)
{
    LayerRig rig;
    // The id is copied, because the stroke it belongs to is deleted further down.
    const auto strokeId = rig.addStroke ({ { 100.0f, -40.0f }, { 1000.0f, -40.0f } }).id;

    const auto itemsAt = [&] (juce::Point<float> p)
    {
        juce::StringArray items;
        // The menu is kept in a local, since the iterator walks over it and must not outlive it.
        const auto menu = rig.layer.buildContextMenu (p);

        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (! it.getItem().isSeparator)
                items.add (it.getItem().text + (it.getItem().isEnabled ? "" : " (off)"));

        return items;
    };

    // Nothing lies under this point, so there are no items for a drawing. Undo is off even though
    // a stroke exists, because adding it straight to the model pushed no step.
    EXPECT_EQ (itemsAt ({ 900.0f, 450.0f }), (juce::StringArray { "Undo (off)", "Redo (off)", "Clear All Annotations" }));

    rig.model.pushUndoState();
    EXPECT_EQ (itemsAt (rig.at (300.0f, -40.0f)),
               (juce::StringArray { "Edit Drawing...", "Delete Drawing", "Undo", "Redo (off)", "Clear All Annotations" }));

    // The chosen item acts on the stroke found again by id.
    rig.layer.contextMenuResult (rig.at (300.0f, -40.0f)) (AnnotationLayer::deleteDrawing);
    // Deleting must push its own undo step, and the undo must bring the stroke back under the id
    // it had, or ids held elsewhere would no longer find it.
    EXPECT_TRUE (rig.model.strokes.isEmpty());
    rig.model.undo();
    ASSERT_EQ (rig.model.strokes.size(), 1);
    EXPECT_EQ (rig.model.strokes[0]->id, strokeId);
}

// A menu is answered later, when its layer may have been destroyed. The answer therefore has to
// notice that the layer is gone instead of using it.
TEST (AnnotationLayer, AMenuAnsweredAfterTheLayerIsGoneDoesNothing)
{
    AnnotationModel model;
    ViewportRange range;
    std::function<void (int)> answer;

    {
        AnnotationLayer layer (model, range);
        layer.setBounds (0, 0, 1000, 500);
        model.addStroke ({ { 100.0f, -40.0f }, { 1000.0f, -40.0f } });
        // The point is the start of the stroke: 100 Hz is 5 times 20 Hz, and -40 dB is 50 of the
        // 94 dB above the bottom. With the layer still there, deleting would have had a target.
        answer = layer.contextMenuResult ({ 1000.0f * std::log (5.0f) / std::log (1000.0f), 500.0f * (1.0f - 50.0f / 94.0f) });
    }

    answer (AnnotationLayer::deleteDrawing);
    answer (AnnotationLayer::clearAllItem);
    // The model outlives the layer, so a deletion that went through all the same would show here.
    EXPECT_EQ (model.strokes.size(), 1);
}

// The shortcuts count as handled even when there is nothing to undo or redo, so they do not travel
// on to another component or the host.
TEST (AnnotationLayer, UndoKeysAreConsumedAtBothEndsOfTheHistory)
{
    LayerRig rig;
    const auto undo = juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0);
    const auto redo = juce::KeyPress ('z', juce::ModifierKeys::commandModifier | juce::ModifierKeys::shiftModifier, 0);

    EXPECT_TRUE (rig.layer.keyPressed (undo)) << "consumed with nothing to undo";
    EXPECT_TRUE (rig.layer.keyPressed (redo));
    EXPECT_FALSE (rig.layer.keyPressed (juce::KeyPress ('z', {}, 0))) << "a plain z is not ours";

    // The step is pushed before the change, so undo returns to a model without the meter.
    rig.model.pushUndoState();
    rig.model.addMeasurement (440.0f, {});
    EXPECT_TRUE (rig.layer.keyPressed (undo));
    EXPECT_TRUE (rig.model.measurements.isEmpty());
    EXPECT_TRUE (rig.layer.keyPressed (redo));
    EXPECT_EQ (rig.model.measurements.size(), 1);
    // A second redo is consumed but must neither add the meter again nor lose it.
    EXPECT_TRUE (rig.layer.keyPressed (redo)) << "at the end of the history";
    EXPECT_EQ (rig.model.measurements.size(), 1);
}

TEST (AnnotationLayer, AToolChangeClearsTheSelectionAndTheCrosshair)
{
    LayerRig rig;
    auto* meter = rig.model.addMeasurement (1000.0f, {});
    rig.layer.selectMeasurement (meter->id);
    rig.robot().moveTo ({ 300.0f, 200.0f });
    ASSERT_TRUE (rig.layer.isCrosshairShown());

    // Counted from here, because selecting the meter may already have reported a change. The tool
    // change has to report exactly one more.
    const auto changes = rig.selectionChanges;
    rig.layer.setToolMode (ToolMode::Select);
    EXPECT_TRUE (rig.layer.getSelectedMeasurementId().isNull());
    EXPECT_EQ (rig.selectionChanges, changes + 1);
    EXPECT_FALSE (rig.layer.isCrosshairShown());

    // The crosshair is only gone until the pointer moves again.
    rig.robot().moveTo ({ 310.0f, 200.0f });
    EXPECT_TRUE (rig.layer.isCrosshairShown());

    // A deleted record leaves the selection by itself.
    rig.layer.selectMeasurement (meter->id);
    // The record is removed in the model, with no call to the layer, yet the layer must not go on
    // naming an id that no longer exists.
    rig.model.removeMeasurement (meter->id);
    EXPECT_TRUE (rig.layer.getSelectedMeasurementId().isNull());
}

// The read-out goes to the right of and below the pointer, and changes sides on each axis
// separately when it would run out of the layer.
TEST (AnnotationLayer, CrosshairReadOutFlipsAwayFromTheEdges)
{
    struct Case { juce::Point<float> at; bool left, above; };
    const Case cases[] {
        { { 100.0f, 100.0f }, false, false },
        { { 990.0f, 100.0f }, true,  false },
        { { 100.0f, 490.0f }, false, true },
        { { 990.0f, 490.0f }, true,  true },
        { { 1.0f, 1.0f },     false, false },
    };

    LayerRig rig;
    // Gives the read-out its full text with level and range, which makes the box wide enough to
    // matter near the right edge.
    rig.layer.readMeterAt = [] (float, float& level, float& lo, float& hi) { level = -12.34f; lo = -20.0f; hi = 0.0f; return true; };

    for (const auto& c : cases)
    {
        rig.robot().moveTo (c.at);
        const auto box = rig.layer.crosshairBox();
        // A box that starts left of the pointer has been flipped. At (1, 1) nothing is flipped,
        // and the box still keeps at least 4 pixels from both edges.
        EXPECT_EQ (box.getX() < (int) c.at.x, c.left) << c.at.toString();
        EXPECT_EQ (box.getY() < (int) c.at.y, c.above) << c.at.toString();
        EXPECT_GE (box.getX(), 4);
        EXPECT_GE (box.getY(), 4);
        EXPECT_EQ (box.getHeight(), 18);
    }

    rig.robot().moveTo ({ 900.0f, 100.0f });   // 20 Hz x 1000^0.9
    // 20 * 1000^0.9 is 10023.7 Hz, shown as 10.02 kHz, and -12.34 dB is rounded to one decimal.
    EXPECT_EQ (rig.layer.crosshairText(), "10.02 kHz   Lvl -12.3 dB   DR -20.0 to +0.0 dB");

    rig.layer.setToolMode (ToolMode::Select);
    rig.robot().moveTo ({ 500.0f, 250.0f });   // half way across and down
    // Half way across is 20 * sqrt(1000) = 632.46 Hz and half way down is 4 - 47 = -43 dB. With
    // the Select tool the text gives the pointer's own level instead of the band's.
    EXPECT_EQ (rig.layer.crosshairText(), "632.46 Hz,  -43.00 dB");
    rig.robot().moveTo ({ 500.0f, 10.0f });
    // Ten pixels down from the top is 4 - 10 * 0.188 = 2.12 dB.
    EXPECT_EQ (rig.layer.crosshairText(), "632.46 Hz,  +2.12 dB");
}

// The layer may keep laid out text from one paint to the next. Whatever it reuses, the pixels must
// equal those of a plain drawText.
TEST (AnnotationLayer, CrosshairReadOutIsDrawnAsDrawTextDrawsIt)
{
    LayerRig rig;
    float level = -12.34f;
    // The level is captured by reference, so the loop can change what the next pointer move reads.
    rig.layer.readMeterAt = [&level] (float, float& l, float& lo, float& hi) { l = level; lo = level - 8.0f; hi = level + 3.0f; return true; };

    // New texts one after the other, then one seen two texts before: each read-out is laid out
    // once and kept while it may be asked for again.
    const std::pair<juce::Point<float>, float> moves[] {
        { { 300.0f, 200.0f }, -12.34f }, { { 301.0f, 200.0f }, -3.1f }, { { 300.0f, 200.0f }, -12.34f },
        { { 980.0f, 480.0f }, -60.0f },  { { 500.0f, 20.0f }, 1.5f },  { { 300.0f, 200.0f }, -12.34f },
    };

    for (const auto& [at, newLevel] : moves)
    {
        // Set before the move, since the move is what makes the layer ask for the reading.
        level = newLevel;
        rig.robot().moveTo (at);
        ASSERT_TRUE (rig.layer.isCrosshairShown());

        // The image starts out transparent. The inner block ends the Graphics object before the
        // pixels are compared.
        juce::Image painted (juce::Image::ARGB, 1000, 500, true);
        {
            juce::Graphics g (painted);
            rig.layer.paint (g);
        }

        // The crosshair and its read-out as JUCE draws them, text and all.
        juce::Image expected (juce::Image::ARGB, 1000, 500, true);
        {
            juce::Graphics g (expected);
            // Box and text are taken from the layer, so this test judges how they are drawn and
            // leaves their place and wording to the test above.
            const auto box = rig.layer.crosshairBox().toFloat();
            g.setColour (juce::Colours::white.withAlpha (0.25f));
            g.drawVerticalLine ((int) at.x, 0.0f, 500.0f);
            g.drawHorizontalLine ((int) at.y, 0.0f, 1000.0f);
            g.setColour (juce::Colour (0xdd1a1a2e));
            g.fillRoundedRectangle (box, 3.0f);
            g.setColour (juce::Colours::white.withAlpha (0.25f));
            g.drawRoundedRectangle (box, 3.0f, 0.5f);
            g.setColour (juce::Colours::white.withAlpha (0.75f));
            g.setFont (juce::Font (juce::FontOptions (11.0f)));
            g.drawText (rig.layer.crosshairText(), box, juce::Justification::centred, false);
        }

        EXPECT_EQ (comparePictures (painted, expected).pixels, 0) << rig.layer.crosshairText();
    }
}

// Each visible stroke has a state with an upper rail, a lower rail and a level edge, one value per
// point, which moves a little on every tick.
TEST (AnnotationLayer, StrokesDanceOnlyWhereTheBandsHaveData)
{
    LayerRig rig;
    rig.layer.bandDanceDataAt = [] (float f, float& level, float& activity, float& lo, float& hi)
    {
        if (f < 20.0f || f > 20000.0f)
            return false;

        level = -10.0f; activity = 1.0f; lo = -50.0f; hi = -5.0f;
        return true;
    };

    // The references stay in use while further strokes are added, so the model must hold each
    // stroke as an object of its own that does not move.
    auto& inside = rig.addStroke ({ { 100.0f, -30.0f }, { 1000.0f, -30.0f } });
    inside.caps = { -30.0f, -30.0f };
    auto& outside = rig.addStroke ({ { 18.0f, -30.0f }, { 22000.0f, -30.0f } });
    auto& hidden = rig.addStroke ({ { 100.0f, -60.0f }, { 200.0f, -60.0f } });
    hidden.visible = false;

    // Forty ticks bring the smoothed values within 0.1 dB of where they head, the tolerance used
    // below.
    for (int tick = 0; tick < 40; ++tick)
        rig.layer.updateStrokePolySmoothing();

    const auto& states = rig.layer.getPolyStates();
    // States follow the order of the strokes with hidden ones left out, so 0 is the inside stroke
    // and 1 the outside one.
    ASSERT_EQ (states.size(), 2u) << "the hidden stroke is not updated";

    EXPECT_NEAR (states[0].drUpper[0], -5.0f, 0.1f);
    EXPECT_NEAR (states[0].drLower[0], -50.0f, 0.1f);
    // The band stands 20 dB above the cap of -30 dB, and with an activity of 1 the whole rise is
    // added: the edge ends at -10 dB.
    EXPECT_NEAR (states[0].levelEdge[0], -30.0f + (-10.0f + 30.0f), 0.1f) << "moved by the band's rise since drawing";

    // Compared exactly, as points without data must not drift at all. 18 Hz and 22 kHz both lie
    // outside what the callback answers for.
    EXPECT_EQ (states[1].drUpper, (std::vector<float> { -30.0f, -30.0f })) << "no band data: the rails stay on the line";
    EXPECT_EQ (states[1].levelEdge, (std::vector<float> { -30.0f, -30.0f }));

    // A capture freezes the rails into a copy; a stroke without a state is left alone.
    auto copy = inside;
    // The copy is a different object from the stroke in the model, so its state cannot be found by
    // address; it is the id that the copy shares.
    rig.layer.freezePolygonRailsInto (copy);
    EXPECT_EQ (copy.frozenDrUpper, states[0].drUpper);
    auto untouched = hidden;
    rig.layer.freezePolygonRailsInto (untouched);
    EXPECT_TRUE (untouched.frozenDrUpper.empty());

    // A removed stroke's state goes on the next tick; without band data all states go.
    const auto outsideId = outside.id;
    // The id passed in is a copy, not a reference into the record being removed, which would be
    // gone before the call ends.
    rig.model.removeStroke (outsideId);
    rig.layer.updateStrokePolySmoothing();
    EXPECT_EQ (rig.layer.getPolyStates().size(), 1u);
    rig.layer.bandDanceDataAt = nullptr;
    rig.layer.updateStrokePolySmoothing();
    EXPECT_TRUE (rig.layer.getPolyStates().empty());
}

// A stroke with one point per band has to be made again when the number of bands changes, and also
// when undo, redo or a loaded session brings back points made for another number.
TEST (AnnotationLayer, PerBandStrokesFollowTheBandCount)
{
    LayerRig rig;
    auto count = 31;
    // Reads the local count by reference, so assigning to it changes what the layer sees from then
    // on.
    rig.layer.getBandCount = [&] { return count; };

    auto& stroke = rig.addStroke ({ { 100.0f, -30.0f }, { 300.0f, -20.0f }, { 5000.0f, -40.0f } });
    stroke.pointScale = 9;   // one point per band
    rig.layer.reconcilePerBandStrokes();
    const auto at31 = stroke.points.size();

    count = 124;
    rig.layer.reconcilePerBandStrokes();
    const auto at124 = stroke.points.size();
    // Four times as many bands over the same stretch need more points. The exact number is left
    // open here.
    EXPECT_GT (at124, at31);

    // A document put back from a time of another band count is scaled for the current one.
    count = 31;
    rig.layer.reconcilePerBandStrokes();
    const auto perBandAt31 = stroke.points.size();
    AnnotationModel savedAt31;
    savedAt31.fromXml (*rig.model.toXml());
    rig.model.pushUndoState();

    count = 124;
    rig.layer.reconcilePerBandStrokes();
    const auto perBandAt124 = rig.model.strokes[0]->points.size();
    ASSERT_GT (perBandAt124, perBandAt31);

    rig.model.undo();   // back to the points made for 31 bands
    // The undo brings back points made for 31 bands while the count is 124. No reconcile call
    // stands in between, so restoring the document must scale them by itself.
    EXPECT_EQ (rig.model.strokes[0]->points.size(), perBandAt124) << "undo";

    rig.model.redo();
    count = 31;
    rig.layer.reconcilePerBandStrokes();
    AnnotationModel savedAt124;
    count = 124;
    rig.layer.reconcilePerBandStrokes();
    savedAt124.fromXml (*rig.model.toXml());
    count = 31;
    rig.layer.reconcilePerBandStrokes();
    // Here the points were saved at 124 bands and the count is 31, the opposite direction to the
    // undo above. Again nothing but loading may trigger the scaling.
    rig.model.fromXml (*savedAt124.toXml());   // a session saved at 124 bands
    EXPECT_EQ (rig.model.strokes[0]->points.size(), perBandAt31) << "a restored session";
}

TEST (AnnotationLayer, CapturedStrokesAreDrawnWholeThroughTheirClip)
{
    // Each snapshot's captured strokes are painted through a clip and a transparency layer;
    // what shows must equal the same strokes drawn through a layer over the whole picture.
    const auto captured = [] (std::vector<StrokePoint> points, float railSpread, bool visible = true)
    {
        FreehandStroke stroke;
        stroke.points = std::move (points);
        stroke.visible = visible;

        // A spread of 12 around a point at -40 dB gives an upper rail at -28, a lower one at -64
        // and a level edge at -34 dB. A spread of 0 leaves the rails empty, for a stroke captured
        // without them.
        if (railSpread > 0.0f)
        {
            for (const auto& [f, db] : stroke.points)
            {
                stroke.frozenDrUpper.push_back (db + railSpread);
                stroke.frozenDrLower.push_back (db - 2.0f * railSpread);
                stroke.frozenLevelEdge.push_back (db + 0.5f * railSpread);
            }
        }

        return stroke;
    };

    struct Case
    {
        const char* what;
        std::vector<std::vector<FreehandStroke>> snapshots;
        // An index into the table of opacities, not an alpha value.
        int opacity;
    };

    // The cases are chosen to upset a clip worked out from the points: falling frequencies, a gap
    // with a hidden stroke in it, points beyond 20 Hz, 20 kHz and +4 dB, rails that reach past the
    // line, and two snapshots that overlap.
    const Case cases[] {
        { "one stroke left to right, rails around it",
          { { captured ({ { 40.0f, -40.0f }, { 300.0f, -20.0f }, { 2000.0f, -55.0f }, { 12000.0f, -30.0f } }, 12.0f) } }, 2 },
        { "drawn right to left, no rails",
          { { captured ({ { 9000.0f, -10.0f }, { 800.0f, -70.0f }, { 60.0f, -35.0f } }, 0.0f) } }, 0 },
        { "two strokes apart, one hidden between them",
          { { captured ({ { 25.0f, -80.0f }, { 70.0f, -75.0f } }, 4.0f),
              captured ({ { 500.0f, -50.0f }, { 700.0f, -20.0f } }, 6.0f, false),
              captured ({ { 5000.0f, -5.0f }, { 19000.0f, -12.0f } }, 4.0f) } }, 4 },
        { "past both edges and the top",
          { { captured ({ { 10.0f, 10.0f }, { 1000.0f, -45.0f }, { 30000.0f, 6.0f } }, 20.0f) } }, 1 },
        { "two snapshots over each other",
          { { captured ({ { 30.0f, -30.0f }, { 15000.0f, -30.0f } }, 8.0f) },
            { captured ({ { 100.0f, -60.0f }, { 300.0f, -10.0f }, { 6000.0f, -60.0f } }, 10.0f) } }, 3 },
    };

    for (const auto& c : cases)
    {
        LayerRig rig;
        // Hides the live items, so that the snapshots' strokes are what gets painted.
        rig.model.layersVisible = false;

        for (const auto& strokes : c.snapshots)
        {
            SnapshotCaptureData data;
            data.capturedStrokes = strokes;
            rig.model.addSnapshot (std::move (data))->opacity = c.opacity;
        }

        const auto paintBoth = [&rig]
        {
            // Both pictures use JUCE's software renderer, so that equal drawing gives equal pixels
            // whatever the platform's own renderer does.
            std::pair<juce::Image, juce::Image> pictures {
                juce::Image (juce::Image::ARGB, 1000, 500, true, juce::SoftwareImageType()),
                juce::Image (juce::Image::ARGB, 1000, 500, true, juce::SoftwareImageType())
            };
            {
                // The strokes' picture keeps the strength of its snapshots, whatever colour the
                // shape drawn before it left behind.
                juce::Graphics g (pictures.first);
                g.setColour (juce::Colours::black.withAlpha (0.12f));
                rig.layer.paintEntireComponent (g, true);
            }
            {
                juce::Graphics g (pictures.second);

                // The reference: one transparency layer for each visible snapshot, over the whole
                // picture with no clip, with the alpha applied once to the group and not to each
                // stroke.
                for (const auto* snapshot : rig.model.snapshots)
                {
                    if (! snapshot->visible)
                        continue;

                    g.beginTransparencyLayer (AnalyzerOptions::snapshotOpacities[(size_t) snapshot->opacity].alpha);
                    rig.layer.paintCapturedStrokes (g, *snapshot, rig.layer.getWidth(), rig.layer.getHeight());
                    g.endTransparencyLayer();
                }
            }
            return pictures;
        };

        // Painted before the view changes, so the layer has a kept picture that could wrongly be
        // used again below.
        const auto [painted, expected] = paintBoth();
        const auto difference = comparePictures (painted, expected);
        EXPECT_EQ (difference.pixels, 0) << c.what << " (largest step " << difference.largest << ")";

        // The picture the layer keeps of them is drawn again when the view or the document
        // changes: a zoom, another opacity, a snapshot hidden.
        rig.range.setFrequencyRange (40.0f, 8000.0f);
        rig.model.setSnapshotOpacityIndex (rig.model.snapshots[0]->id, 5);
        // With a single snapshot it stays visible, so there is something left to compare; with two
        // the last one is hidden.
        rig.model.snapshots.getLast()->visible = rig.model.snapshots.size() == 1;
        // Opacity goes through the model's setter, but the visible flag was written directly, so
        // the change is announced here.
        rig.model.annotationsUpdated();
        const auto [zoomed, zoomedExpected] = paintBoth();
        EXPECT_EQ (comparePictures (zoomed, zoomedExpected).pixels, 0) << c.what << ", zoomed";
        // Equality with the reference is not enough by itself: this shows that the picture did
        // change with the view.
        EXPECT_GT (comparePictures (zoomed, painted).pixels, 0) << c.what << ", zoomed";
        rig.range.setFrequencyRange (20.0f, 20000.0f);

        // The far end of every visible stroke is drawn, not only its first point.
        for (const auto* snapshot : rig.model.snapshots)
        {
            for (const auto& stroke : snapshot->capturedStrokes)
            {
                const auto [f, db] = stroke.points.back();
                // These formulas hold for 20 Hz to 20 kHz, the range in force when painted was
                // made, before the zoom.
                const auto end = rig.at (f, db).toInt();

                // Ends outside the picture or on its border are passed over, such as 30 kHz in the
                // case that runs past both edges.
                if (! painted.getBounds().reduced (1).contains (end))
                    continue;

                // Works in both directions: a visible stroke must leave a mark at its end, and a
                // hidden one must leave none.
                EXPECT_EQ (painted.getPixelAt (end.x, end.y).getAlpha() > 0, stroke.visible) << c.what;
            }
        }
    }
}

// The update tells whether anything still moves. It must become false on steady input, or a caller
// that repaints as long as it is true would never stop.
TEST (AnnotationLayer, TheDanceComesToRestOnAStillSpectrumAndMovesWhenItDoes)
{
    LayerRig rig;
    float bandLevel = -30.0f;
    rig.layer.bandDanceDataAt = [&bandLevel] (float f, float& level, float& activity, float& lo, float& hi)
    {
        if (f < 20.0f || f > 20000.0f)
            return false;

        level = bandLevel; activity = 0.5f; lo = bandLevel - 10.0f; hi = bandLevel + 4.0f;
        return true;
    };

    auto& stroke = rig.addStroke ({ { 100.0f, -40.0f }, { 1000.0f, -35.0f }, { 8000.0f, -50.0f } });
    // The caps lie 15 dB below the band's level, so the level edge has somewhere to go.
    stroke.caps = { -45.0f, -45.0f, -45.0f };

    // Gives the number of ticks that moved something before the first that did not, or -1 if the
    // dance never rests, which fails the checks for more than 0.
    const auto ticksUntilRest = [&]
    {
        for (int tick = 0; tick < 10000; ++tick)
            if (! rig.layer.updateStrokePolySmoothing())
                return tick;

        return -1;
    };

    const auto first = ticksUntilRest();
    EXPECT_GT (first, 0);
    // 150 ticks are 5 seconds at that rate.
    EXPECT_LT (first, 150) << "at 30 ticks a second, a few seconds";

    // At rest exactly where the rails head: the level edge at the drawn level plus half the
    // band's excess over the cap.
    const auto& rails = rig.layer.getPolyStates().front();
    // With an activity of 0.5 the edge heads for -35 + 0.5 * 15 = -27.5 dB, and the upper rail for
    // the band's top of -30 + 4 = -26 dB. The comparison is exact: smoothing has to land on its
    // target, not just come near it.
    EXPECT_EQ (rails.levelEdge[1], -35.0f + 0.5f * (-30.0f - -45.0f));
    EXPECT_EQ (rails.drUpper[1], -26.0f);
    EXPECT_FALSE (rig.layer.updateStrokePolySmoothing());

    // A change of 1 dB is enough to set the rails moving again, and they have to come to rest a
    // second time.
    bandLevel = -29.0f;
    EXPECT_TRUE (rig.layer.updateStrokePolySmoothing());
    EXPECT_GT (ticksUntilRest(), 0);
}

// Keeps one picture up to date by repainting only the reported areas and compares it on each tick
// with one painted whole. An area reported too small leaves old pixels behind, one too large
// breaks the bounds below.
TEST (AnnotationLayer, TheDanceRepaintsWhereItMovedAndThatIsEverythingThatChanged)
{
    LayerRig rig;
    std::map<int, float> bandLevels;   // by band of a tenth of a decade
    // 1000 Hz is band 30; band 25 runs from 10^2.5 to 10^2.6, about 316 to 398 Hz.
    const auto bandOf = [] (float f) { return (int) std::floor (10.0f * std::log10 (f)); };
    rig.layer.bandDanceDataAt = [&] (float f, float& level, float& activity, float& lo, float& hi)
    {
        if (f < 20.0f || f > 20000.0f)
            return false;

        // The count is asked first, because reading a missing key with [] would insert it with a
        // level of 0 dB.
        level = bandLevels.count (bandOf (f)) > 0 ? bandLevels[bandOf (f)] : -30.0f;
        activity = 0.5f; lo = level - 10.0f; hi = level + 4.0f;
        return true;
    };

    // A stroke across the whole view, a point every few pixels, and a short one at the top.
    std::vector<StrokePoint> across;

    for (int i = 0; i <= 120; ++i)
        across.push_back ({ 22.0f * std::pow (10.0f, i * 0.025f), -40.0f + 6.0f * std::sin ((float) i * 0.3f) });

    rig.addStroke (across).caps.assign (across.size(), -45.0f);
    rig.addStroke ({ { 50.0f, -5.0f }, { 80.0f, -8.0f } });

    const auto paintAll = [&rig]
    {
        juce::Image image (juce::Image::ARGB, rig.layer.getWidth(), rig.layer.getHeight(), true);
        juce::Graphics g (image);
        rig.layer.paintEntireComponent (g, false);
        return image;
    };

    juce::RectangleList<int> changed;
    // The first update creates the states, so there are no earlier rails to compare with and the
    // whole layer is reported.
    rig.layer.updateStrokePolySmoothing (&changed);
    EXPECT_EQ (changed.getBounds(), rig.layer.getLocalBounds()) << "new rails: the layer whole";

    // Lets the rails settle, so that movement in the cases comes from the level each one sets. The
    // limit of 300 ends the loop even if they never do.
    for (int tick = 0; tick < 300 && rig.layer.updateStrokePolySmoothing(); ++tick) {}

    auto onScreen = paintAll();
    // Kept over all cases and ticks, because a pixel at the edge of an early area can stay
    // slightly off until it is painted again.
    std::vector<juce::Rectangle<int>> painted;   // every area painted since

    struct Case { const char* what; int band; float level; bool anyArea; };
    // The first case sets a band near 1 Hz, where no stroke has a point, to the level it has
    // anyway, so no area may be reported. The last returns band 25 to its old level.
    const Case cases[] {
        { "nothing moves",             0,  -30.0f, false },
        { "one band of the long stroke", 25, -12.0f, true },
        { "it falls back",             25, -30.0f, true },
    };

    for (const auto& c : cases)
    {
        bandLevels[c.band] = c.level;
        // Band 25 lies between about 400 and 433 pixels. The margin of 30 allows for neighbouring
        // points 8.3 pixels away and the segments that lead to them.
        const auto bandLeft = rig.x (std::pow (10.0f, (float) c.band / 10.0f)), bandRight = rig.x (std::pow (10.0f, (float) (c.band + 1) / 10.0f));

        // Six ticks are too few to settle after a jump of 18 dB, so in the moving cases each one
        // must report an area.
        for (int tick = 0; tick < 6; ++tick)
        {
            // Emptied before each update, so that the list holds the areas of this tick alone.
            changed.clear();
            const auto moved = rig.layer.updateStrokePolySmoothing (&changed);
            EXPECT_EQ (moved, c.anyArea) << c.what;
            EXPECT_EQ (! changed.isEmpty(), c.anyArea) << c.what;

            if (changed.isEmpty())
                continue;

            // Only around the band that moved: the points in it and their neighbours.
            const auto bounds = changed.getBounds();
            EXPECT_GE ((float) bounds.getX(), bandLeft - 30.0f) << c.what;
            EXPECT_LE ((float) bounds.getRight(), bandRight + 30.0f) << c.what;

            // The layer is translucent: the window clears what it repaints first.
            for (const auto& area : changed)
            {
                onScreen.clear (area);
                painted.push_back (area);
            }

            {
                juce::Graphics g (onScreen);
                // Without the clip the whole layer would be painted again, and an area missing
                // from the list would go unnoticed.
                g.reduceClipRegion (changed);
                rig.layer.paintEntireComponent (g, false);
            }

            // JUCE rounds a path's coverage in the column or row where a clip cuts it by a level
            // or two (any partial repaint does), and such a pixel stays so until it is painted
            // again; everything else is as painted whole.
            const auto whole = paintAll();
            const auto difference = comparePictures (onScreen, whole);
            // Bounds how far a pixel may be off; the loops below then check where such pixels lie.
            EXPECT_LE (difference.largest, 2) << c.what << ", tick " << tick;

            for (int y = 0; y < whole.getHeight(); ++y)
            {
                for (int x = 0; x < whole.getWidth(); ++x)
                {
                    if (whole.getPixelAt (x, y) == onScreen.getPixelAt (x, y))
                        continue;

                    const auto atAnEdge = std::any_of (painted.begin(), painted.end(), [x, y] (const auto& area)
                    {
                        // A rectangle's right and bottom lie one past its last pixel, hence the -
                        // 1. A pixel that differs in the middle of the painted areas, or in none
                        // of them, fits no edge and fails the test.
                        return area.contains (x, y) && (x == area.getX() || x == area.getRight() - 1
                                                        || y == area.getY() || y == area.getBottom() - 1);
                    });
                    EXPECT_TRUE (atAnEdge) << c.what << ", tick " << tick << ": " << x << ", " << y;
                }
            }
        }
    }
}
