/*
 * Checks how SpectrumFileReader turns exported text into a Result: a curve of points or, for the
 * program's own snapshot format, the stored bins and bands. Strings go through readText, while
 * files made in a temporary folder go through readFile, which also judges size, kind and line
 * count. The own fixture is ownHead plus ownBins, optionally rewritten by asASpreadsheetSavesIt,
 * and expectTheOwnFixture holds the values it must give, so the fixture's rows and that helper
 * have to change together. The last test runs stored files through the reader and checks rules
 * that hold for whatever it accepts.
 */
#include "model/SpectrumFileReader.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace
{
    using Points = std::vector<std::pair<double, float>>;

    // Reduces the curve to plain pairs, so that a whole curve compares with a literal list in one
    // EXPECT_EQ. That comparison is exact, which suits values such as -50 that a float holds
    // without rounding.
    Points pointsOf (const SpectrumFileReader::Result& r)
    {
        Points points;

        for (const auto& p : r.curve)
            points.push_back ({ p.frequency, p.level });

        return points;
    }

    /** The text as UTF-16 with its byte-order mark (ASCII only, which is all a test needs). */
    std::string utf16 (const std::string& text, bool bigEndian)
    {
        // Neither byte-order mark contains a zero byte, so building the string from a C literal
        // keeps both bytes.
        std::string out = bigEndian ? "\xFE\xFF" : "\xFF\xFE";

        // Each character becomes two bytes, the zero first in big endian: '2' gives 00 32, or 32
        // 00 in little endian. The braces choose the initializer-list constructor, which keeps the
        // zero as a character. A zero inside the text is carried over too, and one of the refusal
        // cases needs that.
        for (auto c : text)
            out += bigEndian ? std::string { '\0', c } : std::string { c, '\0' };

        return out;
    }

    /** The text as a spreadsheet saves a CSV file it opened: each line read into cells (a cell
        is quoted only when it starts with a quote, so a quote inside a comment is kept as it is
        and a comma there splits it), every row padded to the widest, and every cell that holds
        a quote or a comma written quoted, its quotes doubled. */
    std::string asASpreadsheetSavesIt (const std::string& text, const char* lineEnd = "\n")
    {
        std::vector<std::vector<std::string>> rows;
        size_t widest = 0;

        for (const auto& line : juce::StringArray::fromLines (juce::String (text)))
        {
            // Blank lines are dropped, so they neither become rows of padding nor count towards
            // the widest row.
            if (line.isEmpty())
                continue;

            // A row starts with one empty cell, so cells.back() is valid before any character has
            // been read.
            std::vector<std::string> cells (1);
            const auto raw = line.toStdString();

            for (size_t i = 0; i < raw.size(); ++i)
            {
                // The reference is taken anew for each character, because emplace_back below may
                // move the cells and leave an older reference dangling.
                auto& cell = cells.back();

                // A quote opens a quoted cell only while the cell is still empty. In a line that
                // starts with # name: the quotes are therefore plain characters, and the comma
                // after them splits the line.
                if (cell.empty() && raw[i] == '"')
                {
                    // The loop's first step skips the opening quote. It stops on the closing one,
                    // which the outer loop's own increment then passes over.
                    for (++i; i < raw.size(); ++i)
                    {
                        // Two quotes in a row stand for one: the second is added and both are
                        // consumed. The length is tested before looking ahead, so a quote at the
                        // very end of the line counts as the closing one.
                        if (raw[i] == '"' && i + 1 < raw.size() && raw[i + 1] == '"')
                            cell += raw[++i];
                        else if (raw[i] == '"')
                            break;
                        else
                            cell += raw[i];
                    }
                }
                else if (raw[i] == ',')
                {
                    // A comma opens the next cell at once, so a trailing comma leaves an empty
                    // last cell: a bin row of the fixture gives six cells, the sixth empty.
                    cells.emplace_back();
                }
                else
                {
                    cell += raw[i];
                }
            }

            // The width has to be read before the next line moves the cells away.
            widest = std::max (widest, cells.size());
            rows.push_back (std::move (cells));
        }

        std::string saved;

        for (auto& cells : rows)
        {
            // Padding adds empty cells, which are written as bare commas: a comment of one cell in
            // a table six wide ends in five commas.
            cells.resize (widest);

            for (size_t i = 0; i < cells.size(); ++i)
            {
                const auto& cell = cells[i];
                // Only a comma or a quote causes quoting. A cell that holds just a semicolon is
                // written bare.
                const auto quote = cell.find_first_of ("\",") != std::string::npos;
                if (i > 0)
                    saved += ',';

                saved += quote ? ("\"" + juce::String (cell).replace ("\"", "\"\"") + "\"").toStdString() : cell;
            }

            saved += lineEnd;
        }

        return saved;
    }

    // The name holds doubled quotes, a comma and a semicolon, and the note holds a comma: the
    // characters at which a CSV rewrite quotes or splits a cell. The column header has six names,
    // and no other line splits into more cells, so six is the width rows are padded to.
    const std::string ownHead = "# Quillview snapshot spectrum\n# name: \"Mix \"\"v3\"\", bass; up\"\n# note: \"kick, loud\"\n"
                                "# source: stereo\n# sample rate: 8 Hz\n# FFT size: 8\n# bands: 2\n"
                                "# tilt: 3.0 dB/octave about 1 kHz at capture\n# host time: 12.500 s\n"
                                "# levels in dB. band: its centre and edges, its level. bin: one FFT bin.\n"
                                "kind,frequency_Hz,lower_Hz,upper_Hz,level_dB,dr_min_dB\n"
                                "band,632.456,20.000,632.456,-20.00,-30.00\nband,3556.559,632.456,20000.000,-25.50,-31.25\n";
    // At 8 Hz and an FFT size of 8 the bins lie 8 / 8 = 1 Hz apart, and there are 8 / 2 + 1 = 5 of
    // them, from 0 to 4 Hz. The edge cells and the last cell are empty, but their commas keep the
    // row at six columns.
    const std::string ownBins = "bin,0.000,,,-100.00,\nbin,1.000,,,-50.00,\nbin,2.000,,,-40.00,\nbin,3.000,,,-45.00,\nbin,4.000,,,-60.00,\n";

    /** Everything the own fixture holds, restored exactly. */
    void expectTheOwnFixture (const SpectrumFileReader::Result& r)
    {
        // A failed ASSERT leaves this helper only; the calling test goes on with its next
        // statement.
        ASSERT_TRUE (r.ok()) << r.error;
        EXPECT_TRUE (r.ownFormat);
        EXPECT_EQ (r.bins, (std::vector<float> { -100, -50, -40, -45, -60 }));
        EXPECT_EQ (r.fftSize, 8);
        EXPECT_DOUBLE_EQ (r.sampleRate, 8.0);
        EXPECT_EQ (r.bands, (std::vector<float> { -20, -25.5f }));
        EXPECT_EQ (r.bandDrMin, (std::vector<float> { -30, -31.25f }));
        // Name and note arrive in one field, joined by a line break, with the doubled quotes
        // undone and the commas back in place.
        EXPECT_EQ (r.note, "Mix \"v3\", bass; up\nkick, loud");
        EXPECT_EQ (r.source, "stereo");
        EXPECT_DOUBLE_EQ (r.timeline, 12.5);
        EXPECT_FLOAT_EQ (r.tiltDbPerOctave, 3.0f);
        // Complete bins make a curve unnecessary. The curve is the fallback for rows that cannot
        // be restored as they were.
        EXPECT_TRUE (r.curve.empty());
        EXPECT_EQ (r.notRestored, "");
    }

    // The trailing members have defaults, so a row of the table stops at the first one it does not
    // need. A null refusal means that the text must be read; points and skipped are compared only
    // then.
    struct TextCase
    {
        const char* what;
        std::string text;
        Points points;           // what a file that is read gives
        int skipped = 0;
        const char* refusal = nullptr;   // part of the message when the file is refused
    };
}

TEST (SpectrumFileReader, ReadsThePlainFormsAndRefusesWhatItCannotUse)
{
    // In the case with six skipped rows, 100000.5 is dropped while 100000 is kept, so the upper
    // limit is inclusive. In the thousands case the skipped row is 1,234,567.5 Hz, beyond 100 kHz.
    // The byte-order mark is a literal of its own, because the digits after it would otherwise be
    // read as part of the hex escape. Texts with a zero byte are given their length, since a plain
    // C string would end there: 8 keeps the six characters of the first line, the zero and one
    // byte more.
    const TextCase cases[] {
        { "commas, a header line", "Frequency (Hz),Level (dB)\n20,-10\n1000,-20.5\n", { { 20, -10 }, { 1000, -20.5f } } },
        { "semicolons, decimal commas, CRLF and a byte-order mark", "\xEF\xBB\xBF" "20,5;-3,25\r\n1000;-12,5\r\n",
          { { 20.5, -3.25f }, { 1000, -12.5f } } },
        { "tabs, further columns ignored", "20\t-1\t45\n1000\t-2\t90\n", { { 20, -1 }, { 1000, -2 } } },
        { "spaces with decimal commas", "1000,5 -42,3\n2000,25   -43\n", { { 1000.5, -42.3f }, { 2000.25, -43 } } },
        { "comma and a space", "20, -1\n40, +2\n", { { 20, -1 }, { 40, 2 } } },
        { "comments of three kinds anywhere, blank lines",
          "* exported\n; note\n# more\n\n20 -1\n# between\n40 -2\n\n", { { 20, -1 }, { 40, -2 } } },
        { "unsorted rows are sorted, equal frequencies merged into their mean",
          "1000 -10\n20 -1\n1000 -20\n40 -2\n", { { 20, -1 }, { 40, -2 }, { 1000, -15 } } },
        { "frequencies not above 0 Hz or beyond 100 kHz, and numbers not finite, are skipped",
          "0 -1\n-5 -1\n100000.5 -1\nnan -1\n30 inf\n40 1e999\n20 -1\n100000 -2\n", { { 20, -1 }, { 100000, -2 } }, 6 },
        { "levels are held to what the state keeps", "20 -5000\n40 5000\n", { { 20, -1000 }, { 40, 1000 } } },
        { "exponents and a leading plus", "2e1 +1.5E0\n4.0e1 -2e0\n", { { 20, 1.5f }, { 40, -2 } } },
        { "every field quoted, as a shell's CSV export writes them", "\"Frequency\",\"Level\"\n\"20.000\",\"-41.8\"\n\"1000.000\",\"-50\"\n",
          { { 20, -41.8f }, { 1000, -50 } } },
        { "quoted numbers as a spreadsheet shows them, with thousands separators",
          "Hz,dB\n\"1,000.5\",\"-42\"\n\"12,500\",-60\n\"1,234,567.5\",\"-1,5\"\n20,\"-3\"\n",
          { { 20, -3 }, { 1000.5, -42 }, { 12500, -60 } }, 1 },
        { "quoted decimal commas and grouping points, semicolons", "\"1.000,5\";\"-42,25\"\n\"20\";\"-1\"\n",
          { { 20, -1 }, { 1000.5, -42.25f } } },
        { "lines that end in a lone carriage return", "Frequency,Level\r20,-1\r40,-2\r", { { 20, -1 }, { 40, -2 } } },
        { "CR, LF and CRLF in one file", "20,-1\r40,-2\n80,-3\r\n160,-4", { { 20, -1 }, { 40, -2 }, { 80, -3 }, { 160, -4 } } },
        { "UTF-16, little endian", utf16 ("Freq\tdB\r\n20\t-1\r\n40\t-2\r\n", false), { { 20, -1 }, { 40, -2 } } },
        { "UTF-16, big endian", utf16 ("20 -1\n40 -2\n", true), { { 20, -1 }, { 40, -2 } } },
        { "a row index first, the header naming the columns", ",frequency,level\n0,20,-41\n1,40,-42\n2,80,-43\n",
          { { 20, -41 }, { 40, -42 }, { 80, -43 } } },
        { "named columns in another order and case", "Level (dB);Phase;FREQ [Hz]\n-41;0;20\n-42;5;40\n", { { 20, -41 }, { 40, -42 } } },
        { "a header that names nothing keeps the first two columns", "x,y,z\n20,-1,5\n40,-2,6\n", { { 20, -1 }, { 40, -2 } } },
        { "a named header over rows of other widths keeps the first two", "Frequency (Hz)  Level (dB)\n20 -1\n40 -2\n",
          { { 20, -1 }, { 40, -2 } } },
        { "two rows of three columns that are not a row of frequencies", "20\t-1\t45\n1000\t-2\t90\n", { { 20, -1 }, { 1000, -2 } } },

        { "nothing but blanks", " \n\t\n", {}, 0, "empty" },
        { "one usable point", "20 -1\n", {}, 0, "fewer than two usable points" },
        { "points that all fall outside", "0 -1\n200000 -1\n", {}, 0, "fewer than two usable points" },
        { "one point twice", "20 -1\n20 -3\n", {}, 0, "fewer than two usable points" },
        { "text after the data, with its line number", "20 -1\n40 -2\nabc def\n", {}, 0, "Line 3 is not a frequency and a level: \"abc def\"" },
        { "a second header", "freq level\nHz dB\n20 -1\n", {}, 0, "Line 2" },
        { "a single number", "20 -1\n40\n", {}, 0, "Line 2 holds one number" },
        { "binary data", std::string ("20 -1\n\0\x01\x02", 8), {}, 0, "not a text file" },
        { "a number with both separators, unquoted", "20 -1\n1.000,5 -2\n", {}, 0, "Line 2" },
        { "a quoted number grouped wrongly", "20 -1\n\"1,00,0\" -2\n", {}, 0, "Line 2" },
        { "two signs", "20 -1\n40 +-5\n", {}, 0, "Line 2" },
        { "a quote that is not a number", "20 -1\n\"40\"\"\" -5\n", {}, 0, "Line 2" },
        { "UTF-16 that holds a zero", utf16 (std::string ("20 -1\n\0", 7), false), {}, 0, "not a text file" },
        { "transposed: a row of frequencies, a row of levels", "20,40,80,160\n-41,-42,-43,-44\n", {}, 0, "looks transposed" },
        { "transposed with labels", "Frequency,20,40,80\nLevel,-41,-42,-43\n", {}, 0, "looks transposed" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto r = SpectrumFileReader::readText (c.text);

        if (c.refusal != nullptr)
        {
            EXPECT_NE (r.error.find (c.refusal), std::string::npos) << r.error;
            EXPECT_TRUE (r.curve.empty());
            continue;
        }

        ASSERT_TRUE (r.ok()) << r.error;
        EXPECT_FALSE (r.ownFormat);
        EXPECT_EQ (r.skippedLines, c.skipped);
        // This has to stop the test on a mismatch, because the loop below indexes both lists by
        // the expected size.
        ASSERT_EQ (r.curve.size(), c.points.size());

        for (size_t i = 0; i < c.points.size(); ++i)
        {
            EXPECT_DOUBLE_EQ (r.curve[i].frequency, c.points[i].first) << i;
            // Levels such as -41.8 have no exact float, so they are compared to within a few units
            // in the last place.
            EXPECT_FLOAT_EQ (r.curve[i].level, c.points[i].second) << i;
        }
    }
}

TEST (SpectrumFileReader, RestoresItsOwnFileExactlyAndFallsBackWhenItWasEdited)
{
    const auto& head = ownHead;
    const auto r = SpectrumFileReader::readText (ownHead + ownBins);
    expectTheOwnFixture (r);

    // A bin row lost: the rest no longer form the grid and are read as a curve (0 Hz left out).
    const auto edited = SpectrumFileReader::readText (head + "bin,0.000,,,-100.00,\nbin,1.000,,,-50.00,\nbin,3.000,,,-45.00,\n");
    // Three bin rows are left where an FFT size of 8 needs five, so the grid cannot be rebuilt.
    ASSERT_TRUE (edited.ok()) << edited.error;
    EXPECT_TRUE (edited.bins.empty());
    EXPECT_EQ (pointsOf (edited), (Points { { 1, -50 }, { 3, -45 } }));
    // Bands and bins are judged separately: the lost bin row does not cost the two bands, whose
    // count still matches the header.
    EXPECT_EQ (edited.bands.size(), 2u);
    EXPECT_NE (edited.notRestored.find ("bins no longer form the FFT grid"), std::string::npos) << edited.notRestored;

    // Bands that no longer match their count, and no bins: the bands' centres become the curve.
    const auto fewerBands = SpectrumFileReader::readText ("# bands: 31\nkind,frequency_Hz,lower_Hz,upper_Hz,level_dB,dr_min_dB\n"
                                                          "band,100,90,110,-20,\nband,200,190,210,-30,\n");
    ASSERT_TRUE (fewerBands.ok()) << fewerBands.error;
    EXPECT_TRUE (fewerBands.bands.empty());
    // The curve takes its frequencies from the second column, 100 and 200 Hz, not from the edges
    // beside it.
    EXPECT_EQ (pointsOf (fewerBands), (Points { { 100, -20 }, { 200, -30 } }));
    EXPECT_NE (fewerBands.notRestored.find ("bands are not as many"), std::string::npos) << fewerBands.notRestored;

    // A row of another kind refuses the file with its line.
    const auto unknown = SpectrumFileReader::readText ("kind,frequency_Hz,lower_Hz,upper_Hz,level_dB,dr_min_dB\nband,100,90,110,-20,\nline,1,2\n");
    EXPECT_NE (unknown.error.find ("Line 3"), std::string::npos) << unknown.error;
}

TEST (SpectrumFileReader, RestoresItsOwnFileAfterASpreadsheetSavedItAgain)
{
    // Comment cells quoted where they hold quotes, split where they hold commas, every row
    // padded with commas to the table's width; in a spreadsheet's line endings too.
    for (const auto* lineEnd : { "\n", "\r\n", "\r" })
    {
        const auto saved = asASpreadsheetSavesIt (ownHead + ownBins, lineEnd);
        SCOPED_TRACE (saved.substr (0, 200));
        // These two checks are on the helper itself. If it stopped quoting or padding, the reader
        // would be given an easier text and the test would prove little.
        ASSERT_NE (saved.find ("\"# name: \"\"Mix"), std::string::npos) << "the name's cell is quoted, as a spreadsheet writes it";
        ASSERT_NE (saved.find ("# FFT size: 8,,,,,"), std::string::npos) << "rows are padded";
        expectTheOwnFixture (SpectrumFileReader::readText (saved));
    }

    // Saved with semicolons and decimal commas, as a spreadsheet in such a locale writes it.
    auto semicolons = juce::String (asASpreadsheetSavesIt (ownHead + ownBins)).replace (",", ";").toStdString();
    // No cell of the fixture contains a comma once it has been split, so the replacement above
    // changed separators alone. The semicolon in the name survives because its cell also holds a
    // quote and is therefore written quoted. The note is still expected with its commas, although
    // semicolons now part the cells.
    semicolons = juce::String (semicolons).replace ("-25.50", "-25,50").replace ("-31.25", "-31,25").toStdString();
    expectTheOwnFixture (SpectrumFileReader::readText (semicolons));
}

TEST (SpectrumFileReader, RefusesLargeLongAndBinaryFilesWithoutReadingThemWhole)
{
    // createTempFile only picks an unused name, so the folder has to be created before anything is
    // put into it.
    const auto folder = juce::File::createTempFile ("spectrum-files");
    ASSERT_TRUE (folder.createDirectory());
    const auto path = [&] (const char* name) { return folder.getChildFile (name); };

    // Over 16 MB: refused by its size. The file is sparse, so nothing is written either.
    {
        const auto big = path ("big.txt");
        ASSERT_TRUE (big.create());
        juce::FileOutputStream out (big);
        // One byte written at offset maxBytes makes the file maxBytes + 1 long, the smallest size
        // over the limit. The stream closes with this block, before the file is read.
        ASSERT_TRUE (out.setPosition ((juce::int64) SpectrumFileReader::maxBytes));
        out.writeByte ('\n');
    }

    // One line too many, and exactly as many as are allowed.
    std::string lines ((size_t) SpectrumFileReader::maxLines - 2, '\n');
    // Two data lines and maxLines - 2 blank ones make exactly maxLines; the extra line break here
    // makes one more. Both files stay far below 16 MB, so it is the line count that decides.
    ASSERT_TRUE (path ("long.txt").replaceWithText ("20 -1\n40 -2\n" + juce::String (lines) + "\n"));
    ASSERT_TRUE (path ("longest.txt").replaceWithText ("20 -1\n40 -2\n" + juce::String (lines)));

    juce::MemoryBlock binary;
    binary.append ("20 -1\n", 6);
    // The first line is valid text, so the file cannot be refused on its opening bytes alone.
    binary.setSize (200000, true);   // zeros after the first line
    ASSERT_TRUE (path ("binary.dat").replaceWithData (binary.getData(), binary.getSize()));
    ASSERT_TRUE (path ("empty.txt").create());

    // What is not a file says what it is; a pipe or a device is never opened (it would block).
    ASSERT_TRUE (path ("a folder.csv").createDirectory());
    ASSERT_EQ (::mkfifo (path ("pipe.csv").getFullPathName().toRawUTF8(), 0600), 0);
    // The link must be judged by what it points to. Reading /dev/zero would yield zeros without
    // end, so no size or end of file would stop the reader.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (path ("device.csv"), true));
    ASSERT_TRUE (path ("cr.txt").replaceWithText ("20 -1\r40 -2\r"));

    // Each entry pairs a name in the folder with a part of the expected message. missing.txt is
    // deliberately absent from the files created above.
    const std::pair<const char*, const char*> cases[] {
        { "big.txt", "larger than 16 MB" },
        { "long.txt", "more than 1,000,000 lines" },
        { "binary.dat", "not a text file" },
        { "empty.txt", "empty" },
        { "missing.txt", "could not be found" },
        { "a folder.csv", "is a folder" },
        { "pipe.csv", "is not a regular file" },
        { "device.csv", "is not a regular file" },
    };

    for (const auto& [name, refusal] : cases)
    {
        const auto r = SpectrumFileReader::readFile (path (name).getFullPathName().toStdString());
        EXPECT_NE (r.error.find (refusal), std::string::npos) << name << ": " << r.error;
    }

    // The counterpart of long.txt: a file with exactly the allowed number of lines is accepted.
    EXPECT_TRUE (SpectrumFileReader::readFile (path ("longest.txt").getFullPathName().toStdString()).ok());
    EXPECT_EQ (SpectrumFileReader::readFile (path ("cr.txt").getFullPathName().toStdString()).curve.size(), 2u);

    // UTF-16 holds zero bytes, which are not taken for binary data in a file either.
    const auto wide = utf16 ("Frequency\tLevel\r\n20\t-1\r\n40\t-2\r\n", false);
    ASSERT_TRUE (path ("wide.txt").replaceWithData (wide.data(), wide.size()));
    EXPECT_EQ (SpectrumFileReader::readFile (path ("wide.txt").getFullPathName().toStdString()).curve.size(), 2u);
    // Reached only when no ASSERT above has failed; a failed one returns early and leaves the
    // folder on disk.
    folder.deleteRecursively();
}

TEST (SpectrumFileReader, EveryFileTheFuzzerWasGivenOrFlaggedReadsSafely)
{
    // The committed corpus and every input the fuzzer ever flagged, through the whole reader.
    for (const auto* name : { "/spectrum-corpus", "/spectrum-regressions" })
    {
        const juce::File folder (juce::String (QUILLVIEW_FIXTURES_DIR) + name);

        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false))
        {
            const auto r = SpectrumFileReader::readFile (file.getFullPathName().toStdString());

            // A refusal is a valid outcome for these inputs. What is checked is that the reader
            // returns, and that a result it accepts keeps its promises.
            if (! r.ok())
                continue;

            // Strictly rising, because equal frequencies are merged into one point. Starting at 1
            // also lets an empty or one-point curve through without reading outside it.
            for (size_t i = 1; i < r.curve.size(); ++i)
                EXPECT_LT (r.curve[i - 1].frequency, r.curve[i].frequency) << file.getFileName();

            // Bins are restored whole or not at all: an FFT size of 8 goes with 5 bins or with
            // none.
            EXPECT_TRUE (r.bins.empty() || r.bins.size() == (size_t) r.fftSize / 2 + 1) << file.getFileName();
        }
    }
}
