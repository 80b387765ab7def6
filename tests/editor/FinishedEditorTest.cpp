/*
 * Drives the plugin's window through its buttons, mouse and keys, and checks what that does to the
 * annotation model, the sidebars, the painted pictures and the exported files. Input comes from
 * the rig's buttons and robot or from the editor's own callbacks; results are read back from the
 * model's lists and undo steps, from the editor's getters and from decoded PNG files. Slides
 * advance while messages are pumped, so a test either pumps long enough for one to finish or sets
 * the progress itself to hold a chosen frame. Tests that need a window make their own rig, so no
 * state passes between them.
 */
#include "tests/support/EditorRig.h"
#include "tests/support/NotificationCounter.h"
#include "tests/support/Pictures.h"

#include <gtest/gtest.h>

namespace
{
    juce::Image loadPng (const juce::File& file)
    {
        // The stream is local, so the file is closed again on return and can be replaced or
        // deleted afterwards. Callers check isValid before they read pixels.
        juce::FileInputStream in (file);
        return juce::PNGImageFormat().decodeImage (in);
    }
}

TEST (FinishedEditor, SnapCapturesWhatIsShown)
{
    // captured is the expected outcome: a snapshot is made when at least one layer, meter or
    // drawing is visible. hidden applies to all meters and strokes of a case and is false unless
    // given, so only the last case sets it.
    struct Case { const char* what; bool fft, bands; int meters, strokes; bool captured; bool hidden = false; };
    const Case cases[] {
        { "both layers",                  true,  true,  0, 0, true },
        { "bars only",                    false, true,  0, 0, true },
        { "trace only",                   true,  false, 0, 0, true },
        { "nothing at all",               false, false, 0, 0, false },
        { "meters with no layer shown",   false, false, 2, 0, true },
        { "a drawing with no layer shown", false, false, 0, 1, true },
        { "no layer, every meter and drawing hidden", false, false, 2, 1, false, true },
    };

    for (const auto& c : cases)
    {
        // A new rig for each case starts with no snapshots, which is why snapshots[0] below can
        // only be the one this click made.
        EditorRig rig;
        auto& model = rig.processor.annotations;
        rig.processor.displayMode.fftVisible = c.fft;
        rig.processor.displayMode.bandsVisible = c.bands;
        // Sent once, after both flags are set, so that listeners see the finished combination and
        // not a state half-way between two cases.
        rig.processor.displayMode.notify();

        for (int i = 0; i < c.meters; ++i)
            model.addMeasurement (500.0f * (float) (i + 1), {})->visible = ! c.hidden;

        for (int i = 0; i < c.strokes; ++i)
            model.addStroke ({ { 100.0f, -30.0f }, { 1000.0f, -30.0f } })->visible = ! c.hidden;

        rig.play (20);
        // Counted after the meters and strokes are in place, so a difference of one belongs to the
        // click. When there is nothing to capture, the click must not leave an undo step either.
        const auto steps = model.undoStates.size();
        rig.clickButton ("Snap");

        ASSERT_EQ (model.snapshots.size(), c.captured ? 1 : 0) << c.what;
        EXPECT_EQ (model.undoStates.size(), steps + (c.captured ? 1 : 0)) << c.what;

        if (! c.captured)
            continue;

        const auto& s = *model.snapshots[0];
        // A layer that is not shown leaves its array empty, and without bars the band count is 0
        // too. The case "trace only" thus has magnitudes, no band levels and a count of 0.
        EXPECT_EQ (s.fftMagnitudes.empty(), ! c.fft) << c.what;
        EXPECT_EQ (s.bandMagnitudes.empty(), ! c.bands) << c.what;
        EXPECT_EQ (s.bandCount, c.bands ? rig.processor.displayMode.bandCount : 0) << c.what;
        EXPECT_EQ ((int) s.capturedMeters.size(), c.meters) << c.what;
        EXPECT_EQ ((int) s.capturedStrokes.size(), c.strokes) << c.what;
        EXPECT_EQ (rig.editor->getAnnotationLayer().getSelectedSnapshotId(), s.id) << c.what;
    }
}

TEST (FinishedEditor, HiddenMetersAndDrawingsAreNotCaptured)
{
    EditorRig rig;
    auto& model = rig.processor.annotations;
    model.addMeasurement (300.0f, "shown");
    model.addMeasurement (3000.0f, "hidden")->visible = false;
    model.addStroke ({ { 100.0f, -30.0f }, { 1000.0f, -30.0f } })->note = "shown";
    model.addStroke ({ { 200.0f, -30.0f }, { 900.0f, -30.0f } })->visible = false;
    // The signal has to run before Snap, because the meter's level and the drawing's frozen rails
    // checked below both come from live analysis.
    rig.play (40);

    rig.clickButton ("Snap");
    ASSERT_EQ (model.snapshots.size(), 1);
    const auto& s = *model.snapshots[0];
    ASSERT_EQ (s.capturedMeters.size(), 1u);
    EXPECT_EQ (s.capturedMeters[0].note, "shown");
    EXPECT_LT (s.capturedMeters[0].level, 0.0f) << "its level read from the live spectrum";
    ASSERT_EQ (s.capturedStrokes.size(), 1u);
    EXPECT_EQ (s.capturedStrokes[0].note, "shown");
    EXPECT_EQ (s.capturedStrokes[0].pointScale, AnalyzerOptions::asDrawnPointScaleIndex);
    EXPECT_FALSE (s.capturedStrokes[0].frozenDrUpper.empty()) << "its dancing rails frozen";
}

TEST (FinishedEditor, SidebarsSlideOneAtATimeAndReverseFromWhereTheyAre)
{
    EditorRig rig;
    auto& editor = *rig.editor;

    rig.clickButton ("Layers");
    EXPECT_EQ (editor.getActiveSidebar(), &editor.getLayersPanel());
    pumpMessages (450);
    EXPECT_EQ (editor.getSidebarProgress(), 1.0f);
    // In the 900 wide window a panel of 250 starts at 650. The toolbars shrink to that width, and
    // the spectrum area ends a margin of 36 before it, at 614.
    EXPECT_EQ (editor.getLayersPanel().getBounds(), juce::Rectangle<int> (650, 0, 250, 568));
    EXPECT_EQ (editor.getToolbars().getWidth(), 650);
    EXPECT_EQ (editor.getSpectrumArea().getRight(), 650 - 36);

    // Switching panels replaces the panel at once, without closing first.
    rig.clickButton ("Snapshots");
    EXPECT_EQ (editor.getActiveSidebar(), &editor.getSnapshotsPanel());
    EXPECT_EQ (editor.getSidebarProgress(), 1.0f);
    EXPECT_TRUE (editor.getSnapshotsPanel().isVisible());
    EXPECT_FALSE (editor.getLayersPanel().isVisible());

    // Closing mid-slide, then opening again: the slide turns back from where it is. (The frame
    // the close had reached is set directly: frame timing under a loaded test machine is not.)
    rig.clickButton ("Snapshots");
    // A click on the button of the panel that is already open closes it, so the slide now runs
    // outwards.
    ASSERT_TRUE (editor.isSidebarSliding());
    editor.setSidebarProgress (0.5f);
    EXPECT_EQ (editor.getActiveSidebar(), &editor.getSnapshotsPanel()) << "stays active while sliding out";
    // At a progress of 0.5 half of the 250 is in view, which puts the panel's left edge at 775.
    EXPECT_EQ (editor.getSnapshotsPanel().getX(), 900 - 125);

    rig.clickButton ("Snapshots");
    std::vector<float> seen;

    // Samples the progress while the panel opens again. A slide that restarted from closed would
    // leave a value below 0.5 among them, and the limit of 60 rounds ends the loop even if the
    // slide never finishes.
    for (int i = 0; i < 60 && editor.isSidebarSliding(); ++i)
    {
        pumpMessages (5);
        seen.push_back (editor.getSidebarProgress());
    }

    // min_element on an empty range returns its end, which must not be dereferenced, so the test
    // stops here if no sample was taken.
    ASSERT_FALSE (seen.empty());
    EXPECT_GE (*std::min_element (seen.begin(), seen.end()), 0.5f) << "no jump back to closed";
    pumpMessages (450);
    EXPECT_EQ (editor.getSidebarProgress(), 1.0f);

    rig.clickButton ("Snapshots");
    pumpMessages (450);
    EXPECT_EQ (editor.getActiveSidebar(), nullptr);
    EXPECT_EQ (editor.getSpectrumArea().getRight(), 900 - 36);

    // Both panels asked for (the toolbar never sends that, its callbacks can): Layers wins, and
    // when it goes the slot slides straight to Snapshots.
    editor.getToolbars().onSnapshotsToggled (true);
    // The callbacks are called directly because a click on one button takes the other panel's
    // place. Layers comes second here, and after it is switched off the earlier request for
    // Snapshots still stands.
    editor.getToolbars().onLayersToggled (true);
    EXPECT_EQ (editor.getActiveSidebar(), &editor.getLayersPanel());
    pumpMessages (450);
    editor.getToolbars().onLayersToggled (false);
    EXPECT_EQ (editor.getActiveSidebar(), &editor.getSnapshotsPanel());
    EXPECT_EQ (editor.getSidebarProgress(), 1.0f) << "no closing in between";
}

TEST (FinishedEditor, ClosingTheWindowMidSlideCancelsCleanly)
{
    EditorRig rig;
    rig.clickButton ("Layers");
    ASSERT_TRUE (rig.editor->isSidebarSliding());
    pumpMessages (5);
    // The robot works on the editor's window, so it is dropped before the editor goes.
    rig.robot.reset();
    rig.editor.reset();
    pumpMessages (100);   // vertical blanks after the window is gone reach nothing

    // A window opened again starts settled: no panel, the views shown, nothing frozen.
    rig.reopen();
    // Gives a slide left over from the old window the chance to show itself before the new one is
    // checked.
    pumpMessages (50);
    EXPECT_EQ (rig.editor->getActiveSidebar(), nullptr);
    EXPECT_FALSE (rig.editor->isSidebarSliding());
    EXPECT_TRUE (rig.editor->getSpectrumView().isVisible());
    EXPECT_TRUE (rig.editor->getAnnotationLayer().isVisible());
}

TEST (FinishedEditor, ASourceChangeClearsTheTraceAtOnce)
{
    EditorRig rig;
    rig.processor.displayMode.fftVisible = true;
    rig.play (30);
    // A reference into the view, so the check after the click sees the current values without
    // fetching them again.
    const auto& trace = rig.editor->getSpectrumView().getSmoothedSpectrum();
    // Makes sure there is something to clear; with a trace already at the floor the checks below
    // would pass without proving anything.
    ASSERT_GT (*std::max_element (trace.begin(), trace.end()), -90.0f);

    rig.clickButton ("Left");
    EXPECT_EQ (rig.processor.analysisSource.load(), AnalysisSource::left);
    // The test plays nothing after the click, so the clearing has to come from the change of
    // source itself. A maximum of -100 means that every bin is at the floor.
    EXPECT_EQ (*std::max_element (trace.begin(), trace.end()), -100.0f);
    const auto& peaks = rig.editor->getSpectrumView().getPeakSpectrum();
    EXPECT_EQ (*std::max_element (peaks.begin(), peaks.end()), -100.0f);
}

TEST (FinishedEditor, ExportReplacesAFileWholeOrLeavesItAlone)
{
    // TemporaryFile only supplies an unused path here, and the test makes a folder of it. A folder
    // with files in it is not removed by the destructor, so the test deletes it with its contents
    // at the end.
    juce::TemporaryFile folder;
    ASSERT_TRUE (folder.getFile().createDirectory());
    const auto target = folder.getFile().getChildFile ("old.png");

    // An existing, larger picture is replaced by exactly the new one.
    juce::Image big (juce::Image::ARGB, 800, 600, true);
    // The Graphics is a temporary that ends with this statement, so the drawing is complete before
    // the picture is encoded.
    juce::Graphics (big).fillAll (juce::Colours::orange);
    ASSERT_TRUE (QuillviewEditor::writePngReplacing (big, target));
    const auto bigSize = target.getSize();

    juce::Image small (juce::Image::ARGB, 40, 30, true);
    juce::Graphics (small).fillAll (juce::Colours::teal);
    ASSERT_TRUE (QuillviewEditor::writePngReplacing (small, target));
    // Writing over the old file without shortening it would keep the old length, so a smaller size
    // shows that the whole file was replaced.
    EXPECT_LT (target.getSize(), bigSize);

    const auto back = loadPng (target);
    ASSERT_TRUE (back.isValid());
    EXPECT_EQ (back.getWidth(), 40);
    EXPECT_EQ (back.getPixelAt (20, 15), juce::Colours::teal);
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "no temporary file left";

    // A target that cannot be written (its folder is a file): false, and nothing written anywhere.
    const auto notAFolder = folder.getFile().getChildFile ("plain-file");
    ASSERT_TRUE (notAFolder.replaceWithText ("x"));
    EXPECT_FALSE (QuillviewEditor::writePngReplacing (small, notAFolder.getChildFile ("x.png")));
    // The two entries are old.png and plain-file. A temporary file left behind by the failed write
    // would make it three.
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
    EXPECT_EQ (notAFolder.loadFileAsString(), "x");

    // The dialog asks before the user's choice replaces a file.
    EXPECT_NE (QuillviewEditor::exportChooserFlags & juce::FileBrowserComponent::warnAboutOverwriting, 0);
    EXPECT_NE (QuillviewEditor::exportChooserFlags & juce::FileBrowserComponent::saveMode, 0);

    // A cancelled dialog writes nothing.
    QuillviewEditor::completeExport (small, juce::File());
    // An empty File is what a JUCE file chooser returns when the user cancels, and the count has
    // to stay as it was.
    EXPECT_EQ (folder.getFile().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
    folder.getFile().deleteRecursively();
}

TEST (FinishedEditor, MetersADrawingASnapshotAnExportAndUndoEndToEnd)
{
    EditorRig rig;
    auto& model = rig.processor.annotations;
    auto& robot = *rig.robot;
    rig.play (30);

    // Two meters and a line.
    robot.click (rig.inDisplay (0.3f, 0.5f));
    // Both clicks come before Pencil is chosen, while a click on the display still places a meter.
    robot.click (rig.inDisplay (0.6f, 0.5f));
    rig.clickButton ("Pencil");
    robot.press (rig.inDisplay (0.2f, 0.4f));

    // The drag runs from 0.22 to 0.2 + 0.02 * 20 = 0.6 of the width, where the button is released.
    // The sine moves it between 0.3 and 0.5 of the height, so the stroke is a curve and not a
    // straight line.
    for (int i = 1; i <= 20; ++i)
        robot.dragTo (rig.inDisplay (0.2f + 0.02f * (float) i, 0.4f + 0.1f * std::sin ((float) i / 3.0f)));

    robot.release (rig.inDisplay (0.6f, 0.4f));
    ASSERT_EQ (model.measurements.size(), 2);
    ASSERT_EQ (model.strokes.size(), 1);
    // The badge counts meters and drawings together: 2 + 1.
    EXPECT_EQ (rig.editor->getToolbars().findButton ("Layers")->getTextBadge(), "3");
    rig.play (10);

    // Snap, then the Snapshots panel.
    rig.clickButton ("Snap");
    ASSERT_EQ (model.snapshots.size(), 1);
    EXPECT_EQ (rig.editor->getToolbars().findButton ("Snapshots")->getTextBadge(), "1");
    rig.clickButton ("Snapshots");
    // The slide has to finish first, because the click on the eye is aimed at the place where the
    // panel stands.
    pumpMessages (450);
    auto& panel = rig.editor->getSnapshotsPanel();
    ASSERT_TRUE (panel.isShowing());

    // Hide the snapshot's RTA row by its eye.
    const auto& entries = panel.getContent().getEntries();
    // The iterator points into the content's own list. The click below changes the snapshot the
    // rows stand for, so it is not used after that.
    const auto rta = std::find_if (entries.begin(), entries.end(), [] (const auto& e) { return e.kind == SnapshotsPanel::Content::Kind::Rta; });
    ASSERT_NE (rta, entries.end());
    // The eye is aimed at from the content's right edge, 30 in, and 10 below the top of the row,
    // so a change in the row's layout has to be followed here.
    robot.click (robot.at (panel.getContent(), { (float) panel.getContent().getWidth() - 30.0f, (float) rta->top + 10.0f }));
    EXPECT_FALSE (model.snapshots[0]->rtaLayerVisible);
    keepPicture (rig.editor->createComponentSnapshot (rig.editor->getLocalBounds(), true, 1.0f), "editor-snapshots-panel-end-to-end");

    // Export it through the dialog's completion, as the dialog answers with a file.
    juce::TemporaryFile exported (juce::String (".png"));
    const auto image = rig.editor->snapshotExportImage (model.snapshots[0]->id);
    ASSERT_TRUE (image.isValid());
    // The panel is still open, so this is the narrowed area and not the width the display had when
    // the snapshot was taken.
    EXPECT_EQ (image.getWidth(), rig.editor->getSpectrumArea().getWidth()) << "the size of the view now";
    QuillviewEditor::completeExport (image, exported.getFile());
    const auto written = loadPng (exported.getFile());
    ASSERT_TRUE (written.isValid());
    EXPECT_EQ (written.getBounds(), image.getBounds());
    keepPicture (written, "exported-snapshot");

    // Undo twice: the RTA row shows again, then the snapshot goes.
    rig.editor->getAnnotationLayer().grabKeyboardFocus();
    // Keys sent to the window's peer go to the component that has the focus, which is why the
    // annotation layer takes it first.
    robot.getPeer()->handleKeyPress (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0));
    ASSERT_EQ (model.snapshots.size(), 1);
    EXPECT_TRUE (model.snapshots[0]->rtaLayerVisible);
    robot.getPeer()->handleKeyPress (juce::KeyPress ('z', juce::ModifierKeys::commandModifier, 0));
    EXPECT_TRUE (model.snapshots.isEmpty());
    // Two undo steps reach back as far as the snapshot; the stroke drawn before it has to stay.
    EXPECT_EQ (model.strokes.size(), 1);
    EXPECT_TRUE (panel.getContent().getEntries().empty());

    // A new window shows the document as it stands; the saved state says the same.
    rig.reopen();
    // From here on robot and panel refer to the window that was replaced and must not be used, so
    // the new one is reached through rig.editor.
    EXPECT_EQ (rig.editor->getToolbars().findButton ("Layers")->getTextBadge(), "3");
    EXPECT_TRUE (rig.editor->getToolbars().findButton ("Snapshots")->getTextBadge().isEmpty());
    EXPECT_EQ (rig.editor->getActiveSidebar(), nullptr) << "sidebars start closed";

    juce::MemoryBlock state;
    rig.processor.getStateInformation (state);
    // A second processor knows nothing but the bytes it is given, so what it holds was really
    // saved. The undone snapshot must not come back with them.
    QuillviewProcessor reloaded;
    reloaded.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (reloaded.annotations.measurements.size(), 2);
    EXPECT_EQ (reloaded.annotations.strokes.size(), 1);
    EXPECT_TRUE (reloaded.annotations.snapshots.isEmpty());
}

TEST (FinishedEditor, PicturesOfBothPanelsAndASlide)
{
    EditorRig rig;
    auto& model = rig.processor.annotations;
    rig.processor.displayMode.fftVisible = true;
    rig.processor.displayMode.notify();

    model.addMeasurement (80.0f, "Kick fundamental");
    model.addMeasurement (440.0f, {});
    model.addMeasurement (3150.0f, "Vocal presence, a little forward in the chorus")->visible = false;
    auto* done = model.addStroke ({ { 60.0f, -40.0f }, { 300.0f, -35.0f }, { 900.0f, -45.0f } });
    done->note = "Low-mid bump fixed";
    done->completed = true;
    model.addStroke ({ { 1500.0f, -50.0f }, { 5000.0f, -55.0f } })->visible = false;
    model.addStroke ({ { 6000.0f, -60.0f }, { 12000.0f, -66.0f } });
    rig.play (40);

    for (int i = 0; i < 3; ++i)
    {
        rig.clickButton ("Snap");
        // getLast is the snapshot the click just added. The three get palette entries 2, 4 and 6
        // and opacity steps 0, 1 and 2, so they can be told apart in the pictures.
        model.snapshots.getLast()->colour = AnnotationModel::getPaletteColour (2 + 2 * i);
        model.snapshots.getLast()->opacity = i;
        rig.play (15);
    }

    model.snapshots[1]->visible = false;
    // The flag above was written straight into the snapshot, so the model has to announce the
    // change separately.
    model.annotationsUpdated();

    for (const auto& [w, h] : { std::pair { 900, 568 }, std::pair { 1800, 1068 } })
    {
        rig.editor->setSize (w, h);
        rig.editor->rebuildDomeTexture();

        // The click for Snapshots replaces the Layers panel in place, and the click after this
        // loop closes it again, so each window size starts with no panel open.
        for (const auto* name : { "Layers", "Snapshots" })
        {
            rig.clickButton (name);
            pumpMessages (450);
            rig.play (2);
            const auto picture = rig.editor->createComponentSnapshot (rig.editor->getLocalBounds(), true, 1.0f);
            keepPicture (picture, juce::String ("editor-") + name + "-" + juce::String (w) + "x" + juce::String (h));

            // The panel shows whole at the right edge as it paints itself: anti-aliased edges
            // may round a step or two apart along the way. Its own edges are left out, where the
            // toolbar's open notch and the window's resize corner lie over it.
            auto* panel = rig.editor->getActiveSidebar();
            ASSERT_NE (panel, nullptr);
            EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (w - QuillviewEditor::sidebarWidth, 0, QuillviewEditor::sidebarWidth, h));
            // Takes 12 off each side and 24 off the bottom, which leaves 226 by 544 of the 250 by
            // 568 panel in the smaller window.
            const auto inner = panel->getLocalBounds().reduced (12, 0).withTrimmedBottom (24);
            const auto alone = panel->createComponentSnapshot (inner, true, 1.0f);
            // inner is in the panel's coordinates and the picture in the window's, so the panel's
            // position is added: in the 900 wide window the left edge 12 becomes 662.
            EXPECT_LE (comparePictures (alone, picture.getClippedImage (inner + panel->getPosition())).largest, 4) << name << " at " << w;
            EXPECT_EQ (rig.editor->getSpectrumArea().getRight(), w - QuillviewEditor::sidebarWidth - 36);
        }

        rig.clickButton ("Snapshots");   // close
        pumpMessages (450);
    }

    rig.editor->setSize (900, 568);
    pumpMessages (300);
    const auto before = rig.editor->createComponentSnapshot (rig.editor->getLocalBounds(), true, 1.0f);
    // Taken before the panel opens, since these are the bounds the views have to keep during the
    // slide.
    const auto views = rig.editor->getSpectrumArea();
    rig.clickButton ("Layers");
    EXPECT_TRUE (rig.editor->isSidebarSliding());
    rig.editor->setSidebarProgress (0.55f);   // a frame part-way through, whatever the machine's speed
    const auto midSlide = rig.editor->createComponentSnapshot (rig.editor->getLocalBounds(), true, 1.0f);
    keepPicture (midSlide, "editor-mid-slide");
    EXPECT_EQ (model.snapshots.size(), 3);

    // The panel has come in a little over half its width; the views stand as they were.
    auto& panel = rig.editor->getLayersPanel();
    // 900 - 0.55 * 250 = 762.5, and as a component's position is a whole number the check allows a
    // difference of 1.
    EXPECT_NEAR (panel.getX(), 900 - 0.55f * QuillviewEditor::sidebarWidth, 1.0f);
    // Ends the comparison 36 before the panel, at about 726, because beyond that the moving panel
    // and its margin cover what the earlier picture shows.
    const auto visibleViews = views.withRight (juce::jmin (views.getRight(), panel.getX() - 36));
    EXPECT_EQ (comparePictures (before.getClippedImage (visibleViews), midSlide.getClippedImage (visibleViews)).pixels, 0);
    // Only about 138 of the panel's 250 are inside the window at this point. The rest would have
    // nothing to compare with, so it is cut off before the edges are.
    const auto shownPart = panel.getLocalBounds().withRight (900 - panel.getX()).reduced (12, 0).withTrimmedBottom (24);
    const auto alone = panel.createComponentSnapshot (shownPart, true, 1.0f);
    EXPECT_LE (comparePictures (alone, midSlide.getClippedImage (shownPart + panel.getPosition())).largest, 4);
}

TEST (FinishedEditor, ASlideFreezesTheViewsAtTheDisplaysScale)
{
    EditorRig rig;
    rig.processor.displayMode.fftVisible = true;
    rig.processor.displayMode.notify();
    rig.play (30);
    pumpMessages (300);
    const auto views = rig.editor->getSpectrumArea();

    for (const auto scale : { 1.0f, 2.0f })
    {
        rig.robot->moveTo ({ 10.0f, 300.0f });   // over the left toolbar: no crosshair on the display
        pumpMessages (50);
        // The reference is painted from the live views, before the click that freezes them.
        const auto live = rig.editor->createComponentSnapshot (rig.editor->getLocalBounds(), true, scale);
        rig.clickButton ("Layers");
        ASSERT_TRUE (rig.editor->isSidebarSliding());
        // Puts the slide back at its start, where the panel covers nothing and the frozen views
        // have to lie exactly where the live ones did.
        rig.editor->setSidebarProgress (0.0f);
        const auto frozen = rig.editor->createComponentSnapshot (rig.editor->getLocalBounds(), true, scale);

        // Copied at the display's pixels, not stretched from a picture of half the size.
        const auto area = (views.toFloat() * scale).toNearestInt();
        // The area is scaled like the pictures, so at scale 2 the views' right edge at 864 is cut
        // at pixel 1728.
        const auto difference = comparePictures (live.getClippedImage (area), frozen.getClippedImage (area));
        EXPECT_EQ (difference.pixels, 0) << "scale " << scale << ", largest step " << difference.largest;

        // Lets the panel open fully, then closes it and waits again, so the next scale starts from
        // a settled window with live views.
        pumpMessages (450);
        rig.clickButton ("Layers");
        pumpMessages (450);
        ASSERT_FALSE (rig.editor->isSidebarSliding());
    }
}

TEST (FinishedEditor, MasterEyesDeleteTheNoteAndASnapshotHeaderThroughTheWindow)
{
    EditorRig rig;
    auto& model = rig.processor.annotations;
    auto& editor = *rig.editor;
    auto& robot = *rig.robot;
    auto* meter = model.addMeasurement (1000.0f, "kick");
    model.addStroke ({ { 100.0f, -30.0f }, { 1000.0f, -30.0f } });
    rig.play (20);
    rig.clickButton ("Snap");
    ASSERT_EQ (model.snapshots.size(), 1);
    NotificationCounter notifications (model);

    // The master eyes: a click always takes one undo step; the handler notifies only when the
    // value changes.
    struct Eye { const char* panel; SidebarFrame& frame; bool AnnotationModel::* flag; std::function<void (bool)>& handler; };
    // Each entry holds its panel and handler by reference and its flag as a pointer to member, so
    // one loop can check both sidebars. The references hold because the window is not reopened in
    // this test.
    const Eye eyes[] {
        { "Layers",    editor.getLayersPanel(),    &AnnotationModel::layersVisible,    editor.getLayersPanel().onSetLayersVisible },
        { "Snapshots", editor.getSnapshotsPanel(), &AnnotationModel::snapshotsVisible, editor.getSnapshotsPanel().onSetSnapshotsVisible },
    };

    for (const auto& eye : eyes)
    {
        rig.clickButton (eye.panel);
        pumpMessages (450);
        ASSERT_TRUE (eye.frame.isShowing()) << eye.panel;

        const auto steps = model.undoStates.size();
        // Opening the panel or the previous round may have notified, so the count starts again for
        // each eye. From here the undo steps rise by 1, 2 and 3 and the notifications go 1, 1, 2.
        notifications.count = 0;
        robot.click (robot.at (eye.frame, eye.frame.masterEyeBounds().getCentre().toFloat()));
        EXPECT_FALSE (model.*eye.flag) << eye.panel;
        EXPECT_EQ (model.undoStates.size(), steps + 1) << eye.panel;
        EXPECT_EQ (notifications.count, 1) << eye.panel;

        eye.handler (false);
        EXPECT_EQ (model.undoStates.size(), steps + 2) << eye.panel << ": the same value again";
        EXPECT_EQ (notifications.count, 1) << eye.panel << ": no change, no notification";

        // The second click also switches the layer back on, so the rest of the test runs with both
        // master eyes open.
        robot.click (robot.at (eye.frame, eye.frame.masterEyeBounds().getCentre().toFloat()));
        EXPECT_TRUE (model.*eye.flag) << eye.panel;
        EXPECT_EQ (model.undoStates.size(), steps + 3) << eye.panel;
        EXPECT_EQ (notifications.count, 2) << eye.panel;
    }

    // A double-click on the snapshot's header selects it and opens its note.
    auto& content = editor.getSnapshotsPanel().getContent();
    ASSERT_FALSE (content.getEntries().empty());
    const auto header = robot.at (content, { 40.0f, (float) content.getEntries()[0].top + 8.0f });
    // Both clicks land on the same point with nothing pumped in between, as two presses count as a
    // double-click only when they are close in time and place.
    robot.press (header);
    robot.release (header);
    robot.press (header);
    robot.release (header);
    pumpMessages (30);
    EXPECT_EQ (editor.getAnnotationLayer().getSelectedSnapshotId(), model.snapshots[0]->id);
    EXPECT_TRUE (editor.getNotePopover().isShowingForSnapshot (model.snapshots[0]->id));
    rig.key (juce::KeyPress (juce::KeyPress::escapeKey));
    // Snapshots is the panel the loop left open, so this click closes it.
    rig.clickButton ("Snapshots");
    pumpMessages (450);
    ASSERT_FALSE (editor.getNotePopover().isVisible());

    // The Note button opens and closes the selected meter's note; Delete takes the meter away
    // in one undo step and closes what showed it.
    editor.getAnnotationLayer().selectMeasurement (meter->id);
    rig.clickButton ("Note");
    EXPECT_TRUE (editor.getNotePopover().isShowingForMeasurement (meter->id));
    EXPECT_EQ (editor.getNotePopover().getTextEditor().getText(), "kick");
    rig.clickButton ("Note");
    EXPECT_FALSE (editor.getNotePopover().isVisible());

    // Opened once more so that Delete has a visible note to close.
    rig.clickButton ("Note");
    // Counted with the note already open, so the one step expected below is the deletion's.
    const auto steps = model.undoStates.size();
    rig.clickButton ("Delete");
    EXPECT_TRUE (model.measurements.isEmpty());
    EXPECT_EQ (model.undoStates.size(), steps + 1);
    EXPECT_FALSE (editor.getNotePopover().isVisible());
    EXPECT_TRUE (editor.getAnnotationLayer().getSelectedMeasurementId().isNull());

    model.undo();
    // The restored meter is read through the model. The pointer kept from the start of the test is
    // not used again, because Delete took its meter out of the list.
    ASSERT_EQ (model.measurements.size(), 1);
    EXPECT_EQ (model.measurements[0]->note, "kick");
}
