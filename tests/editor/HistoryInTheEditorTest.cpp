/*
 * Drives the history pane inside a whole editor: audio goes in through the rig, view ticks are
 * made by hand, and a robot clicks, drags and points as a user would. Played audio becomes
 * numbered rows in the processor's session ring, the pane follows that ring on a tick, and a click
 * on the pane recalls a row into the spectrum view, with a banner over the display. The tests read
 * the outcome from component bounds, from the model and from pixels of snapshots. Order matters:
 * rows have to be played and ticked in before they can be looked for or clicked.
 */
#include "tests/support/EditorRig.h"
#include "tests/support/Pictures.h"
#include "tests/support/Signals.h"

#include <gtest/gtest.h>

namespace
{
    /** Audio in, and a whole tick of the view as its timer makes it (the pane follows the ring there). */
    void playAndTick (EditorRig& rig, int hops)
    {
        rig.play (hops);
        rig.editor->getSpectrumView().timerCallback();
    }

    juce::Image pictureOf (EditorRig& rig)
    {
        // At a scale of 1.0 one picture pixel is one editor pixel, so tests can look up pixels by
        // component coordinates.
        return rig.editor->createComponentSnapshot (rig.editor->getLocalBounds(), true, 1.0f);
    }
}

TEST (HistoryInTheEditor, TheHistoryButtonShowsThePaneUnderTheDisplayAtEverySize)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    auto& pane = editor.getHistoryPane();
    playAndTick (rig, 40);

    EXPECT_FALSE (pane.isVisible());
    // Kept for the last check, which only holds if the reopened window ends at the size the editor
    // starts with here.
    const auto displayAlone = editor.getSpectrumArea();
    rig.clickButton ("History");
    ASSERT_TRUE (editor.isHistoryShown());
    EXPECT_TRUE (editor.getToolbars().findButton ("History")->getToggleState());
    playAndTick (rig, 2);

    for (const auto& [w, h] : { std::pair { 600, 473 }, std::pair { 900, 568 }, std::pair { 1800, 1068 } })
    {
        editor.setSize (w, h);
        const auto display = editor.getSpectrumArea();
        const auto paneBounds = pane.getBounds();
        // The picture area is in the pane's own coordinates; adding the pane's position puts it in
        // the same space as the display's bounds.
        const auto picture = pane.getPictureArea() + paneBounds.getPosition();

        EXPECT_TRUE (pane.isVisible());
        EXPECT_GE (display.getHeight(), QuillviewEditor::displayMinimumHeight) << w << " x " << h;
        EXPECT_GE (paneBounds.getHeight(), QuillviewEditor::historyMinimumHeight) << w << " x " << h;
        EXPECT_EQ (paneBounds.getBottom(), h) << "down to the window's foot";
        EXPECT_EQ (editor.getFrequencyRuler().getY(), display.getBottom()) << "the frequency ruler stays under the display";
        EXPECT_EQ (picture.getX(), display.getX()) << "the spectrogram has the display's frequency axis";
        EXPECT_EQ (picture.getWidth(), display.getWidth());

        keepPicture (pictureOf (rig), "history-editor-" + juce::String (w) + "x" + juce::String (h));
    }

    // Its top edge resizes it against the display, which keeps what it needs.
    editor.setSize (900, 568);
    const auto before = pane.getHeight();
    // Two pixels below the pane's top, in its middle: inside the strip that takes the drag.
    const auto edge = rig.robot->at (pane, { (float) pane.getWidth() / 2.0f, 2.0f });
    rig.robot->press (edge);
    rig.robot->dragTo (edge.translated (0.0f, -60.0f));
    rig.robot->release (edge.translated (0.0f, -60.0f));
    EXPECT_EQ (pane.getHeight(), before + 60);
    // The first drag moved the edge up by 60, so the second press has to start there. It asks for
    // 540 pixels more than the display can give, and the display stops at its minimum height.
    rig.robot->press (edge.translated (0.0f, -60.0f));
    rig.robot->dragTo (edge.translated (0.0f, -600.0f));
    rig.robot->release (edge.translated (0.0f, -600.0f));
    EXPECT_EQ (editor.getSpectrumArea().getHeight(), QuillviewEditor::displayMinimumHeight);

    // Closed and opened again while the analysis records: the pane is back as it was, with
    // every row kept meanwhile.
    const auto height = pane.getHeight();
    // Taken before the reopening, so that a higher count later proves that the new window's
    // analysis adds to the same session.
    const auto rows = rig.processor.sessionRing.getRowsWritten();
    rig.reopen();
    playAndTick (rig, 12);
    // Fetched again through the rig, as the references taken at the top belong to the window from
    // before the reopening.
    auto& reopened = rig.editor->getHistoryPane();
    EXPECT_TRUE (reopened.isVisible());
    EXPECT_EQ (reopened.getHeight(), height);

    // The analysis wakes for the new window a moment after it opens.
    EXPECT_TRUE (TestSignals::waitUntil ([&] { return rig.processor.sessionRing.getRowsWritten() > rows; }));
    // Rows written during the wait reach the pane only with another tick.
    rig.editor->getSpectrumView().timerCallback();
    EXPECT_GE (reopened.yOfRow (0), 0) << "the first row of the session is still there";
    // Rows count from 0, so with 50 written the newest is 49. The tolerance of 4 allows for rows
    // that arrive between the tick and this reading.
    EXPECT_NEAR ((double) reopened.rowAt (0), (double) rig.processor.sessionRing.getRowsWritten() - 1.0, 4.0) << "and the newest on top";

    rig.clickButton ("History");
    EXPECT_FALSE (reopened.isVisible());
    EXPECT_EQ (rig.editor->getSpectrumArea(), displayAlone) << "hidden, the display has the room again";
}

TEST (HistoryInTheEditor, AClickedRowIsShownWithItsBannerSnappedAsItIsAndEscapeGoesLive)
{
    EditorRig rig;
    auto& editor = *rig.editor;
    auto& view = editor.getSpectrumView();
    auto& pane = editor.getHistoryPane();
    rig.processor.displayMode.fftVisible = true;
    rig.processor.displayMode.notify();
    rig.clickButton ("History");
    pane.setSpanSeconds (10.0);
    playAndTick (rig, 60);
    ASSERT_GT (rig.processor.sessionRing.getNumRows(), 30);

    // The live picture has to be taken before the click, to have something to compare the recalled
    // one with.
    const auto live = pictureOf (rig);
    const auto area = pane.getPictureArea();
    // The newest row is on top, so 30 pixels down is a row from a little earlier.
    rig.robot->click (rig.robot->at (pane, { (float) area.getCentreX(), (float) area.getY() + 30.0f }));

    // A reference, so the checks after Escape and after the Live button see the moment's state at
    // that time.
    const auto& moment = view.getRecalledMoment();
    ASSERT_TRUE (moment.isPinned());
    EXPECT_GE (pane.getRecalledRow(), 0);
    auto& banner = editor.getMomentBanner();
    EXPECT_TRUE (banner.isVisible());
    // The literal is split after the minus sign's bytes because a hex escape takes every hex digit
    // that follows: unsplit, the 0 of the time would become part of the last escape.
    EXPECT_TRUE (banner.getText().startsWith (juce::String (juce::CharPointer_UTF8 ("Recalled  Session \xe2\x88\x92" "0:0")))) << banner.getText();
    EXPECT_TRUE (editor.getSpectrumArea().contains (banner.getBounds()));

    // What the row holds is what the display shows.
    std::vector<float> row (SessionSpectrumRing::numColumns);
    double hostTime = 0.0;
    // Read by row number and not by place, so rows written since the click do not matter. The
    // number is signed, with -1 for no row, hence the check above before this cast.
    ASSERT_TRUE (rig.processor.sessionRing.readRowNumber ((juce::uint64) pane.getRecalledRow(), row.data(), hostTime));
    EXPECT_FLOAT_EQ (moment.getLevels()[200], row[200]);

    // More audio and ticks while the row is recalled: the display must stay on it and not slip
    // back to the live spectrum.
    playAndTick (rig, 4);
    const auto recalled = pictureOf (rig);
    keepPicture (recalled, "history-recalled-row");
    const auto changed = comparePictures (live, recalled);
    EXPECT_GT (changed.pixels, 1000) << "the display shows the row, not the live spectrum";

    // Snap takes the moment as shown.
    rig.clickButton ("Snap");
    ASSERT_EQ (rig.processor.annotations.snapshots.size(), 1);
    const auto& snapshot = *rig.processor.annotations.snapshots[0];
    ASSERT_FALSE (snapshot.fftMagnitudes.empty());
    // The bin nearest 1 kHz. With an FFT size of 4096 at 48 kHz, 85.33 rounds to 85, which lies at
    // 996.1 Hz; the next line asks the moment for that frequency, not for 1000 Hz, so both sides
    // mean the same point.
    const auto bin = juce::roundToInt (1000.0 * snapshot.fftSize / snapshot.sampleRate);
    EXPECT_NEAR (snapshot.fftMagnitudes[(size_t) bin], moment.levelAt (bin * snapshot.sampleRate / snapshot.fftSize), 1.0e-3);
    EXPECT_FLOAT_EQ (snapshot.tiltDbPerOctave, 0.0f);
    EXPECT_LT (snapshot.timeline, 0.0) << "a row of the session clock has no song time";

    // Escape with the snapshot selected lets it go first; then the display is live again.
    editor.getAnnotationLayer().clearSelection();
    rig.key (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_FALSE (moment.isShown());
    EXPECT_FALSE (banner.isVisible());
    EXPECT_EQ (pane.getRecalledRow(), -1);

    // And through the banner's Live button.
    rig.robot->click (rig.robot->at (pane, { (float) area.getCentreX(), (float) area.getY() + 20.0f }));
    // Escape ended the first recall, so a second one is needed before the Live button has anything
    // to end.
    ASSERT_TRUE (moment.isShown());
    rig.robot->click (rig.robot->centreOf (banner.getLiveButton()));
    EXPECT_FALSE (moment.isShown());
}

TEST (HistoryInTheEditor, PicturesOfASessionWithItsAnnotationsAReadOutAndARecalledMoment)
{
    // A minute of the demo signal (noise under a slow sweep) played by a host from 1:00, with a
    // meter placed at 1:20 and a line drawn at 1:40.
    struct Transport  : juce::AudioPlayHead
    {
        juce::Optional<PositionInfo> getPosition() const override
        {
            PositionInfo info;
            info.setTimeInSeconds (seconds);
            info.setIsPlaying (true);
            return info;
        }

        // Song time in seconds, moved on by the test's own loop, as nothing else advances this
        // transport.
        double seconds = 60.0;
    } transport;

    // Declared after the transport, so it is destroyed first: the processor keeps only a plain
    // pointer to its play head.
    EditorRig rig;
    auto& editor = *rig.editor;
    auto& pane = editor.getHistoryPane();
    rig.processor.setPlayHead (&transport);
    rig.processor.displayMode.fftVisible = true;
    rig.processor.displayMode.notify();
    rig.clickButton ("History");
    editor.setSize (900, 568);

    auto& model = rig.processor.annotations;
    auto* meter = model.addMeasurement (2500.0f, "Presence");
    meter->colour = juce::Colour (0xffffaa33);
    meter->timeline = 80.0;
    auto* stroke = model.addStroke ({ { 200.0f, -40.0f }, { 800.0f, -35.0f }, { 3000.0f, -45.0f } });
    stroke->colour = juce::Colour (0xffff6b6b);
    stroke->timeline = 100.0;
    stroke->completed = true;
    // The fields above were set directly on the objects, so the listeners are told once when all
    // are in place.
    model.notifyListeners();

    // 700 hops of 4096 samples at 48 kHz are 59.7 seconds, so the song runs from 60 to about 119.7
    // and passes both 80 and 100.
    for (int hop = 0; hop < 700; ++hop)
    {
        rig.play (1);
        // Moved on after the hop, so each hop is played with the time at which it starts.
        transport.seconds += 4096.0 / 48000.0;

        // The last tick in this loop comes at hop 690; the one after the loop brings in the
        // remaining nine hops.
        if (hop % 10 == 0)
            rig.editor->getSpectrumView().timerCallback();
    }

    rig.processor.setPlayHead (nullptr);
    rig.editor->getSpectrumView().timerCallback();

    const auto ticks = pane.visibleTicks();

    // Has to stop the test on failure, as both entries are indexed further down.
    ASSERT_EQ (ticks.size(), 2u) << "the meter and the line, where the rows of their song times are";

    // The pointer over a cell of the sweep reads it out.
    const auto area = pane.getPictureArea();
    const auto cell = rig.robot->at (pane, { (float) area.getX() + 500.0f, (float) area.getY() + 60.0f });
    rig.robot->moveTo (cell);
    const auto withReadOut = pictureOf (rig);
    keepPicture (withReadOut, "history-pane-read-out");

    // The robot's point is in the editor's coordinates, and the read-out takes the pane's.
    const auto readOut = pane.readOutAt (pane.getLocalPoint (&editor, cell.roundToInt()));
    EXPECT_TRUE (readOut.contains ("Hz,  ") && readOut.contains ("dB,  Song 1:")) << readOut;

    // The time edge wears each tick in its annotation's colour, beside its row.
    for (const auto& tick : ticks)
    {
        // A tick's y counts from the top of the picture area, so that offset is added before the
        // point is converted for the editor's snapshot.
        const auto at = editor.getLocalPoint (&pane, juce::Point<int> (HistoryPane::timeEdgeWidth - 3, area.getY() + tick.y));
        EXPECT_EQ (withReadOut.getPixelAt (at.x, at.y), tick.colour) << tick.name;
    }

    // The read-out's box lies by the pointer.
    const auto boxPixel = withReadOut.getPixelAt (cell.roundToInt().x + 20, cell.roundToInt().y - 10);
    EXPECT_LT (boxPixel.getPerceivedBrightness(), 0.2f);
    EXPECT_GT (boxPixel.getBlue(), boxPixel.getGreen()) << "the read-out's dark blue fill";

    // A click on the meter's tick recalls the song at its time.
    const auto& meterTick = ticks[0].name.startsWith ("Meter") ? ticks[0] : ticks[1];
    rig.robot->click (rig.robot->at (pane, { (float) HistoryPane::timeEdgeWidth - 3.0f, (float) (area.getY() + meterTick.y) }));
    ASSERT_TRUE (editor.getSpectrumView().getRecalledMoment().isShown());
    // A hop lasts 0.085 seconds, so 0.2 allows the row found to be about two hops off.
    EXPECT_NEAR (editor.getSpectrumView().getRecalledMoment().getHostTime(), 80.0, 0.2);

    // Snapped, the moment keeps its song time.
    rig.clickButton ("Snap");
    ASSERT_EQ (model.snapshots.size(), 1);
    EXPECT_NEAR (model.snapshots[0]->timeline, 80.0, 0.2);
    editor.getAnnotationLayer().clearSelection();
    rig.robot->moveTo (rig.robot->at (pane, { (float) area.getX() + 700.0f, (float) area.getY() + 20.0f }));
    rig.play (2);
    keepPicture (pictureOf (rig), "history-recalled-moment");

    // The 900 x 568 size is already covered by the pictures above.
    for (const auto& [w, h] : { std::pair { 600, 473 }, std::pair { 1800, 1068 } })
    {
        editor.setSize (w, h);
        rig.play (2);
        keepPicture (pictureOf (rig), "history-pane-" + juce::String (w) + "x" + juce::String (h));
    }
}
