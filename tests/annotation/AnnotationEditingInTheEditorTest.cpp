/*
 * Runs the whole editor through EditorRig with simulated clicks, drags and keys, and checks what
 * arrives in the annotation model and on the screen. The first test is one long session in which
 * each step builds on the last, the second ties a colour drag to a single undo step. The third
 * fills the model directly, keeps some pictures, then switches groups of items off in turn and
 * compares pictures column by column to learn where each group was drawn.
 */
#include "tests/support/EditorRig.h"
#include "tests/support/Pictures.h"

#include <gtest/gtest.h>

namespace
{
    /** JUCE text fields in a window: each has JUCE poll the pointer over the whole desktop. */
    int textFieldsIn (const juce::Component& c)
    {
        // Counts the component itself and then recurses through its children, so a field at any
        // depth is found.
        auto n = dynamic_cast<const juce::TextEditor*> (&c) != nullptr ? 1 : 0;

        for (const auto* child : c.getChildren())
            n += textFieldsIn (*child);

        return n;
    }
}

// The undo at the end depends on the steps before it: the meter is placed first and the stroke
// second, so one undo has to take the stroke and leave the meter.
TEST (AnnotationEditingInTheEditor, MeasureDrawNoteAndUndoEndToEnd)
{
    EditorRig rig;
    auto& model = rig.processor.annotations;
    rig.play (20);

    // A Measure click places a meter at the centre of the band under the pointer.
    rig.robot->click (rig.inDisplay (0.5f, 0.4f));
    // An assertion that stops the test, because the lines below index the first meter.
    ASSERT_EQ (model.measurements.size(), 1);
    const auto freq = model.measurements[0]->freq;
    const auto n = rig.processor.displayMode.bandCount;
    // Turns the frequency back into a band index on a logarithmic axis from 20 Hz to 20 kHz, a
    // factor of 1000. With 31 bands, 632.46 Hz gives 15.5, so k = 15 and the centre is 20 *
    // 1000^(15.5 / 31) = 632.46 Hz again.
    const auto k = std::floor (std::log (freq / 20.0f) / std::log (1000.0f) * (float) n);
    EXPECT_NEAR (freq, 20.0f * std::pow (1000.0f, (k + 0.5f) / (float) n), 0.01f);
    EXPECT_EQ (rig.editor->getAnnotationLayer().getSelectedMeasurementId(), model.measurements[0]->id);
    EXPECT_TRUE (rig.editor->getToolbars().findButton ("Meter colour")->isShowing()) << "its options come up";

    {
        juce::MemoryBlock state;
        rig.processor.getStateInformation (state);
        QuillviewProcessor reloaded;
        reloaded.setStateInformation (state.getData(), (int) state.getSize());
        ASSERT_EQ (reloaded.annotations.measurements.size(), 1) << "the session holds the meter";
        // Compared exactly: the frequency must come through saving and loading without rounding.
        EXPECT_EQ (reloaded.annotations.measurements[0]->freq, freq);
    }

    // A Pencil drag adds a stroke, which dances while noise flows in.
    rig.clickButton ("Pencil");
    auto& robot = *rig.robot;
    robot.press (rig.inDisplay (0.2f, 0.5f));

    // The drag runs from 0.2 to 0.8 of the width along a sine. The bends matter, since
    // simplification would reduce a straight drag to its two ends and leave few points to watch.
    for (int i = 1; i <= 30; ++i)
        robot.dragTo (rig.inDisplay (0.2f + 0.02f * (float) i, 0.5f - 0.2f * std::sin ((float) i / 5.0f)));

    robot.release (rig.inDisplay (0.8f, 0.5f));
    ASSERT_EQ (model.strokes.size(), 1);
    const auto strokeId = model.strokes[0]->id;
    EXPECT_EQ (rig.editor->getAnnotationLayer().getSelectedStrokeId(), strokeId);
    EXPECT_TRUE (rig.editor->getToolbars().findButton ("Points")->isShowing());

    rig.play (30);
    const auto& states = rig.editor->getAnnotationLayer().getPolyStates();
    ASSERT_EQ (states.size(), 1u);
    const auto& stroke = *model.strokes[0];
    // Counts the points whose upper rail stands more than 0.5 dB away from the drawn level. One
    // such point is enough, as the levels depend on the noise.
    auto moved = 0;

    for (size_t i = 0; i < stroke.points.size(); ++i)
        moved += std::abs (states[0].drUpper[i] - stroke.points[i].second) > 0.5f ? 1 : 0;

    EXPECT_GT (moved, 0) << "the rails left the drawn line";

    // A double-click on the stroke opens its note; typing changes it. Until then the window
    // holds no text field.
    EXPECT_EQ (textFieldsIn (*rig.editor), 0);
    const auto& layer = rig.editor->getAnnotationLayer();
    const auto strokeX = layer.getWidth() * 0.2f;
    // The level's place between minDB and maxDB, turned over because y grows downwards: maxDB
    // lands at 0 and minDB at the full height.
    const auto strokeY = (float) layer.getHeight()
                       * (1.0f - (stroke.points[0].second - rig.processor.viewport.minDB) / (rig.processor.viewport.maxDB - rig.processor.viewport.minDB));
    // The stroke began at 0.2 of the width; one pixel further right puts the pointer on the line
    // and not on its very end.
    const auto target = robot.at (rig.editor->getAnnotationLayer(), { strokeX + 1.0f, strokeY });

    // With the Pencil still chosen, the presses below would begin new strokes.
    rig.clickButton ("Select");
    // Two presses at one spot with no messages run in between, so that JUCE counts the second as a
    // double click.
    robot.press (target);
    robot.release (target);
    robot.press (target);
    robot.release (target);
    pumpMessages (30);

    auto& popover = rig.editor->getNotePopover();
    ASSERT_TRUE (popover.isShowingForStroke (strokeId));

    // Typed characters carry no key code, only the text character, as the field reads them.
    for (const auto c : juce::String ("Vox"))
        rig.key (juce::KeyPress (0, {}, c));

    pumpMessages (20);
    EXPECT_EQ (model.strokes[0]->note, "Vox");

    // Escape closes it and gives the keyboard back to the display, the stroke still selected;
    // Escape again clears the selection. Cmd+Z on the display takes the stroke away.
    EXPECT_EQ (textFieldsIn (*rig.editor), 1);
    rig.key (juce::KeyPress (juce::KeyPress::escapeKey));
    pumpMessages (20);
    EXPECT_FALSE (popover.isVisible());
    EXPECT_EQ (textFieldsIn (*rig.editor), 0) << "the note's field goes with it";
    EXPECT_EQ (juce::Component::getCurrentlyFocusedComponent(), &rig.editor->getAnnotationLayer());
    // The first Escape goes to the note alone. If it also reached the layer, the selection would
    // already be gone here.
    EXPECT_EQ (rig.editor->getAnnotationLayer().getSelectedStrokeId(), strokeId);
    rig.key (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (rig.editor->getAnnotationLayer().getSelectedStrokeId().isNull());

    robot.click (rig.inDisplay (0.95f, 0.95f));
    rig.key (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0));
    // One undo removes the stroke itself and not just its note, so typing the note must not have
    // pushed a step of its own.
    EXPECT_TRUE (model.strokes.isEmpty());
    EXPECT_EQ (model.measurements.size(), 1);
}

// A drag changes the colour many times over, but the user expects one undo to bring the first
// colour back.
TEST (AnnotationEditingInTheEditor, AStrokeColourDragIsOneUndoStep)
{
    EditorRig rig;
    auto& model = rig.processor.annotations;
    auto* stroke = model.addStroke ({ { 100.0f, -30.0f }, { 1000.0f, -30.0f } });
    rig.editor->getAnnotationLayer().selectStroke (stroke->id);
    const auto before = stroke->colour;
    // Counted after the stroke was added and selected, so that the difference comes from the drag
    // alone.
    const auto steps = model.undoStates.size();

    auto* button = rig.editor->getToolbars().findButton ("Stroke colour");
    rig.robot->dragVertically (rig.robot->centreOf (*button), -25.0f);

    EXPECT_NE (model.strokes[0]->colour, before);
    EXPECT_EQ (model.undoStates.size(), steps + 1);
    model.undo();
    // Read from the model by position, so that the check does not depend on the earlier pointer
    // outliving the undo.
    EXPECT_EQ (model.strokes[0]->colour, before);
}

// The scene spreads its items over the frequency axis, because the checks at the end tell them
// apart by the pixel columns they occupy.
TEST (AnnotationEditingInTheEditor, PicturesOfTheAnnotationLayer)
{
    EditorRig rig;
    auto& model = rig.processor.annotations;
    rig.processor.displayMode.fftVisible = true;
    // The flag was set directly, so its listeners have to be told.
    rig.processor.displayMode.notify();

    for (const auto f : { 120.0f, 1000.0f, 6300.0f })
        model.addMeasurement (f, {});

    model.measurements[1]->colour = AnnotationModel::getPaletteColour (3);

    auto* band = model.bands.add (new AnnotationBand());
    band->type = 0; band->value1 = 2500.0f; band->value2 = 5000.0f; band->note = "Presence band: harsh on the vocal bus";
    auto* mod = model.modifications.add (new BandModification());
    // A modification names its band by id, so the band has to exist first.
    mod->bandId = band->id; mod->delta = 800.0f; mod->nearText = "+800 Hz"; mod->farText = "-800 Hz";

    const std::vector<std::vector<StrokePoint>> shapes {
        { { 40.0f, -40.0f }, { 90.0f, -32.0f }, { 200.0f, -36.0f }, { 400.0f, -30.0f } },
        { { 600.0f, -50.0f }, { 1200.0f, -45.0f }, { 2000.0f, -52.0f } },
        { { 6000.0f, -60.0f }, { 9000.0f, -58.0f }, { 14000.0f, -66.0f } },
    };

    for (const auto& shape : shapes)
    {
        auto* stroke = model.addStroke (shape);
        // There is one cap per point, hence the size of the shape.
        stroke->caps.assign (shape.size(), -70.0f);   // drawn when the bands were lower: the line rises
    }

    rig.play (60);

    // A snapshot with the strokes captured, rails frozen.
    SnapshotCaptureData data;
    data.sampleRate = 48000.0;
    data.fftSize = rig.processor.mainAnalyzer.fftSize;
    data.fftMagnitudes = rig.editor->getSpectrumView().getSmoothedSpectrum();

    for (auto* s : model.strokes)
    {
        auto copy = *s;
        // The copy is moved to 1.5 times the frequency and 12 dB down so that it does not lie on
        // the live stroke. The first shape, from 40 Hz at -40 dB to 400 Hz at -30 dB, becomes 60
        // Hz at -52 dB to 600 Hz at -42 dB.
        copy.points = { { s->points.front().first * 1.5f, s->points.front().second - 12.0f },
                        { s->points.back().first * 1.5f, s->points.back().second - 12.0f } };
        // Rails hold one value per point, so values made for the longer stroke would not fit the
        // two points left.
        copy.frozenDrUpper.clear();
        data.capturedStrokes.push_back (copy);
    }

    model.addSnapshot (std::move (data))->colour = AnnotationModel::getPaletteColour (6);
    rig.play (10);

    const auto shot = [&] (const char* name)
    {
        keepPicture (rig.editor->createComponentSnapshot (rig.editor->getLocalBounds(), true, 1.0f), name);
    };

    auto& robot = *rig.robot;
    robot.moveTo (rig.inDisplay (0.97f, 0.03f));
    rig.play (3);
    shot ("annotations-crosshair-top-right");
    // At 97 % of the width there is no room to the right of the pointer, so the read-out has to
    // start on its left.
    EXPECT_LT (rig.editor->getAnnotationLayer().crosshairBox().getX(), (int) (rig.editor->getSpectrumArea().getWidth() * 0.97f));

    robot.moveTo (rig.inDisplay (0.03f, 0.97f));
    rig.play (3);
    shot ("annotations-crosshair-bottom-left");

    rig.editor->getAnnotationLayer().selectStroke (model.strokes[1]->id);
    auto* stroke = model.strokes[1];
    rig.editor->getNotePopover().showForStroke (stroke, rig.editor->getAnnotationLayer().getBounds().getCentre(),
                                                rig.editor->getAnnotationLayer().getBounds());
    rig.play (3);
    shot ("annotations-note-open");
    EXPECT_TRUE (rig.editor->getNotePopover().isVisible());

    // What each item draws, found by taking it away. The pictures are taken without the message
    // loop running in between, so nothing dances from one to the next.
    rig.key (juce::KeyPress (juce::KeyPress::escapeKey));
    robot.moveTo ({ 2.0f, 2.0f });
    // Lets the closing of the note and the pointer's move take effect now, so that neither shows
    // up as a difference between the pictures below.
    pumpMessages (30);

    auto& layer = rig.editor->getAnnotationLayer();
    const auto& range = rig.processor.viewport;
    const auto xOf = [&] (float f)
    {
        // Equal frequency ratios take equal widths: on a range of 20 Hz to 20 kHz, 632 Hz falls in
        // the middle.
        return (int) ((float) layer.getWidth() * std::log (f / range.minFreq) / std::log (range.maxFreq / range.minFreq));
    };
    const auto changedColumns = [] (const juce::Image& a, const juce::Image& b)
    {
        // A column counts as changed if one pixel in it differs. Both pictures must have the same
        // size, since the loops go by the first.
        std::vector<bool> changed ((size_t) a.getWidth(), false);

        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    changed[(size_t) x] = true;

        return changed;
    };
    const auto changedNear = [] (const std::vector<bool>& changed, int x)
    {
        // Allows three pixels to either side for rounding and line width, cut off at the picture's
        // edges. For an x well outside the picture the loop has no turns and the answer is false.
        for (auto c = juce::jmax (0, x - 3); c <= juce::jmin ((int) changed.size() - 1, x + 3); ++c)
            if (changed[(size_t) c])
                return true;

        return false;
    };
    const auto layerPicture = [&layer] { return layer.createComponentSnapshot (layer.getLocalBounds(), true, 1.0f); };

    // The order of the pictures matters, as each differs from the one before by a single switch:
    // first the live layers go, then the snapshots. The last picture is not empty, for bands are
    // drawn in spite of both switches, which the band check below makes use of.
    const auto everything = layerPicture();
    model.layersVisible = false;
    const auto snapshotStrokesOnly = layerPicture();
    model.snapshotsVisible = false;
    const auto nothing = layerPicture();

    // The live strokes from end to end.
    const auto live = changedColumns (everything, snapshotStrokesOnly);

    // Looks at the first, middle and last point, so a stroke cut short at either end is noticed.
    for (const auto* drawn : model.strokes)
        for (const auto& [f, db] : { drawn->points.front(), drawn->points[drawn->points.size() / 2], drawn->points.back() })
            EXPECT_TRUE (changedNear (live, xOf (f))) << "a live stroke at " << f << " Hz";

    // The strokes frozen in the snapshot, whole, and nothing of the snapshot elsewhere.
    const auto frozen = changedColumns (snapshotStrokesOnly, nothing);
    const auto& captured = model.snapshots[0]->capturedStrokes;
    ASSERT_EQ (captured.size(), 3u);

    for (const auto& frozenStroke : captured)
    {
        const auto first = xOf (frozenStroke.points.front().first), last = xOf (frozenStroke.points.back().first);

        for (const auto x : { first, (first + last) / 2, last })
        {
            // The third captured stroke ends at 14000 * 1.5 = 21000 Hz, beyond a display that
            // stops at 20 kHz, so such an x is passed over.
            if (x < layer.getWidth())
            {
                EXPECT_TRUE (changedNear (frozen, x)) << "a captured stroke at x " << x;
            }
        }
    }

    for (int x = 0; x < layer.getWidth(); ++x)
    {
        const auto within = std::any_of (captured.begin(), captured.end(), [&] (const FreehandStroke& frozenStroke)
        {
            // The margin of 4 pixels leaves room for the width of the line beyond its end points.
            return x >= xOf (frozenStroke.points.front().first) - 4 && x <= xOf (frozenStroke.points.back().first) + 4;
        });

        if (! within)
        {
            EXPECT_FALSE (frozen[(size_t) x]) << "nothing drawn at x " << x;
        }
    }

    // The band across its width, with its modification's arrows.
    model.modifications.clear();
    model.bands.clear();
    // Both switches are still off here, so the bands and modifications just cleared are the only
    // difference from the last picture. The switches come back on after the new picture is taken.
    const auto bandColumns = changedColumns (nothing, layerPicture());
    model.layersVisible = model.snapshotsVisible = true;

    for (const auto f : { 2600.0f, 3500.0f, 4800.0f })
        EXPECT_TRUE (changedNear (bandColumns, xOf (f))) << "the band at " << f << " Hz";

    // The band covers 2500 to 5000 Hz and its modification shifts by 800 Hz, which reaches 1700 to
    // 5800 Hz at most. 1000 Hz and 10 kHz lie outside that as well.
    EXPECT_FALSE (changedNear (bandColumns, xOf (1000.0f)));
    EXPECT_FALSE (changedNear (bandColumns, xOf (10000.0f)));

    // Each meter's bubble on the ruler below its frequency.
    auto& bubbles = rig.editor->getBubbleLayer();
    const auto withBubbles = bubbles.createComponentSnapshot (bubbles.getLocalBounds(), true, 1.0f);

    for (auto* meter : model.measurements)
        meter->visible = false;

    // The visible flags were set directly, so the model has to announce the change before the
    // second picture.
    model.annotationsUpdated();
    const auto withoutBubbles = bubbles.createComponentSnapshot (bubbles.getLocalBounds(), true, 1.0f);
    const auto bubbleColumns = changedColumns (withBubbles, withoutBubbles);

    // xOf counts from the left edge of the annotation layer; adding the difference of the two left
    // edges turns that into a column of the bubble layer's picture.
    for (const auto* meter : model.measurements)
        EXPECT_TRUE (changedNear (bubbleColumns, xOf (meter->freq) + layer.getX() - bubbles.getX())) << "the bubble at " << meter->freq << " Hz";
}
