/*
 * Tests the reader that turns a saved state block into an XML tree, from its bare text check up to
 * whole loads into a processor. Texts are first compared with the expected refusal, and accepted
 * ones with the tree JUCE parses from them. The later tests pass blocks to setStateInformation and
 * compare saves byte for byte: a refused state must leave the earlier document as it was, and
 * whatever a load keeps must survive another save and load. The last two fill documents past
 * DocumentBounds to check what is cut.
 */
#include "plugin/PluginProcessor.h"
#include "plugin/SavedStateReader.h"
#include "tests/support/PaintedSession.h"
#include "tests/support/StateBlocks.h"

#include <gtest/gtest.h>

namespace
{
    using Refusal = SavedStateReader::Refusal;

    Refusal check (const std::string& text)  { return SavedStateReader::check (text.data(), text.size()); }

    // Writes the opening tags and then as many closing ones, so the text is well formed and its
    // depth is the one thing a reader can object to.
    std::string nested (const std::string& tag, int depth)
    {
        std::string text;

        for (int i = 0; i < depth; ++i)
            text += "<" + tag + ">";

        for (int i = 0; i < depth; ++i)
            text += "</" + tag + ">";

        return text;
    }

    juce::MemoryBlock save (QuillviewProcessor& processor)
    {
        juce::MemoryBlock block;
        processor.getStateInformation (block);
        return block;
    }

    void populate (QuillviewProcessor& processor)
    {
        // The note holds characters that XML must escape, so comparing saves also covers the
        // escaping.
        processor.annotations.addMeasurement (440.0f, "A & <b>");
        auto* stroke = processor.annotations.addStroke ({ { 100.0f, -20.0f }, { 300.0f, -25.0f } });
        stroke->caps = stroke->sourceCaps = { -10.0f, -12.0f };
        processor.viewport.setFrequencyRange (50.0f, 5000.0f);
    }
}

TEST (SavedStateReader, AcceptsTheXmlThisPluginWrites)
{
    // These cover the edges of what is let through: a declaration at the start, either kind of
    // quote, space around the equals sign, the five named entities, decimal and hexadecimal
    // references up to 10FFFF, nesting of exactly maxDepth, and UTF-8 sequences of two, three and
    // four bytes.
    const std::string accepted[] {
        "<Quillview/>",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Quillview version=\"6\"/>",
        " \r\n\t<Quillview a='1' b = \"2\" ></Quillview> \n",
        "<Quillview note=\"&amp;&quot;&apos;&lt;&gt;&#13;&#x1F600;&#10;\"/>",
        "<Quillview><Snapshot><S><SP freq=\"100\"/></S></Snapshot><PARAMS><PARAM id=\"tilt\" value=\"1\"/></PARAMS></Quillview>",
        nested ("Q", SavedStateReader::maxDepth),
        "<Quillview note=\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb5\"/>",
        "<Quillview note=\"a&lt;b&#233;c&amp;\"><M freq=\"1\"/><M freq=\"2\"><P x='&#x10FFFF;'/></M><B/></Quillview>",
    };

    for (const auto& text : accepted)
    {
        EXPECT_EQ (check (text), Refusal::none) << text.substr (0, 200);

        // The tree read is the one JUCE's parser makes of the same text: same names, values
        // decoded the same way, children in order.
        const auto block = wrapStateText (text);
        const auto read = SavedStateReader::read (block.getData(), (int) block.getSize());
        const auto parsed = juce::parseXML (juce::String::fromUTF8 (text.data(), (int) text.size()));
        ASSERT_NE (read, nullptr) << text.substr (0, 200);
        ASSERT_NE (parsed, nullptr);
        // Passing false makes the order of attributes count as well.
        EXPECT_TRUE (read->isEquivalentTo (parsed.get(), false)) << read->toString() << "\n" << parsed->toString();
    }
}

TEST (SavedStateReader, RefusesWhatJuceCannotReadSafely)
{
    struct Case { std::string text; Refusal refusal; };

    // Several cases sit right at a limit: one level past maxDepth, a reference to 110000 just
    // above the last Unicode code point, and a name one character too long. D800 is a surrogate,
    // which no character reference may name, and the bytes ED A0 80 are the same surrogate in
    // UTF-8 form. C0 80 is an overlong zero, and F0 9F a four-byte sequence cut after two.
    const Case cases[] {
        // JUCE loops forever on a processing instruction in content followed by text.
        { "<Quillview><Snapshot><?xml version=\"5.0\"?>M/></Snapshot></Quillview>", Refusal::processingInstruction },
        { "<?xml version=\"1.0\"?><?other?><Quillview/>", Refusal::processingInstruction },
        { "<Quillview/><?x?>", Refusal::processingInstruction },
        { "<?xml version=\"1.0\"", Refusal::malformed },
        // JUCE recurses once per level.
        { nested ("Q", SavedStateReader::maxDepth + 1), Refusal::tooDeep },
        { nested ("Snapshot", 100000), Refusal::tooDeep },
        { "<Quillview><!-- note --></Quillview>", Refusal::declarationOrComment },
        { "<Quillview><!-- never closed", Refusal::declarationOrComment },
        { "<Quillview><![CDATA[ never closed", Refusal::declarationOrComment },
        { "<!DOCTYPE q [<!ENTITY a \"&b;&b;&b;\"><!ENTITY b \"&c;&c;&c;\">]><Quillview note=\"&a;\"/>", Refusal::declarationOrComment },
        { "<Quillview note=\"&a;\"/>", Refusal::badReference },
        { "<Quillview note=\"&amp\"/>", Refusal::badReference },
        { "<Quillview note=\"&#0;\"/>", Refusal::badReference },
        { "<Quillview note=\"&#xD800;\"/>", Refusal::badReference },
        { "<Quillview note=\"&#x110000;\"/>", Refusal::badReference },
        { "<Quillview note=\"&#12a;\"/>", Refusal::badReference },
        { "<Quillview note=\"&#x", Refusal::badReference },
        { "<Quillview>M/></Quillview>", Refusal::textContent },
        { "<Quillview note=\"a<b\"/>", Refusal::malformed },
        { "<Quillview note=\"open/>", Refusal::malformed },
        { "<Quillview a=\"1\"b=\"2\"/>", Refusal::malformed },
        { "<Quillview note/>", Refusal::malformed },
        { "<Quillview><Band></Quillview></Band>", Refusal::malformed },
        { "<Quillview><Band>", Refusal::malformed },
        { "<Quillview/><Quillview/>", Refusal::malformed },
        { "< Quillview/>", Refusal::malformed },
        { "", Refusal::malformed },
        { "   ", Refusal::malformed },
        { "<Quillview note=\"\xf0\x9f\"/>", Refusal::notUtf8 },
        { "<Quillview note=\"\xc0\x80\"/>", Refusal::notUtf8 },
        { "<Quillview note=\"\xed\xa0\x80\"/>", Refusal::notUtf8 },
        { "<Quillview " + std::string (SavedStateReader::maxNameLength + 1, 'a') + "=\"1\"/>", Refusal::malformed },
    };

    // The printed text is cut to 200 characters because the 100000 nested Snapshot tags alone make
    // 2,100,000.
    for (const auto& c : cases)
        EXPECT_EQ (check (c.text), c.refusal) << c.text.substr (0, 200);

    std::string manyNames = "<Quillview";

    // The names a0 onwards fill maxDistinctNames by themselves, and Quillview makes one more.
    for (int i = 0; i < SavedStateReader::maxDistinctNames; ++i)
        manyNames += " a" + std::to_string (i) + "=\"1\"";

    EXPECT_EQ (check (manyNames + "/>"), Refusal::tooManyNames);

    std::string repeatedNames = "<Quillview>";

    // The limit counts distinct names, not uses: the 10000 elements and their root share
    // Quillview, Measurement, id and freq, four names in total.
    for (int i = 0; i < 10000; ++i)
        repeatedNames += "<Measurement id=\"x\" freq=\"1000\"/>";

    EXPECT_EQ (check (repeatedNames + "</Quillview>"), Refusal::none);
}

TEST (SavedStateReader, HostileStatesLeaveTheProcessorUnchanged)
{
    QuillviewProcessor processor;
    populate (processor);
    // Taken from a filled document, so a load that merely cleared the state would be noticed.
    const auto before = save (processor);

    // In the last text a valid Measurement comes before the stray characters, so a reader that
    // applied records while still parsing would change the document before it refused.
    const std::string hostile[] {
        "<Quillview><Snapshot><?xml version=\"5.0\"?>M/></Snapshot></Quillview>",
        nested ("Quillview", 100000),
        "<!DOCTYPE q [<!ENTITY a \"<Quillview/>\">]><Quillview>&a;</Quillview>",
        "<Quillview><Measurement note=\"&#x",
        "<Quillview><!--",
        "<Quillview><Measurement freq=\"100\"/>text</Quillview>",
    };

    // One processor takes all of them in turn, so a change left by one text would also fail the
    // comparisons after it.
    for (const auto& text : hostile)
    {
        const auto block = wrapStateText (text);
        processor.setStateInformation (block.getData(), (int) block.getSize());
        EXPECT_EQ (save (processor), before) << text.substr (0, 100);
    }
}

TEST (SavedStateReader, EveryInputTheFuzzerFlaggedStaysHarmless)
{
    // Each file once crashed, hung or exhausted a load. Replaying them all on every run keeps
    // a mended fault mended, whatever a random run happens to find.
    const juce::File folder (juce::String (QUILLVIEW_FIXTURES_DIR) + "/state-regressions");
    // The search does not enter subfolders. An empty result fails the test, since a wrong path
    // would otherwise pass with nothing replayed.
    const auto files = folder.findChildFiles (juce::File::findFiles, false);
    ASSERT_FALSE (files.isEmpty()) << folder.getFullPathName();

    for (const auto& file : files)
    {
        juce::MemoryBlock input;
        ASSERT_TRUE (file.loadFileAsData (input));

        // Loaded as a host would with the window open, and painted.
        PaintedSession session;
        auto& processor = session.processor;
        // The document is filled first, so the load has existing records to replace or to leave
        // alone.
        populate (processor);
        processor.setStateInformation (input.getData(), (int) input.getSize());
        session.paint();

        // Whatever was kept must save and load back to the same state.
        const auto saved = save (processor);
        // The input itself is not the yardstick, as a load may drop parts of it; the comparison is
        // between two saves of what was kept.
        QuillviewProcessor reloaded;
        reloaded.setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (save (reloaded), saved) << file.getFileName();
    }
}

TEST (SavedStateReader, ALargeDocumentSavesInOrderAndLoadsBackWithinItsBounds)
{
    // Thousands of children per element: saving builds them in order in linear time, and loading
    // keeps records in order up to the document's bounds.
    QuillviewProcessor original;

    // Added straight to the list, because addMeasurement returns null once the bound is reached.
    // Frequencies rise by one from 20, so record i can be recognised by 20 + i, which a float
    // holds exactly.
    for (int i = 0; i < 20000; ++i)
        original.annotations.measurements.add (std::make_unique<FrequencyMeasurement>())->freq = (float) (20 + i);

    std::vector<StrokePoint> points;

    for (int i = 0; i < 5000; ++i)
        points.emplace_back (20.0f + (float) i, -(float) (i % 90));

    auto* stroke = original.annotations.addStroke (points);
    stroke->caps.assign (points.size(), 0.0f);
    stroke->sourceCaps = stroke->caps;

    const auto first = save (original);
    QuillviewProcessor restored;
    restored.setStateInformation (first.getData(), (int) first.getSize());

    // Stopping here on a wrong size keeps the indexing below inside the list.
    ASSERT_EQ (restored.annotations.measurements.size(), DocumentBounds::maxMeters);

    for (int i = 0; i < DocumentBounds::maxMeters; i += 97)
        EXPECT_EQ (restored.annotations.measurements[i]->freq, (float) (20 + i));

    ASSERT_EQ (restored.annotations.strokes.size(), 1);
    EXPECT_EQ (restored.annotations.strokes[0]->points, points);

    // What was kept saves and loads back unchanged.
    const auto second = save (restored);
    QuillviewProcessor again;
    again.setStateInformation (second.getData(), (int) second.getSize());
    EXPECT_EQ (save (again), second);
}

TEST (SavedStateReader, EveryKindOfRecordIsKeptUpToItsBound)
{
    // A state past every bound keeps the first records of each kind, and the editor's ways of
    // adding refuse past the same bounds, so whatever a user made loads back whole.
    std::string text = "<Quillview>";
    const auto repeat = [&text] (int count, const std::string& element) { for (int i = 0; i < count; ++i) text += element; };
    const std::string twoPoints = "<SP freq=\"100\" dB=\"-10\"/><SP freq=\"200\" dB=\"-10\"/>";

    repeat (DocumentBounds::maxMeters + 5, "<Measurement freq=\"440\"/>");
    // Bands come before the modifications that name them, because a modification whose band has
    // not been read yet is dropped. The repeated id does not cost a band its place.
    repeat (DocumentBounds::maxBands + 5, "<Band id=\"{00000000-0000-0000-0000-000000000001}\" value1=\"100\" value2=\"200\"/>");
    repeat (DocumentBounds::maxModifications + 5, "<Modification bandId=\"{00000000-0000-0000-0000-000000000001}\" delta=\"1\"/>");
    repeat (DocumentBounds::maxStrokes + 5, "<Stroke>" + twoPoints + "</Stroke>");
    repeat (DocumentBounds::maxSnapshots + 5, "<Snapshot><M freq=\"1000\"/></Snapshot>");
    text += "</Quillview>";

    QuillviewProcessor processor;
    const auto block = wrapStateText (text);
    processor.setStateInformation (block.getData(), (int) block.getSize());

    auto& model = processor.annotations;
    EXPECT_EQ (model.measurements.size(), DocumentBounds::maxMeters);
    EXPECT_EQ (model.bands.size(), DocumentBounds::maxBands);
    EXPECT_EQ (model.modifications.size(), DocumentBounds::maxModifications);
    EXPECT_EQ (model.strokes.size(), DocumentBounds::maxStrokes);
    EXPECT_EQ (model.snapshots.size(), DocumentBounds::maxSnapshots);

    EXPECT_EQ (model.addMeasurement (1000.0f, {}), nullptr);
    EXPECT_EQ (model.addStroke ({ { 100.0f, -10.0f }, { 200.0f, -10.0f } }), nullptr);
    EXPECT_EQ (model.addSnapshot ({}), nullptr);
    EXPECT_EQ (model.measurements.size(), DocumentBounds::maxMeters);

    // Live strokes share one budget of shown points; a stroke that would pass it is let go.
    QuillviewProcessor dense;
    std::string strokes = "<Quillview>";
    std::string half;

    // Two strokes of half the budget fill it exactly, so the third is dropped whole and even a
    // stroke of two points is refused afterwards. Frequencies cycle from 100 to 1099, where a load
    // keeps them.
    for (size_t i = 0; i < DocumentBounds::maxShownStrokePoints / 2; ++i)
        half += "<SP freq=\"" + std::to_string (100 + i % 1000) + "\" dB=\"-10\"/>";

    for (int i = 0; i < 3; ++i)
        strokes += "<Stroke>" + half + "</Stroke>";

    const auto denseBlock = wrapStateText (strokes + "</Quillview>");
    dense.setStateInformation (denseBlock.getData(), (int) denseBlock.getSize());
    EXPECT_EQ (dense.annotations.strokes.size(), 2);
    EXPECT_EQ (dense.annotations.shownStrokePoints(), DocumentBounds::maxShownStrokePoints);
    EXPECT_EQ (dense.annotations.addStroke ({ { 100.0f, -10.0f }, { 200.0f, -10.0f } }), nullptr);
}
