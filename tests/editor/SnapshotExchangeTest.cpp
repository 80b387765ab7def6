#include "model/BandGrid.h"
#include "editor/SnapshotExchange.h"
#include "tests/support/EditorRig.h"
#include "tests/support/Pictures.h"
#include "tests/support/SpectrumRig.h"

#include <gtest/gtest.h>

namespace
{
    /** A folder of its own for a test's files, removed with it. */
    struct Folder
    {
        Folder()    { folder.createDirectory(); }
        ~Folder()   { folder.deleteRecursively(); }

        juce::File file (const juce::String& name, const juce::String& text) const
        {
            const auto f = folder.getChildFile (name);
            f.replaceWithText (text, false, false, "\n");
            return f;
        }

        const juce::File folder { juce::File::createTempFile ("snapshot-files") };
    };

    AnnotationSnapshot smallSnapshot()
    {
        AnnotationSnapshot s;
        s.note = "Mix \"A\"\nline two";
        s.source = AnalysisSource::side;
        s.sampleRate = 48000.0;
        s.fftSize = 16;
        s.fftMagnitudes = { -100.0f, -60.123f, -30.5f, -20.0f, -24.25f, -40.0f, -55.555f, -70.0f, -90.0f };
        s.bandCount = 3;
        s.bandMagnitudes = { -12.3456f, -20.0f, -33.0f };
        s.bandDrMin = { -20.0f, -31.5f, -48.0f };
        s.timeline = 3.25;
        s.tiltDbPerOctave = 4.5f;
        return s;
    }

    /** The table part of a CSV: everything from the header row on. */
    juce::String tableOf (const juce::String& csv)
    {
        return csv.fromFirstOccurrenceOf ("kind,", true, false);
    }

    /** The pink-noise slope of -3 dB per octave about -20 dB at 1 kHz, as a measurement tool
        would write it: a point every twelfth of an octave from 20 Hz to 20 kHz. */
    float pinkLevel (double f)   { return (float) (-20.0 - 3.0 * std::log2 (f / 1000.0)); }

    juce::String pinkFile()
    {
        juce::String text ("* pink noise, written by hand\n* Freq(Hz)  SPL(dB)\n");

        for (int i = 0; i <= 120; ++i)
        {
            const auto f = 20.0 * std::exp2 (i / 12.0);
            text << juce::String (f, 4) << "  " << juce::String (pinkLevel (f), 4) << "\n";
        }

        return text;
    }
}

TEST (SnapshotExchange, TheCsvSaysWhatItHoldsAndReadsBackToTheSameNumbers)
{
    const auto original = smallSnapshot();
    const auto csv = SnapshotExchange::csvOf (original);
    const auto lines = juce::StringArray::fromLines (csv.trimEnd());

    const juce::StringArray head {
        "# Quillview snapshot spectrum",
        "# name: \"Mix \"\"A\"\"\"",
        "# note: \"line two\"",
        "# source: side",
        "# sample rate: 48000 Hz",
        "# FFT size: 16",
        "# bands: 3",
        "# tilt: 4.5 dB/octave about 1 kHz at capture; the levels include it",
        "# host time: 3.250 s",
    };

    for (int i = 0; i < head.size(); ++i)
        EXPECT_EQ (lines[i], head[i]);

    const auto header = lines.indexOf ("kind,frequency_Hz,lower_Hz,upper_Hz,level_dB,dr_min_dB");
    ASSERT_EQ (header, head.size() + 1) << "one line of what the numbers mean";
    EXPECT_EQ (lines[header + 1], "band,63.246,20.000,200.000,-12.3456,-20");
    EXPECT_EQ (lines[header + 3], "band,6324.555,2000.000,20000.000,-33,-48");
    EXPECT_EQ (lines[header + 4], "bin,0.000,,,-100,");
    EXPECT_EQ (lines[header + 5], "bin,3000.000,,,-60.123,");
    EXPECT_EQ (lines.size(), header + 1 + 3 + 9);

    // Back in, through a file named after the snapshot, and out again: the same table.
    Folder folder;
    const auto file = folder.file (SnapshotExchange::csvFileNameOf (original), csv);
    EXPECT_EQ (file.getFileName(), "Mix A.csv") << "quotes are no part of a file's name";

    AnnotationModel model;
    const auto outcome = SnapshotExchange::loadReference (model, file, 31);
    ASSERT_NE (outcome.snapshot, nullptr) << outcome.message;
    const auto& back = *outcome.snapshot;
    EXPECT_EQ (back.note, "Mix A\nline two");
    EXPECT_EQ (back.bandCount, 3) << "its own bands, not the display's";
    EXPECT_EQ (back.source, AnalysisSource::side);
    EXPECT_DOUBLE_EQ (back.timeline, 3.25);
    EXPECT_FLOAT_EQ (back.tiltDbPerOctave, 4.5f);
    EXPECT_EQ (back.fftSize, 16);

    EXPECT_EQ (back.fftMagnitudes, original.fftMagnitudes);
    EXPECT_EQ (back.bandMagnitudes, original.bandMagnitudes);
    EXPECT_EQ (back.bandDrMin, original.bandDrMin);

    EXPECT_EQ (tableOf (SnapshotExchange::csvOf (back)), tableOf (csv));

    // Only what a snapshot holds: no bars, no bin rows without a curve, and a tilt not recorded.
    auto barsOnly = smallSnapshot();
    barsOnly.fftMagnitudes.clear();
    barsOnly.tiltDbPerOctave = -1.0f;
    const auto barsCsv = SnapshotExchange::csvOf (barsOnly);
    EXPECT_FALSE (barsCsv.contains ("\nbin,"));
    EXPECT_TRUE (barsCsv.contains ("# tilt: not recorded"));

    auto curveOnly = smallSnapshot();
    curveOnly.bandMagnitudes.clear();
    const auto curveCsv = SnapshotExchange::csvOf (curveOnly);
    EXPECT_FALSE (curveCsv.contains ("\nband,"));
    EXPECT_TRUE (curveCsv.contains ("# bands: none"));
}

TEST (SnapshotExchange, ACurveAtAnyFrequenciesKeepsItsShapeAndGetsBarsAsTheLiveOnes)
{
    const auto read = SpectrumFileReader::readText (pinkFile().toStdString());
    ASSERT_TRUE (read.ok()) << read.error;
    ASSERT_EQ (read.curve.size(), 121u);

    const auto data = SnapshotExchange::captureOf (read, 31);
    EXPECT_DOUBLE_EQ (data.sampleRate, 48000.0);
    EXPECT_EQ (data.fftSize, 65536) << "points a twelfth of an octave apart at 20 Hz need bins 0.73 Hz apart";
    ASSERT_EQ (data.fftMagnitudes.size(), 32769u);
    EXPECT_LT (data.tiltDbPerOctave, 0.0f);

    // A straight line in log frequency is laid on the bins exactly, and nothing is made up
    // outside the file's range.
    const SpectrumAnalysisStage::BinMapping grid { data.fftSize, data.sampleRate };

    for (const auto f : { 25.0, 100.0, 1000.0, 6300.0, 19000.0 })
    {
        const auto k = (size_t) std::round (grid.binOf (f));
        EXPECT_NEAR (data.fftMagnitudes[k], pinkLevel (grid.freqOf ((double) k)), 0.01) << f;
    }

    EXPECT_EQ (data.fftMagnitudes[(size_t) grid.binOf (19.0)], SpectrumAnalysisStage::dbFloor);
    EXPECT_EQ (data.fftMagnitudes[(size_t) grid.binOf (21000.0)], SpectrumAnalysisStage::dbFloor);

    // The bins either side of the file's range hold its end levels: a view meets 20 Hz and
    // 20 kHz at the file's levels there.
    EXPECT_NEAR (data.fftMagnitudes[(size_t) std::floor (grid.binOf (20.0))], pinkLevel (20.0), 0.15);
    EXPECT_NEAR (data.fftMagnitudes[(size_t) std::ceil (grid.binOf (20000.0))], pinkLevel (20000.0), 0.15);

    // Bars for the display's band count, each the loudest bin inside it: on a falling slope,
    // the level at its lower edge. A curve has no DR range of its own.
    ASSERT_EQ (data.bandCount, 31);
    ASSERT_EQ (data.bandMagnitudes.size(), 31u);
    EXPECT_TRUE (data.bandDrMin.empty());

    for (int b = 0; b < 31; ++b)
    {
        const auto firstBin = std::ceil (grid.binOf (BandGrid::edge (b, 31)));
        EXPECT_NEAR (data.bandMagnitudes[(size_t) b], pinkLevel (grid.freqOf (firstBin)), 0.01) << b;
    }

    // A curve of few points is laid on a coarser grid.
    const auto coarse = SpectrumFileReader::readText ("20 -1\n200 -2\n2000 -3\n20000 -4\n");
    EXPECT_EQ (SnapshotExchange::captureOf (coarse, 31).fftSize, 4096);
}

TEST (SnapshotExchange, ALoadIsOneUndoStepAndARefusalChangesNothing)
{
    Folder folder;
    QuillviewProcessor processor;
    auto& model = processor.annotations;
    model.addMeasurement (1000.0f, {});
    const auto pink = folder.file ("pink noise.txt", pinkFile());

    const auto loaded = SnapshotExchange::loadReference (model, pink, 31);
    ASSERT_NE (loaded.snapshot, nullptr) << loaded.message;
    EXPECT_EQ (loaded.snapshot->note, "pink noise");
    EXPECT_EQ (loaded.message, "Loaded \"pink noise.txt\" as a snapshot from 121 points.");
    EXPECT_EQ (model.undoStates.size(), 1);

    // Saved with the session and loaded back like any snapshot; a tilt recorded at capture too.
    model.snapshots[0]->tiltDbPerOctave = 3.0f;
    juce::MemoryBlock state;
    processor.getStateInformation (state);
    QuillviewProcessor reopened;
    reopened.setStateInformation (state.getData(), (int) state.getSize());
    ASSERT_EQ (reopened.annotations.snapshots.size(), 1);
    EXPECT_EQ (reopened.annotations.snapshots[0]->fftMagnitudes, model.snapshots[0]->fftMagnitudes);
    EXPECT_EQ (reopened.annotations.snapshots[0]->note, "pink noise");
    EXPECT_FLOAT_EQ (reopened.annotations.snapshots[0]->tiltDbPerOctave, 3.0f);

    for (const auto* hostile : { "nan", "-3", "99", "1e999" })
    {
        auto xml = model.toXml();
        xml->getChildByName ("Snapshot")->setAttribute ("tilt", hostile);
        AnnotationModel other;
        other.fromXml (*xml);
        EXPECT_LT (other.snapshots[0]->tiltDbPerOctave, 0.0f) << hostile << ": not recorded";
    }

    model.undo();
    EXPECT_TRUE (model.snapshots.isEmpty());
    model.redo();
    ASSERT_EQ (model.snapshots.size(), 1);

    // Refused files: a message naming the file and the fault, no snapshot, no undo step.
    const std::pair<juce::File, const char*> refused[] {
        { folder.file ("one.txt", "20 -1\n"), "fewer than two usable points" },
        { folder.file ("words.txt", "20 -1\n40 -2\nthe end\n"), "Line 3 is not a frequency and a level" },
        { folder.folder.getChildFile ("gone.txt"), "could not be found" },
    };

    for (const auto& [file, why] : refused)
    {
        const auto steps = model.undoStates.size();
        const auto outcome = SnapshotExchange::loadReference (model, file, 31);
        EXPECT_EQ (outcome.snapshot, nullptr);
        EXPECT_TRUE (outcome.message.startsWith ("Could not load \"" + file.getFileName() + "\".")) << outcome.message;
        EXPECT_TRUE (outcome.message.contains (why)) << outcome.message;
        EXPECT_EQ (model.snapshots.size(), 1);
        EXPECT_EQ (model.undoStates.size(), steps);
    }

    // Skipped lines are counted in the message.
    const auto skipped = SnapshotExchange::loadReference (model, folder.file ("gaps.txt", "20 -1\n0 -3\nnan 1\n40 -2\n"), 31);
    EXPECT_TRUE (skipped.message.contains ("2 lines skipped")) << skipped.message;

    // An own file that can no longer be restored exactly loads, and says what was not restored.
    const auto edited = SnapshotExchange::loadReference (model, folder.file ("edited.csv",
        "# Quillview snapshot spectrum\n# sample rate: 8 Hz\n# FFT size: 8\n# bands: none\n"
        "kind,frequency_Hz,lower_Hz,upper_Hz,level_dB,dr_min_dB\nbin,0.000,,,-100,\nbin,1.000,,,-50,\nbin,3.000,,,-45,\n"), 31);
    ASSERT_NE (edited.snapshot, nullptr) << edited.message;
    EXPECT_TRUE (edited.message.contains ("; not restored exactly: its bins no longer form the FFT grid")) << edited.message;

    // A full document refuses before it reads anything.
    while (model.snapshots.size() < DocumentBounds::maxSnapshots)
        model.addSnapshot (SnapshotExchange::captureOf (SpectrumFileReader::readText ("20 -1\n40 -2\n"), 0));

    const auto full = SnapshotExchange::loadReference (model, pink, 31);
    EXPECT_EQ (full.snapshot, nullptr);
    EXPECT_TRUE (full.message.contains ("Delete one")) << full.message;
}

TEST (SnapshotExchange, AWriteThatFailsLeavesTheOldFileAsItWas)
{
    Folder folder;
    const auto target = folder.file ("old.csv", "old");

    // A writer that fails part-way: the old file stays, no temporary file is left.
    EXPECT_FALSE (SnapshotExchange::writeReplacing (target, [] (juce::OutputStream& out) { out << "new, half"; return false; }));
    EXPECT_EQ (target.loadFileAsString(), "old");
    EXPECT_EQ (folder.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);

    EXPECT_TRUE (SnapshotExchange::writeTextReplacing ("new", target));
    EXPECT_EQ (target.loadFileAsString(), "new");
}

TEST (SnapshotExchange, CaptureExportLoadBackAndCompareInTheRealEditor)
{
    Folder folder;
    EditorRig rig;
    auto& model = rig.processor.annotations;
    auto& editor = *rig.editor;
    rig.processor.displayMode.fftVisible = true;
    rig.processor.displayMode.notify();
    rig.play (40);

    rig.clickButton ("Snap");
    ASSERT_EQ (model.snapshots.size(), 1);
    auto* captured = model.snapshots[0];
    EXPECT_FLOAT_EQ (captured->tiltDbPerOctave, 0.0f) << "the tilt in force is recorded";

    // Export as the dialog's answer would, then load the file back through the window.
    const auto csvFile = folder.folder.getChildFile ("Snapshot 1.csv");
    ASSERT_TRUE (editor.completeCsvExport (SnapshotExchange::csvOf (*captured), csvFile));
    // A folder that cannot be written: nothing written, and the window says so.
    const auto notAFolder = folder.file ("plain-file", "x");
    EXPECT_FALSE (editor.completeCsvExport (SnapshotExchange::csvOf (*captured), notAFolder.getChildFile ("x.csv")));
    EXPECT_TRUE (editor.getNotice().isVisible());
    EXPECT_EQ (editor.getNotice().getKind(), NoticeBanner::Kind::refused);
    EXPECT_TRUE (editor.getNotice().getText().startsWith ("Could not write \"x.csv\"")) << editor.getNotice().getText();
    EXPECT_EQ (notAFolder.loadFileAsString(), "x");

    auto* imported = editor.loadSpectrumFile (csvFile);
    ASSERT_NE (imported, nullptr) << editor.getNotice().getText();
    captured = model.snapshots[0];
    EXPECT_TRUE (editor.getNotice().isVisible());
    EXPECT_EQ (editor.getAnnotationLayer().getSelectedSnapshotId(), imported->id);

    ASSERT_EQ (imported->fftMagnitudes.size(), captured->fftMagnitudes.size());

    EXPECT_EQ (imported->fftMagnitudes, captured->fftMagnitudes);
    EXPECT_EQ (imported->bandMagnitudes, captured->bandMagnitudes);
    EXPECT_EQ (imported->bandDrMin, captured->bandDrMin);

    // Drawn the same: the export pictures of the two at the view's size, pixel for pixel.
    const auto first = editor.snapshotExportImage (captured->id);
    const auto second = editor.snapshotExportImage (imported->id);
    keepPicture (second, "snapshot-loaded-back");
    const auto difference = comparePictures (first, second);
    EXPECT_EQ (difference.pixels, 0) << "largest " << difference.largest;

    // A plain two-column file, drawn; a drop outside the display or the panel is refused.
    const auto pink = folder.file ("pink.txt", pinkFile());
    const auto area = editor.getSpectrumArea();
    editor.filesDropped ({ pink.getFullPathName() }, 4, area.getCentreY());
    EXPECT_EQ (model.snapshots.size(), 2);
    EXPECT_EQ (editor.getNotice().getKind(), NoticeBanner::Kind::refused);
    editor.filesDropped ({ pink.getFullPathName() }, area.getCentreX(), area.getCentreY());
    ASSERT_EQ (model.snapshots.size(), 3);
    auto* reference = model.snapshots[2];
    EXPECT_EQ (reference->note, "pink");
    EXPECT_EQ (editor.getNotice().getKind(), NoticeBanner::Kind::done);

    // The reference's curve runs where the slope says, in the picture of it alone.
    reference->rtaLayerVisible = false;
    const auto alone = editor.snapshotExportImage (reference->id);
    keepPicture (alone, "snapshot-pink-reference");
    const auto& range = rig.processor.viewport;
    const auto w = (float) alone.getWidth(), h = (float) alone.getHeight();

    for (const auto f : { 100.0f, 1000.0f, 10000.0f })
    {
        const auto x = juce::roundToInt (w * std::log (f / range.minFreq) / std::log (range.maxFreq / range.minFreq));
        const auto expectedY = h * (range.maxDB - pinkLevel (f)) / (range.maxDB - range.minDB);
        auto brightest = 0;

        for (int y = 1; y < alone.getHeight(); ++y)
            if (alone.getPixelAt (x, y).getBrightness() > alone.getPixelAt (x, brightest).getBrightness())
                brightest = y;

        EXPECT_NEAR ((float) brightest, expectedY, 3.0f) << f;
        const auto line = alone.getPixelAt (x, brightest).getBrightness();
        EXPECT_LT (alone.getPixelAt (x, brightest + 40).getBrightness(), line - 0.2f) << f;
        EXPECT_LT (alone.getPixelAt (x, brightest - 40).getBrightness(), line - 0.2f) << f;
    }

    // Undo takes the load back, redo brings it; a new window on the session still shows it.
    model.undo();
    EXPECT_EQ (model.snapshots.size(), 2);
    model.redo();
    ASSERT_EQ (model.snapshots.size(), 3);
    rig.reopen();
    EXPECT_EQ (rig.processor.annotations.snapshots.size(), 3);
}

TEST (SnapshotExchange, TheReadOutComparesTheLiveLevelWithTheSelectedSnapshot)
{
    Folder folder;
    EditorRig rig;
    auto& editor = *rig.editor;
    auto& layer = editor.getAnnotationLayer();
    rig.processor.displayMode.bandsVisible = false;   // the live level is read from the bins
    rig.processor.displayMode.fftVisible = true;
    rig.processor.displayMode.notify();

    // A live spectrum 6 dB over the slope below 1 kHz and 2 dB under it above.
    const SpectrumComponent::BinMapping mapping { 32768, 48000.0 };
    std::vector<float> live (16385);

    for (size_t k = 1; k < live.size(); ++k)
    {
        const auto f = mapping.freqOf ((double) k);
        live[k] = pinkLevel (f) + (f < 1000.0 ? 6.0f : -2.0f);
    }

    live[0] = live[1];
    SpectrumComponentProbe (editor.getSpectrumView()).setBins (live, live, live, mapping);

    auto* reference = editor.loadSpectrumFile (folder.file ("pink.txt", pinkFile()));
    ASSERT_NE (reference, nullptr);
    ASSERT_EQ (layer.getSelectedSnapshotId(), reference->id);

    const auto minus = juce::String (juce::CharPointer_UTF8 ("\xe2\x88\x92"));
    const auto numberAfter = [&minus] (const juce::String& text, const juce::String& label)
    {
        return text.fromLastOccurrenceOf (label, false, false).replace (minus, "-").getFloatValue();
    };

    for (const auto fraction : { 0.2f, 0.5f, 0.8f })
    {
        rig.robot->moveTo (rig.inDisplay (fraction, 0.5f));
        const auto text = layer.crosshairText();

        // "1.23 kHz,  -40.00 dB   Ref −17.3 dB · Δ +6.0 dB"
        const auto shown = text.upToFirstOccurrenceOf (",", false, false);
        const auto f = shown.getFloatValue() * (shown.contains ("kHz") ? 1000.0f : 1.0f);
        ASSERT_TRUE (text.contains (juce::CharPointer_UTF8 ("   Ref "))) << text;
        ASSERT_TRUE (text.contains (juce::CharPointer_UTF8 (" dB \xc2\xb7 \xce\x94 "))) << text;
        EXPECT_NEAR (numberAfter (text, "Ref "), pinkLevel (f), 0.06f) << text;
        EXPECT_NEAR (numberAfter (text, juce::CharPointer_UTF8 ("\xce\x94 ")), f < 1000.0f ? 6.0f : -2.0f, 0.06f) << text;
    }

    // The window as the user sees it: the Snapshots panel with the loaded file, the message
    // at the foot of the display, the read-out with its comparison.
    rig.clickButton ("Snapshots");
    pumpMessages (450);
    rig.robot->moveTo (rig.inDisplay (0.3f, 0.4f));
    editor.showNotice ("Could not load \"words.txt\". Line 3 is not a frequency and a level: \"the end\"", NoticeBanner::Kind::refused);
    keepPicture (editor.createComponentSnapshot (editor.getSpectrumArea(), true, 1.0f), "display-refusal");
    editor.showNotice ("Loaded \"pink.txt\" as a snapshot from 121 points.", NoticeBanner::Kind::done);
    const auto window = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);
    keepPicture (window, "editor-reference-read-out");

    const auto banner = editor.getNotice().getBounds();
    EXPECT_TRUE (editor.getSpectrumArea().contains (banner));
    const auto mark = window.getPixelAt (banner.getX() + 7, banner.getCentreY());
    EXPECT_GT (mark.getGreen(), 180) << "the mark of a message that went well";
    EXPECT_GT (mark.getBlue(), 180);

    // The card's table icon: bright strokes in its column of the header row.
    auto& panel = editor.getSnapshotsPanel();
    const auto& header = panel.getContent().getEntries().front();
    const auto iconArea = juce::Rectangle<int> (panel.getWidth() - 75, header.top + 8, 12, 20)
                          + panel.getPosition() + panel.getViewport().getPosition();
    auto brightest = 0.0f;

    for (int y = iconArea.getY(); y < iconArea.getBottom(); ++y)
        for (int x = iconArea.getX(); x < iconArea.getRight(); ++x)
            brightest = juce::jmax (brightest, window.getPixelAt (x, y).getBrightness());

    EXPECT_GT (brightest, 0.4f);

    rig.robot->click (banner.getCentre().toFloat());   // a click on the message closes it
    EXPECT_FALSE (editor.getNotice().isVisible());

    // Nothing selected: no comparison.
    layer.clearSelection();
    EXPECT_FALSE (layer.crosshairText().contains ("Ref"));
}
