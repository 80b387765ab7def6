/*
 * Saves and reloads processor states and checks what the document, the options and the parameters
 * hold afterwards. The helpers save, savedXml, load and loadXml carry states through
 * getStateInformation and setStateInformation, and buildRichDocument supplies a document with many
 * fields set away from their defaults. The main rule tested is stability: once a state has been
 * loaded, saving and loading it again yields the same bytes. Around it stand older forms of the
 * state, damaged blocks, numbers out of range, repeated ids and the cost of decoding text.
 * Unusable values fall back, are clamped or drop their record, depending on the field.
 */
#include "plugin/PluginProcessor.h"
#include "model/FloatArrayText.h"
#include "model/PointScaling.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/StateBlocks.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
    /** Keeps a state as a seed for the session-state fuzzer, when the test run asks for them. */
    void keepAsFuzzSeed (const juce::String& name, const juce::MemoryBlock& block)
    {
        const auto folder = juce::SystemStats::getEnvironmentVariable ("QUILLVIEW_FUZZ_SEEDS", {});

        // With the variable unset, folder is empty and nothing is written. createDirectory also
        // succeeds when the folder is already there, so later seeds join earlier ones, and one
        // with the same name replaces the old file.
        if (folder.isNotEmpty() && juce::File (folder).createDirectory())
            juce::File (folder).getChildFile (name).replaceWithData (block.getData(), block.getSize());
    }

    juce::MemoryBlock save (QuillviewProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    std::unique_ptr<juce::XmlElement> savedXml (QuillviewProcessor& processor)
    {
        const auto block = save (processor);
        return juce::AudioProcessor::getXmlFromBinary (block.getData(), (int) block.getSize());
    }

    void load (QuillviewProcessor& processor, const juce::MemoryBlock& block)
    {
        processor.setStateInformation (block.getData(), (int) block.getSize());
    }

    // JUCE parses the text and writes it out again before the load, so the processor sees the same
    // tree but not necessarily the same characters. Tests that need exact text wrap it themselves.
    // Text that does not parse ends this helper through the assertion, not the calling test.
    void loadXml (QuillviewProcessor& processor, const juce::String& xmlText)
    {
        const auto xml = juce::parseXML (xmlText);
        ASSERT_NE (xml, nullptr) << xmlText;
        juce::MemoryBlock block;
        juce::AudioProcessor::copyXmlToBinary (*xml, block);
        keepAsFuzzSeed ("xml-" + juce::String::toHexString (xmlText.hashCode64()), block);
        load (processor, block);
    }

    // Lists direct children in document order, repeated tags included, so one comparison checks
    // both which elements exist and their order.
    juce::StringArray childTags (const juce::XmlElement& e)
    {
        juce::StringArray tags;

        for (auto* child : e.getChildIterator())
            tags.add (child->getTagName());

        return tags;
    }

    /** A document with one of everything, built through the model as the editor would. */
    void buildRichDocument (QuillviewProcessor& processor)
    {
        auto& model = processor.annotations;

        auto* meter = model.addMeasurement (1234.5f, "kick & \"snare\" <body>");
        meter->timeline = 12.25;
        meter->labelVisible = false;
        model.addMeasurement (60.0f, {})->visible = false;

        auto* band = model.bands.add (std::make_unique<AnnotationBand>());
        band->type = 1;
        band->value1 = -30.0f;
        band->value2 = -12.5f;
        band->note = "loud";
        auto* modification = model.modifications.add (std::make_unique<BandModification>());
        modification->bandId = band->id;
        modification->delta = 3.5f;
        modification->nearIsValue1 = false;
        modification->nearText = "up";
        modification->farText = "down";

        auto* asDrawn = model.addStroke ({ { 100.0f, -20.0f }, { 300.0f, -25.0f }, { 900.0f, -18.0f } });
        asDrawn->caps = { -10.0f, -11.0f, -12.0f };
        asDrawn->sourceCaps = asDrawn->caps;
        asDrawn->completed = true;

        auto* scaled = model.addStroke ({ { 50.0f, -40.0f }, { 80.0f, -35.0f }, { 200.0f, -30.0f }, { 500.0f, -45.0f }, { 4000.0f, -50.0f } });
        scaled->sourceCaps = { -1.0f, -2.0f, -3.0f, -4.0f, -5.0f };
        scaled->pointScale = 6;
        scaled->timeline = 3.0;
        // Rebuilds the shown line for the scale set above, so pointScale has to be assigned first.
        applyPointScale (*scaled, 31);

        SnapshotCaptureData capture;
        capture.fftMagnitudes = { -10.5f, -20.25f, -100.0f, 0.0f };
        capture.bandMagnitudes = { -30.0f, -31.0f };
        capture.bandDrMin = { -50.0f, -52.0f };
        capture.bandCount = 2;
        capture.sampleRate = 48000.0;
        capture.fftSize = 8;
        capture.source = AnalysisSource::side;
        capture.timeline = 99.5;
        capture.capturedMeters.push_back ({ 440.0f, -12.0f, -20.0f, -6.0f, "A", juce::Colour (0xffa78bfa), false });

        FreehandStroke frozen;
        frozen.points = { { 100.0f, -3.0f }, { 200.0f, -4.0f } };
        frozen.caps = { -1.0f, -2.0f };
        frozen.frozenDrUpper = { 1.0f, 2.0f };
        frozen.frozenDrLower = { -1.0f, -2.0f };
        frozen.frozenLevelEdge = { 0.5f, 0.25f };
        frozen.note = "frozen";
        capture.capturedStrokes.push_back (frozen);

        auto* snapshot = model.addSnapshot (std::move (capture));
        snapshot->opacity = 2;
        snapshot->colour = juce::Colour (0xff6bcb77);
        snapshot->rtaLayerVisible = false;

        // The counterpart to the snapshot above: its source, rate and size are the values a load
        // assumes when the attributes are missing, so the round trip also covers fields left out
        // of the save.
        model.addSnapshot (SnapshotCaptureData { { -60.0f }, {}, {}, 0, 44100.0, 32768, AnalysisSource::mid, -1.0, {}, {} });

        processor.viewport.setFrequencyRange (40.0f, 8000.0f);
        processor.viewport.setDBRange (-70.0f, 0.0f);
        processor.displayMode.fftVisible = true;
        processor.setBandResolutionIndex (3);
        processor.setDrWindowIndex (4);
        processor.setTiltIndex (1);
        processor.setMonitoringFromGui (false);
        // Delivers a pending update at once instead of leaving it to the message loop, so it
        // cannot arrive after the state was saved.
        processor.handleUpdateNowIfNeeded();
        processor.analysisSource.store (AnalysisSource::left);
    }

    // Notes the three flags of every options call, so a test can check how often the listener was
    // called as well as with what. Monitoring changes are ignored.
    struct OptionsRecorder  : QuillviewProcessor::OptionsListener
    {
        void analyzerOptionsChanged (bool b, bool d, bool t) override { calls.push_back ({ b, d, t }); }
        void monitoringChanged() override {}
        std::vector<std::array<bool, 3>> calls;
    };
}

//==============================================================================
TEST (SessionState, FreshProcessorWritesTheDefaultTree)
{
    QuillviewProcessor processor;
    keepAsFuzzSeed ("fresh", save (processor));
    const auto xml = savedXml (processor);
    ASSERT_NE (xml, nullptr);

    EXPECT_EQ (xml->getTagName(), "Quillview");
    EXPECT_EQ (xml->getIntAttribute ("version"), 6);
    EXPECT_EQ (xml->getStringAttribute ("analysisSource"), "stereo");
    EXPECT_FALSE (xml->hasAttribute ("snapshotsVisible"));
    EXPECT_EQ (childTags (*xml), juce::StringArray ({ "Viewport", "SpectrumMode", "PARAMS" }));

    const auto* viewport = xml->getChildByName ("Viewport");
    EXPECT_EQ (viewport->getDoubleAttribute ("minFreq"), 20.0);
    EXPECT_EQ (viewport->getDoubleAttribute ("maxFreq"), 20000.0);
    EXPECT_EQ (viewport->getDoubleAttribute ("minDB"), -90.0);
    EXPECT_EQ (viewport->getDoubleAttribute ("maxDB"), 4.0);

    const auto* mode = xml->getChildByName ("SpectrumMode");
    EXPECT_EQ (mode->getStringAttribute ("bandCount"), "31");
    EXPECT_EQ (mode->getStringAttribute ("bandsVisible"), "1");
    EXPECT_EQ (mode->getStringAttribute ("fftVisible"), "0");

    EXPECT_EQ (xml->getChildByName ("PARAMS")->getNumChildElements(), 4);
}

TEST (SessionState, WritesSourcePointsOnlyWhenTheyDifferFromTheShownLine)
{
    QuillviewProcessor processor;
    auto* stroke = processor.annotations.addStroke ({ { 100.0f, -10.0f }, { 200.0f, -12.0f }, { 400.0f, -8.0f }, { 800.0f, -9.0f } });

    auto xml = savedXml (processor);
    auto* element = xml->getChildByName ("Stroke");
    // As drawn, source and shown points are equal, so four SP elements are enough and no SS is
    // written.
    EXPECT_EQ (childTags (*element), juce::StringArray ({ "SP", "SP", "SP", "SP" }));
    EXPECT_FALSE (element->hasAttribute ("pointScale"));

    stroke->pointScale = 3;
    // With scale 3 the four source points are shown as two, so the save holds two SP elements for
    // the line and four SS for the source.
    applyPointScale (*stroke, 31);
    xml = savedXml (processor);
    // The old element belonged to the tree that the assignment above destroyed, so it has to be
    // looked up again.
    element = xml->getChildByName ("Stroke");
    EXPECT_EQ (childTags (*element), juce::StringArray ({ "SP", "SP", "SS", "SS", "SS", "SS" }));
    EXPECT_EQ (element->getIntAttribute ("pointScale"), 3);
}

TEST (SessionState, SnapshotsLeaveOutAttributesAtTheirDefaults)
{
    QuillviewProcessor processor;
    processor.annotations.addSnapshot (SnapshotCaptureData { { -20.0f, -30.0f }, {}, {}, 0, 44100.0, 32768, AnalysisSource::mid, -1.0, {}, {} });

    const auto xml = savedXml (processor);
    const auto* snapshot = xml->getChildByName ("Snapshot");
    ASSERT_NE (snapshot, nullptr);

    // The two band arrays are empty and the other fields sit at their defaults; leaving them out
    // relies on the load filling in the same values.
    for (const auto* name : { "opacity", "colour", "source", "timeline", "visible", "bandMagnitudes", "bandDrMin" })
        EXPECT_FALSE (snapshot->hasAttribute (name)) << name;

    EXPECT_TRUE (snapshot->hasAttribute ("fftMagnitudes"));
    EXPECT_EQ (snapshot->getStringAttribute ("note"), "Snapshot 1");
}

TEST (SessionState, ReadsOlderAndUnusualStates)
{
    // A null xml stands for withParams, which has to be built at run time and so cannot be a plain
    // literal in the table.
    struct Case
    {
        const char* name;
        const char* xml;
        std::function<void (QuillviewProcessor&)> check;
    };

    // The values are plain indices, not the normalised 0 to 1 that setValueNotifyingHost takes, so
    // tilt 2 is written as 2.
    const auto params = [] (int band, int dr, int tilt)
    {
        return juce::String ("<PARAMS><PARAM id=\"bandResolution\" value=\"") + juce::String (band)
             + "\"/><PARAM id=\"drWindow\" value=\"" + juce::String (dr)
             + "\"/><PARAM id=\"tilt\" value=\"" + juce::String (tilt)
             + "\"/><PARAM id=\"monitoring\" value=\"1\"/></PARAMS>";
    };

    const Case cases[] {
        { "LegacyModeZeroBandsMeantFftOnly", "<Quillview><SpectrumMode bandCount=\"0\"/></Quillview>",
          [] (QuillviewProcessor& p) {
              // A count of 0 without the visibility attributes switches to the FFT alone. The
              // count itself falls back to 31, so turning the bands on later has a usable number.
              EXPECT_TRUE (p.displayMode.fftVisible);
              EXPECT_FALSE (p.displayMode.bandsVisible);
              EXPECT_EQ (p.displayMode.bandCount, 31);
          } },
        { "LegacyModeWithBands", "<Quillview><SpectrumMode bandCount=\"62\"/></Quillview>",
          [] (QuillviewProcessor& p) {
              EXPECT_FALSE (p.displayMode.fftVisible);
              EXPECT_TRUE (p.displayMode.bandsVisible);
              EXPECT_EQ (p.displayMode.bandCount, 62);
              EXPECT_EQ (p.getBandResolutionIndex(), 2);
          } },
        { "MissingParamsMigrate", "<Quillview><SpectrumMode bandCount=\"93\" bandsVisible=\"1\" fftVisible=\"0\"/></Quillview>",
          [] (QuillviewProcessor& p) {
              // With no PARAMS element the band index is derived from the mode, 93 / 31 = 3, and
              // the other two stay at their defaults of 2 and 0.
              EXPECT_EQ (p.getBandResolutionIndex(), 3);
              EXPECT_EQ (p.getDrWindowIndex(), 2);
              EXPECT_EQ (p.getTiltIndex(), 0);
          } },
        { "DisplayModeWinsOverParams", nullptr,
          [] (QuillviewProcessor& p) {
              // PARAMS asks for band index 2, that is 62 bands, but the mode's 124 wins and sets
              // the index to 4. The other two indices, 5 and 2, come from PARAMS.
              EXPECT_EQ (p.displayMode.bandCount, 124);
              EXPECT_EQ (p.getBandResolutionIndex(), 4);
              EXPECT_EQ (p.getDrWindowIndex(), 5);
              EXPECT_EQ (p.getTiltIndex(), 2);
          } },
        { "ModificationBeforeItsBandIsDropped",
          "<Quillview><Modification id=\"a1\" bandId=\"0123456789abcdef0123456789abcdef\"/>"
          "<Band id=\"0123456789abcdef0123456789abcdef\" type=\"volume\"/>"
          "<Modification bandId=\"0123456789abcdef0123456789abcdef\" delta=\"2\"/></Quillview>",
          [] (QuillviewProcessor& p) {
              // The first modification names a band that has not been read yet and is dropped,
              // although the band follows. The one with delta 2 comes after the band and stays.
              ASSERT_EQ (p.annotations.bands.size(), 1);
              EXPECT_EQ (p.annotations.bands[0]->type, 1);
              ASSERT_EQ (p.annotations.modifications.size(), 1);
              EXPECT_EQ (p.annotations.modifications[0]->delta, 2.0f);
          } },
        { "BareSnapshotWithOneMeter", "<Quillview><Snapshot><M level=\"-3\"/></Snapshot><Snapshot/></Quillview>",
          [] (QuillviewProcessor& p) {
              // The second, empty snapshot is dropped; one meter is enough to keep the first. Its
              // missing frequency reads as 1000.
              ASSERT_EQ (p.annotations.snapshots.size(), 1);
              const auto* s = p.annotations.snapshots[0];
              EXPECT_EQ (s->sampleRate, 44100.0);
              EXPECT_EQ (s->fftSize, 32768);
              EXPECT_EQ (s->source, AnalysisSource::mid);
              ASSERT_EQ (s->capturedMeters.size(), 1u);
              EXPECT_EQ (s->capturedMeters[0].level, -3.0f);
              EXPECT_EQ (s->capturedMeters[0].freq, 1000.0f);
          } },
        { "OldSnapshotsOpacity", "<Quillview snapshotsOpacity=\"3\"><Snapshot><M/></Snapshot><Snapshot opacity=\"1\"><M/></Snapshot></Quillview>",
          [] (QuillviewProcessor& p) {
              // The document-wide opacity applies to snapshots without their own, so the first
              // gets 3 and the second keeps 1.
              ASSERT_EQ (p.annotations.snapshots.size(), 2);
              EXPECT_EQ (p.annotations.snapshots[0]->opacity, 3);
              EXPECT_EQ (p.annotations.snapshots[1]->opacity, 1);
          } },
        { "OldSnapshotsOpacityClamped", "<Quillview snapshotsOpacity=\"9\"><Snapshot><M/></Snapshot></Quillview>",
          [] (QuillviewProcessor& p) { EXPECT_EQ (p.annotations.snapshots[0]->opacity, 5); } },
        { "UnknownSourceReadsAsMid", "<Quillview analysisSource=\"surround\"/>",
          [] (QuillviewProcessor& p) { EXPECT_EQ (p.analysisSource.load(), AnalysisSource::mid); } },
        { "MissingSourceReadsAsStereo", "<Quillview/>",
          [] (QuillviewProcessor& p) { EXPECT_EQ (p.analysisSource.load(), AnalysisSource::stereo); } },
        { "UnreadableSourcePointsFallBackToTheLine",
          "<Quillview><Stroke><SP freq=\"100\" dB=\"-10\"/><SP freq=\"400\" dB=\"-20\"/>"
          "<SS freq=\"1e999\" dB=\"-10\"/><SS freq=\"200\" dB=\"-1e999\"/></Stroke></Quillview>",
          [] (QuillviewProcessor& p) {
              // 1e999 overflows to infinity, so one source point fails on its frequency and the
              // other on its level. With none left, the source is copied from the shown line.
              ASSERT_EQ (p.annotations.strokes.size(), 1);
              const auto* s = p.annotations.strokes[0];
              EXPECT_EQ (s->sourcePoints, (std::vector<StrokePoint> { { 100.0f, -10.0f }, { 400.0f, -20.0f } }));
              EXPECT_EQ (s->sourceCaps, s->caps);
          } },
    };

    const auto withParams = "<Quillview><SpectrumMode bandCount=\"124\" bandsVisible=\"1\" fftVisible=\"0\"/>" + params (2, 5, 2) + "</Quillview>";

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        QuillviewProcessor processor;
        // Set to a value none of the cases expects, so a passing check for mid or stereo shows
        // that the load wrote the source rather than leaving it alone.
        processor.analysisSource.store (AnalysisSource::side);
        loadXml (processor, c.xml != nullptr ? juce::String (c.xml) : withParams);
        c.check (processor);
    }
}

TEST (SessionState, RoundTripsARichDocumentByteForByte)
{
    QuillviewProcessor original;
    buildRichDocument (original);
    const auto first = save (original);
    keepAsFuzzSeed ("rich", first);

    QuillviewProcessor restored;
    load (restored, first);
    const auto second = save (restored);

    EXPECT_EQ (first, second);

    // A failed comparison of blocks prints bytes, so the XML of both is added for reading the
    // difference.
    if (first != second)
    {
        const auto a = juce::AudioProcessor::getXmlFromBinary (first.getData(), (int) first.getSize())->toString();
        const auto b = juce::AudioProcessor::getXmlFromBinary (second.getData(), (int) second.getSize())->toString();
        ADD_FAILURE() << a << "\n----\n" << b;
    }

    // Equal saves alone would not notice something that the first save already left out, so the
    // restored document is also checked against what was built.
    EXPECT_EQ (restored.annotations.measurements.size(), 2);
    EXPECT_EQ (restored.annotations.strokes.size(), 2);
    EXPECT_EQ (restored.annotations.snapshots.size(), 2);
    EXPECT_EQ (restored.annotations.snapshots[0]->capturedStrokes.size(), 1u);
    EXPECT_EQ (restored.annotations.snapshots[0]->fftMagnitudes, (std::vector<float> { -10.5f, -20.25f, -100.0f, 0.0f }));
    EXPECT_EQ (restored.getBandResolutionIndex(), 3);
    EXPECT_EQ (restored.getDrWindowIndex(), 4);
    EXPECT_FALSE (restored.isMonitoringEnabled());
    EXPECT_EQ (restored.analysisSource.load(), AnalysisSource::left);
    EXPECT_FLOAT_EQ (restored.viewport.minFreq, 40.0f);

    const auto xml = savedXml (restored);
    // Band stands ahead of Modification because a load drops a modification whose band it has not
    // met.
    EXPECT_EQ (childTags (*xml), juce::StringArray ({ "Measurement", "Measurement", "Band", "Modification", "Stroke", "Stroke",
                                                      "Snapshot", "Snapshot", "Viewport", "SpectrumMode", "PARAMS" }));
}

TEST (SessionState, LoadedStateNeverShowsTouchedFeedback)
{
    QuillviewProcessor original;
    buildRichDocument (original);
    const auto block = save (original);

    QuillviewProcessor processor;
    OptionsRecorder recorder;
    // The recorder is declared after the processor and so is destroyed first; it has to be removed
    // before the test ends.
    processor.optionsListeners.add (&recorder);
    load (processor, block);
    // Both routes to the listener are drained: the update raised by the load, then the parameter
    // changes and what those raise. Together they may produce one call, with its three flags
    // false.
    processor.handleUpdateNowIfNeeded();
    processor.dispatchPendingParameterChanges();
    processor.handleUpdateNowIfNeeded();
    processor.optionsListeners.remove (&recorder);

    ASSERT_EQ (recorder.calls.size(), 1u);
    EXPECT_EQ (recorder.calls[0], (std::array<bool, 3> { false, false, false }));
    EXPECT_EQ (processor.displayMode.bandCount, 93);
    EXPECT_FLOAT_EQ (processor.tiltDbPerOctave.load(), 3.0f);
}

TEST (SessionState, MalformedTruncatedOrForeignBlocksChangeNothing)
{
    QuillviewProcessor processor;
    buildRichDocument (processor);
    const auto before = save (processor);

    // A well-formed block in JUCE's own format, wrong just in its root tag.
    juce::MemoryBlock foreign;
    juce::AudioProcessor::copyXmlToBinary (juce::XmlElement ("SomeOtherPlugin"), foreign);

    juce::Random random (77);
    juce::MemoryBlock noise (4096);

    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) random.nextInt (256);

    // Text that is not valid UTF-8: a four-byte lead with its sequence cut short.
    auto badText = before;
    // The byte f5 occurs nowhere in valid UTF-8, so the text is spoilt whichever character it
    // replaces.
    static_cast<char*> (badText.getData())[badText.getSize() - 20] = (char) 0xf5;

    // The block of nine bytes holds JUCE's eight-byte header of marker and length plus a single
    // byte of text, and the half block claims more text than it holds.
    const std::vector<juce::MemoryBlock> blocks {
        badText,
        juce::MemoryBlock (before.getData(), before.getSize() / 2),
        juce::MemoryBlock (before.getData(), 9),
        foreign,
        noise,
        juce::MemoryBlock(),
    };

    for (const auto& block : blocks)
    {
        load (processor, block);
        EXPECT_EQ (save (processor), before) << block.getSize() << " bytes";
    }

    // A null pointer with a size and a valid pointer with a negative size have to be turned away
    // before the data is read.
    processor.setStateInformation (nullptr, 100);
    processor.setStateInformation (before.getData(), -5);
    EXPECT_EQ (save (processor), before);
}

TEST (SessionState, NonFiniteNumbersNeverReachTheDocument)
{
    const std::vector<float> spectrum { -10.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), -20.0f };
    const auto encoded = FloatArrayText::encode (spectrum);

    QuillviewProcessor processor;
    loadXml (processor,
             "<Quillview>"
             "<Measurement freq=\"1e999\" timeline=\"-1e999\" note=\"kept\"/>"
             "<Band value1=\"1e999\" value2=\"300\"/>"
             "<Stroke><SP freq=\"100\" dB=\"-10\"/><SP freq=\"1e999\" dB=\"-10\"/><SP freq=\"200\" dB=\"-1e999\"/>"
             "<SP freq=\"300\" dB=\"-12\" cap=\"1e999\"/></Stroke>"
             "<Snapshot sampleRate=\"1e999\" fftSize=\"0\" fftMagnitudes=\"" + encoded + "\"><M level=\"1e999\"/></Snapshot>"
             "<Viewport minFreq=\"1e999\" maxFreq=\"5000\" minDB=\"-60\" maxDB=\"-1e999\"/>"
             "<PARAMS><PARAM id=\"tilt\" value=\"1e999\"/><PARAM id=\"drWindow\" value=\"4\"/></PARAMS>"
             "</Quillview>");

    const auto& model = processor.annotations;
    ASSERT_EQ (model.measurements.size(), 1);
    // The record stays although two of its numbers overflow: freq falls back to 1000 and timeline
    // to -1.
    EXPECT_EQ (model.measurements[0]->freq, 1000.0f);
    EXPECT_EQ (model.measurements[0]->timeline, -1.0);
    EXPECT_EQ (model.measurements[0]->note, "kept");

    ASSERT_EQ (model.bands.size(), 1);
    EXPECT_EQ (model.bands[0]->value1, 100.0f);

    ASSERT_EQ (model.strokes.size(), 1);
    // Points two and three are dropped, one for its infinite frequency, one for its infinite
    // level. An absent or infinite cap takes the level of its own point, here -10 and -12.
    EXPECT_EQ (model.strokes[0]->points, (std::vector<StrokePoint> { { 100.0f, -10.0f }, { 300.0f, -12.0f } }));
    EXPECT_EQ (model.strokes[0]->caps, (std::vector<float> { -10.0f, -12.0f }));

    ASSERT_EQ (model.snapshots.size(), 1);
    EXPECT_EQ (model.snapshots[0]->sampleRate, 44100.0);
    EXPECT_EQ (model.snapshots[0]->fftSize, 32768);
    // NaN and infinity both read as -100. They are replaced and not removed, since a bin's
    // frequency follows from its index.
    EXPECT_EQ (model.snapshots[0]->fftMagnitudes, (std::vector<float> { -10.0f, -100.0f, -100.0f, -20.0f }));
    EXPECT_EQ (model.snapshots[0]->capturedMeters[0].level, 0.0f);

    // The limits fall back one by one: the infinite minimum reads as 20 while the valid 5000 next
    // to it is kept.
    EXPECT_FLOAT_EQ (processor.viewport.minFreq, 20.0f);
    EXPECT_FLOAT_EQ (processor.viewport.maxFreq, 5000.0f);
    EXPECT_FLOAT_EQ (processor.viewport.maxDB, 4.0f);

    EXPECT_EQ (processor.getTiltIndex(), 0);
    EXPECT_EQ (processor.getDrWindowIndex(), 4);
    EXPECT_TRUE (std::isfinite (processor.parameters.getRawParameterValue ("tilt")->load()));
}

TEST (FloatArrayText, DecodesOnlyWhatTheTextHolds)
{
    const std::vector<float> values { 1.0f, -2.5f, 1.0e-3f, -100.0f, 3.25f };
    const auto text = FloatArrayText::encode (values);
    const auto exact = FloatArrayText::decode (text);
    EXPECT_EQ (exact.values, values);
    EXPECT_TRUE (exact.canonical);

    // The characters after the count's dot, which the cases below put behind other counts. The
    // five floats take 20 bytes.
    const auto body = text.fromFirstOccurrenceOf (".", false, false);

    struct Case { juce::String text; size_t floats; bool canonical; };
    // Six bits per character give the expected sizes: the ten characters of the truncated case
    // hold 60 bits, so 7 whole bytes and one float of four bytes. A count states the upper limit,
    // and what the characters hold can lower it further.
    const Case cases[] {
        { "4000000000.AB",                 0, false },   // a huge count, two characters: one byte
        { "99999999999999999999.AAAA",     0, false },   // a count no block has
        { "12." + body,                    3, false },   // fewer bytes stated than written
        { "22." + body,                    5, false },   // not a multiple of four: the whole floats only
        { "020." + body,                   5, false },   // same values, not as written
        { "20." + body.substring (0, 10),  1, false },   // truncated text: what it holds
        { "20." + body.substring (0, 5) + "\n " + body.substring (5), 5, false },   // foreign characters skipped
        { "",                              0, false },
        { "abc",                           0, false },
        { "-4.AAAAAA",                     0, false },
        { ".AAAA",                         0, false },
    };

    for (const auto& c : cases)
    {
        const auto decoded = FloatArrayText::decode (c.text);
        EXPECT_EQ (decoded.values.size(), c.floats) << c.text;
        EXPECT_EQ (decoded.canonical, c.canonical) << c.text;

        // Values are compared where all five floats are expected; for the shorter cases the count
        // is the check.
        for (size_t i = 0; i < decoded.values.size() && c.floats == 5; ++i)
            EXPECT_EQ (decoded.values[i], values[i]) << c.text;
    }
}

TEST (SessionState, SpecialAttributeNamesAndMissingOrRepeatedIdsAreHarmless)
{
    // A "base64:" attribute in PARAMS once went to ValueTree::fromXml, which sizes a buffer from
    // the count its text claims: -1 threw out of setStateInformation, a billion took gigabytes.
    for (const auto* count : { "-1", "1000000000", "12" })
    {
        QuillviewProcessor processor;
        const auto text = juce::String ("<Quillview version=\"6\"><PARAMS base64:a=\"") + count + ".A\">"
                        + "<PARAM id=\"tilt\" value=\"2\" base64:value=\"" + count + ".AAAA\"/></PARAMS></Quillview>";
        EXPECT_NO_THROW (loadXml (processor, text)) << count;
        EXPECT_EQ (processor.getTiltIndex(), 2) << count;
    }

    // Records without ids, or with one another's: each gets an id of its own, so nothing that
    // tells records apart by id (the view's per-snapshot caches, selection) mixes two up.
    const auto spectrum = [] (int n) { return FloatArrayText::encode (std::vector<float> ((size_t) n, -40.0f)); };
    QuillviewProcessor processor;
    // Two snapshots have no id, the other two share one, and a measurement uses that id as well.
    // The spectra have different lengths, so mixing up two snapshots would matter to whatever
    // caches by id.
    loadXml (processor,
             "<Quillview>"
             "<Snapshot fftMagnitudes=\"" + spectrum (64) + "\"/>"
             "<Snapshot fftMagnitudes=\"" + spectrum (1024) + "\"/>"
             "<Snapshot id=\"abababababababababababababababab\" fftMagnitudes=\"" + spectrum (16) + "\"/>"
             "<Snapshot id=\"abababababababababababababababab\" fftMagnitudes=\"" + spectrum (256) + "\"/>"
             "<Measurement freq=\"100\"/><Measurement freq=\"200\" id=\"abababababababababababababababab\"/>"
             "<Band value1=\"100\" value2=\"200\"/><Band value1=\"300\" value2=\"400\"/>"
             "<Stroke><SP freq=\"100\" dB=\"-10\"/><SP freq=\"200\" dB=\"-10\"/></Stroke>"
             "<Stroke><SP freq=\"300\" dB=\"-10\"/><SP freq=\"400\" dB=\"-10\"/></Stroke>"
             "</Quillview>");

    const auto& model = processor.annotations;
    ASSERT_EQ (model.snapshots.size(), 4);
    // A set drops duplicates, so its size matches the 10 records, 4 + 2 + 2 + 2, when no id
    // appears twice, across lists as well as within one.
    std::set<juce::String> ids;
    auto records = 0;

    const auto collect = [&] (const auto& list)
    {
        for (const auto* record : list)
        {
            EXPECT_FALSE (record->id.isNull());
            ids.insert (record->id.toString());
            ++records;
        }
    };

    collect (model.snapshots);
    collect (model.measurements);
    collect (model.bands);
    collect (model.strokes);
    EXPECT_EQ ((int) ids.size(), records);
    EXPECT_EQ (model.snapshots[2]->id.toString(), "abababababababababababababababab") << "the first of a repeated id keeps it";

    // Saved and loaded again, the ids stay as they are now.
    const auto saved = save (processor);
    QuillviewProcessor reloaded;
    load (reloaded, saved);
    EXPECT_EQ (save (reloaded), saved);
}

TEST (SessionState, ImpossibleValuesNeverReachTheDrawing)
{
    // A frequency no view can place (0, negative, beyond the display) drops its record or point;
    // a level is held within what the drawing's arithmetic keeps finite.
    QuillviewProcessor processor;
    // 3.0e38 still fits in a float, unlike 1e999, so a test for finite values lets it through and
    // it has to be clamped instead.
    const auto huge = FloatArrayText::encode (std::vector<float> { 3.0e38f, -3.0e38f, -20.0f });
    loadXml (processor,
             "<Quillview>"
             "<Measurement freq=\"0\"/><Measurement freq=\"-5\"/><Measurement freq=\"90000\"/><Measurement freq=\"440\" note=\"kept\"/>"
             "<Band value1=\"0\" value2=\"300\"/><Band value1=\"200\" value2=\"400\" note=\"kept\"/>"
             "<Band type=\"volume\" value1=\"-3e38\" value2=\"3e38\"/>"
             "<Stroke><SP freq=\"0\" dB=\"-10\"/><SP freq=\"100\" dB=\"-3e38\"/><SP freq=\"200\" dB=\"-10\" cap=\"3e38\"/>"
             "<SP freq=\"-1\" dB=\"-10\"/></Stroke>"
             "<Snapshot><M freq=\"0\" level=\"-20\"/></Snapshot>"
             "<Snapshot fftMagnitudes=\"" + huge + "\"><M freq=\"1000\" level=\"3e38\"/>"
             "<S frozenDrUpper=\"" + huge + "\"><SP freq=\"100\" dB=\"-3\"/><SP freq=\"300\" dB=\"-4\"/><SP freq=\"0\" dB=\"-4\"/></S></Snapshot>"
             "</Quillview>");

    const auto& model = processor.annotations;
    ASSERT_EQ (model.measurements.size(), 1);
    EXPECT_EQ (model.measurements[0]->note, "kept");

    // The first band goes because of its zero frequency. The volume band holds levels, not
    // frequencies, so its values are clamped to 1000 either way and the band stays.
    ASSERT_EQ (model.bands.size(), 2);
    EXPECT_EQ (model.bands[0]->note, "kept");
    EXPECT_EQ (model.bands[1]->value1, -1000.0f);
    EXPECT_EQ (model.bands[1]->value2, 1000.0f);

    ASSERT_EQ (model.strokes.size(), 1);
    // The points at 0 and -1 go. The one at 100 has no cap and takes its own level after clamping,
    // -1000, while the cap of 3e38 becomes 1000.
    EXPECT_EQ (model.strokes[0]->points, (std::vector<StrokePoint> { { 100.0f, -1000.0f }, { 200.0f, -10.0f } }));
    EXPECT_EQ (model.strokes[0]->caps, (std::vector<float> { -1000.0f, 1000.0f }));

    ASSERT_EQ (model.snapshots.size(), 1) << "a snapshot whose only meter cannot be placed holds nothing";
    const auto& snapshot = *model.snapshots[0];
    EXPECT_EQ (snapshot.fftMagnitudes, (std::vector<float> { 1000.0f, -1000.0f, -20.0f }));
    ASSERT_EQ (snapshot.capturedMeters.size(), 1u);
    EXPECT_EQ (snapshot.capturedMeters[0].level, 1000.0f);
    ASSERT_EQ (snapshot.capturedStrokes.size(), 1u);
    EXPECT_EQ (snapshot.capturedStrokes[0].points.size(), 2u);
    EXPECT_EQ (snapshot.capturedStrokes[0].frozenDrUpper, (std::vector<float> { 1000.0f, -1000.0f, -20.0f }));

    // What was kept saves and loads back as it is.
    const auto saved = save (processor);
    QuillviewProcessor reloaded;
    load (reloaded, saved);
    EXPECT_EQ (save (reloaded), saved);
}

TEST (SessionState, ReferencesInAValueCostNoMoreThanPlainText)
{
    // JUCE's parser grows a value a few bytes per decoded reference: quadratic time over a note
    // full of them, and the plug-in writes one for every '<', '&' or quote in a note. Read here,
    // such a note makes no more allocations than plain text of the same length.
    const auto allocationsToLoad = [] (const std::string& note)
    {
        // The block and the processor are made ahead of the counter, so what is counted is the
        // load.
        const auto block = wrapStateText ("<Quillview><Measurement freq=\"440\" note=\"" + note + "\"/></Quillview>");
        QuillviewProcessor processor;
        AllocationCounter counter;
        processor.setStateInformation (block.getData(), (int) block.getSize());
        return counter.count();
    };

    // The reference text is four characters per sign, 400000 in total, and decodes to as many
    // characters as the plain note has, 100000.
    constexpr int length = 100000;
    std::string references, plain (length, 'x');

    for (int i = 0; i < length; ++i)
        references += "&lt;";

    // The decoding buffer grows by doubling: a few dozen more; JUCE's parse makes tens of thousands.
    const auto withReferences = allocationsToLoad (references);
    // Growing by doubling from one byte to 100000 takes 17 steps, as 2 to the 17th is 131072, so
    // an allowance of 64 is ample while growth by a few bytes at a time would exceed it.
    EXPECT_LE (withReferences, allocationsToLoad (plain) + 64);

    // A further load checks the decoded note, since a reader that dropped it would pass the count
    // as well.
    QuillviewProcessor processor;
    const auto block = wrapStateText ("<Quillview><Measurement freq=\"440\" note=\"" + references + "\"/></Quillview>");
    processor.setStateInformation (block.getData(), (int) block.getSize());
    ASSERT_EQ (processor.annotations.measurements.size(), 1);
    EXPECT_EQ (processor.annotations.measurements[0]->note, juce::String::repeatedString ("<", length));
}

TEST (SessionState, AStrokeKeepsItsShownLineAndStaysWithinBounds)
{
    // The shown line is read as saved; a stroke saved without one is shown as drawn, so a load
    // never makes more points than the state holds, and never more than a document keeps.
    const auto points = [] (const char* tag, int count, float step)
    {
        // Frequencies start at 100 and rise by step, and levels cycle from 0 down to -39, so
        // neighbouring points differ.
        std::string text;

        for (int i = 0; i < count; ++i)
            text += std::string ("<") + tag + " freq=\"" + std::to_string (100.0f + step * (float) i) + "\" dB=\"-" + std::to_string (i % 40) + "\"/>";

        return text;
    };

    struct Case { const char* name; std::string children; size_t shown, source; };
    // If one line is missing it is copied from the other: 40 SP points give a source of 40, and
    // the reverse. The 20000 source points reach up to 100 + 19999 x 0.5 = 10099.5, within the
    // display, so it is the bound that cuts them and not their frequency.
    const Case cases[] {
        { "shown line only, scale 16",    points ("SP", 40, 1.0f),                          40, 40 },
        { "source only, shown as drawn",  points ("SS", 40, 1.0f),                          40, 40 },
        { "both, shown kept as saved",    points ("SP", 3, 50.0f) + points ("SS", 40, 1.0f), 3, 40 },
        { "source beyond the bound",      points ("SS", 20000, 0.5f),                       DocumentBounds::maxStrokePoints, DocumentBounds::maxStrokePoints },
        { "shown beyond the bound",       points ("SP", (int) DocumentBounds::maxScaledStrokePoints + 10, 0.2f),
                                          DocumentBounds::maxScaledStrokePoints, DocumentBounds::maxScaledStrokePoints },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        QuillviewProcessor processor;
        // The scale of 8 is present in each case, yet 40 points stay 40: loading does not apply it
        // again.
        const auto block = wrapStateText ("<Quillview><Stroke pointScale=\"8\">" + c.children + "</Stroke></Quillview>");
        processor.setStateInformation (block.getData(), (int) block.getSize());
        ASSERT_EQ (processor.annotations.strokes.size(), 1);
        EXPECT_EQ (processor.annotations.strokes[0]->points.size(), c.shown);
        EXPECT_EQ (processor.annotations.strokes[0]->sourcePoints.size(), c.source);

        // Saved and loaded again, the stroke neither grows nor changes.
        const auto saved = save (processor);
        QuillviewProcessor reloaded;
        load (reloaded, saved);
        EXPECT_EQ (save (reloaded), saved);
    }
}
