/*
 * Turns the text of a spectrum file into a Result, holding either a curve of frequency and level
 * points or the bins, bands and settings of the plug-in's own format, or else an error sentence.
 * readFile checks the path and reads the bytes within limits, then hands them to readText, which
 * decodes them, walks the lines once and decides from the first line that is neither comment nor
 * data which of the two formats it has. Plain rows collect into points that are sorted and merged
 * at the end; own rows collect into bin and band lists that restoreOwn checks against the comment
 * header. Fields are views into the text being read, so that text must outlive them. A malformed
 * line refuses the whole file, while a row that parses but has unusable values is only counted as
 * skipped.
 */
#include "model/SpectrumFileReader.h"
#include "model/Utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>

namespace
{
    using Result = SpectrumFileReader::Result;
    using Point = SpectrumFileReader::Point;

    // Every refusal is a fresh Result carrying only the message, so nothing gathered before the
    // failure reaches the caller.
    Result refusal (std::string message)
    {
        Result r;
        r.error = std::move (message);
        return r;
    }

    bool isBlank (char c) noexcept   { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

    std::string_view trim (std::string_view s) noexcept
    {
        while (! s.empty() && isBlank (s.front()))  s.remove_prefix (1);
        while (! s.empty() && isBlank (s.back()))   s.remove_suffix (1);
        return s;
    }

    // substr stops at the end of s, so a text shorter than the prefix compares unequal instead of
    // being read past its end.
    bool startsWith (std::string_view s, std::string_view prefix) noexcept
    {
        return s.substr (0, prefix.size()) == prefix;
    }

    // Folds ASCII letters only and ignores the locale, so keywords match the same way on every
    // system.
    bool equalsIgnoringCase (std::string_view a, std::string_view b) noexcept
    {
        return a.size() == b.size()
            && std::equal (a.begin(), a.end(), b.begin(), [] (char x, char y)
                           {
                               const auto lower = [] (char c) { return c >= 'A' && c <= 'Z' ? (char) (c - 'A' + 'a') : c; };
                               return lower (x) == lower (y);
                           });
    }

    std::string lineText (size_t line)
    {
        return "Line " + std::to_string (line);
    }

    /** The start of a line, quoted in a message: printable ASCII only, so a message never
        carries broken text from a file in another encoding. */
    std::string excerpt (std::string_view line)
    {
        std::string shown;

        // Works on bytes, not characters: a two-byte UTF-8 letter shows as two question marks, and
        // the cut at 40 bytes cannot leave half a character behind.
        for (auto c : line.substr (0, 40))
            shown += (c >= 32 && c < 127) ? c : '?';

        return "\"" + shown + (line.size() > 40 ? "...\"" : "\"");
    }

    // Clamps a finite level to plus or minus levelLimit before narrowing it to float. Callers rule
    // out NaN and infinity first, or mark the value as absent.
    float heldLevel (double level) noexcept
    {
        const auto limit = (double) SpectrumFileReader::levelLimit;
        return (float) std::clamp (level, -limit, limit);
    }

    // The rule for a point of a curve. 0 Hz is refused, so the first bin of an FFT grid is usable
    // as a bin but not as a curve point.
    bool isUsablePoint (double frequency, double level) noexcept
    {
        return std::isfinite (frequency) && std::isfinite (level)
            && frequency > 0.0 && frequency <= SpectrumFileReader::highestFrequency;
    }

    /** Where the next `separator` outside CSV quotes is, or npos. */
    size_t findOutsideQuotes (std::string_view line, char separator, size_t from = 0) noexcept
    {
        // A doubled quote inside a quoted cell flips this twice and leaves it as it was, so CSV
        // escapes need no case of their own. The scan assumes that `from` itself lies outside
        // quotes.
        auto quoted = false;

        for (auto i = from; i < line.size(); ++i)
        {
            if (line[i] == '"')
                quoted = ! quoted;
            else if (line[i] == separator && ! quoted)
                return i;
        }

        return std::string_view::npos;
    }

    // Keeps empty cells, so "100;;-40" gives three fields and columns hold their positions.
    // Returns at least 1, even for an empty line; cells beyond maxFields are dropped. Entries of
    // `fields` past the returned count keep what an earlier line put there.
    int splitAt (std::string_view line, char separator, SpectrumFileReader::Fields& fields) noexcept
    {
        int count = 0;

        while (count < SpectrumFileReader::maxFields)
        {
            const auto end = findOutsideQuotes (line, separator);
            fields[(size_t) count++] = trim (line.substr (0, end));

            if (end == std::string_view::npos)
                break;

            line.remove_prefix (end + 1);
        }

        return count;
    }

    // A run of blanks counts as one separator, so unlike splitAt this yields no empty fields, and
    // it returns 0 for a blank line. Blanks inside quotes stay part of the field.
    int splitAtBlanks (std::string_view line, SpectrumFileReader::Fields& fields) noexcept
    {
        int count = 0;
        size_t i = 0;

        while (count < SpectrumFileReader::maxFields)
        {
            while (i < line.size() && isBlank (line[i]))
                ++i;

            if (i == line.size())
                break;

            const auto start = i;
            auto quoted = false;

            for (; i < line.size() && (quoted || ! isBlank (line[i])); ++i)
                if (line[i] == '"')
                    quoted = ! quoted;

            fields[(size_t) count++] = line.substr (start, i - start);
        }

        return count;
    }

    bool isQuoted (std::string_view field) noexcept
    {
        // The size test keeps a single quote character from serving as both the opening and the
        // closing one.
        return field.size() >= 2 && field.front() == '"' && field.back() == '"';
    }

    /** Digits in whole threes after every `group` separator, the first group one to three long. */
    bool isGroupedInThrees (std::string_view digits, char group) noexcept
    {
        // Digits since the last separator. For "1,234,567" it is 1 at the first comma, 3 at the
        // second and 3 at the end, which passes; "12,34" ends with 2 and fails.
        size_t run = 0;
        auto first = true;

        for (auto c : digits)
        {
            if (c == group)
            {
                if (run == 0 || run > 3 || (! first && run != 3))
                    return false;

                first = false;
                run = 0;
            }
            else if (c >= '0' && c <= '9')
            {
                ++run;
            }
            else
            {
                return false;
            }
        }

        // With no separator seen there is nothing to check, so plain digits of any length pass, as
        // does an empty text.
        return first || run == 3;
    }

    /** The text of a comment line however a spreadsheet saved it: the padding cells at its end
        left out, its cells unquoted and joined again with the commas that once split them. The
        separator is the padding's, else the one after a quoted first cell, else a comma. */
    std::string commentText (std::string_view line)
    {
        auto separator = ',';
        // The last character that is not padding. In "# tilt: 3;;" it is the 3, and the semicolon
        // after it then names the separator.
        const auto padded = line.find_last_not_of (",;\t ");

        if (padded != std::string_view::npos && padded + 1 < line.size())
        {
            // This search finds something because the caller has trimmed the line: what follows
            // `padded` is made of separators and spaces, and a trimmed line cannot end in a space
            // or a tab.
            separator = line[line.find_first_of (",;\t", padded + 1)];
            line = line.substr (0, padded + 1);
        }
        else if (! line.empty() && line.front() == '"')
        {
            // Looks for the quote that closes the first cell, starting after the opening one.
            for (size_t i = 1; i < line.size(); ++i)
            {
                if (line[i] != '"')
                    continue;

                // Two quotes in a row are an escaped quote within the cell, so both are passed
                // over.
                if (i + 1 < line.size() && line[i + 1] == '"')
                {
                    ++i;
                    continue;
                }

                // Only a semicolon or a tab right after the closing quote, spaces aside, changes
                // the separator; anything else leaves the comma.
                if (const auto after = line.find_first_not_of (' ', i + 1); after != std::string_view::npos
                                                                         && (line[after] == ';' || line[after] == '\t'))
                    separator = line[after];

                break;
            }
        }

        std::string text;

        for (size_t start = 0;;)
        {
            const auto end = findOutsideQuotes (line, separator, start);
            const auto cell = line.substr (start, end == std::string_view::npos ? std::string_view::npos : end - start);

            if (start > 0)
                text += ',';

            // An unquoted cell is added untrimmed, so the space in "# name: Kick, dry" survives
            // being split and joined again.
            text += isQuoted (trim (cell)) ? SpectrumFileReader::unquote (cell) : std::string (cell);

            if (end == std::string_view::npos)
                break;

            start = end + 1;
        }

        return std::string (trim (text));
    }

    // Three characters mark a comment, but readText takes header values only from those whose text
    // begins with '#'; the others are passed over.
    bool isCommentStart (char c) noexcept   { return c == '#' || c == '*' || c == ';'; }

    /** A header cell reduced to its letters and digits, in lower case: "Frequency (Hz)" is
        "frequencyhz", "level_dB" is "leveldb". */
    std::string columnKey (std::string_view cell)
    {
        std::string key;

        for (auto c : SpectrumFileReader::unquote (cell))
        {
            if (c >= 'A' && c <= 'Z')
                key += (char) (c - 'A' + 'a');
            else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
                key += c;
        }

        return key;
    }

    // The short names must match the whole key, since a prefix test on "f" would also claim a
    // column such as "flags".
    bool namesFrequency (const std::string& key)
    {
        return startsWith (key, "freq") || startsWith (key, "frec") || key == "f" || key == "hz" || key == "fhz";
    }

    // Accepts "db" anywhere in the key, which is broad enough to match "freqdb" too;
    // Columns::nameFrom therefore asks namesFrequency first.
    bool namesLevel (const std::string& key)
    {
        for (const auto* prefix : { "level", "lvl", "mag", "db", "spl", "amp", "power", "pegel", "niveau" })
            if (startsWith (key, prefix))
                return true;

        return key.find ("db") != std::string::npos;
    }

    /** The number at the start of a metadata value ("48000 Hz"); NaN when there is none. */
    double leadingNumber (std::string_view value)
    {
        SpectrumFileReader::Fields fields;
        double number = 0.0;
        return splitAtBlanks (value, fields) > 0 && SpectrumFileReader::parseNumber (fields[0], number) ? number : std::nan ("");
    }

    // Puts the points in rising order of frequency and makes each frequency unique, replacing
    // repeats by the mean of their dB levels: 100 Hz at -40 and again at -50 becomes one point at
    // -45. No frequency may be NaN. A NaN does not equal even itself, so the inner loop would not
    // advance and the outer one would never end; callers filter with isUsablePoint first.
    void sortAndMerge (std::vector<Point>& points)
    {
        std::stable_sort (points.begin(), points.end(), [] (const Point& a, const Point& b) { return a.frequency < b.frequency; });

        size_t out = 0;

        for (size_t i = 0; i < points.size();)
        {
            auto j = i;
            double sum = 0.0;

            for (; j < points.size() && std::equal_to<double>() (points[j].frequency, points[i].frequency); ++j)   // the same frequency written twice
                sum += points[j].level;

            // Writing into the same vector is possible because `out` never passes `i`, so no point
            // is overwritten before it has been read.
            points[out++] = { points[i].frequency, (float) (sum / (double) (j - i)) };
            i = j;
        }

        points.resize (out);
    }

    // The 100 kHz here is plain wording, not derived from highestFrequency, so the two have to be
    // changed together.
    constexpr const char* tooFewPoints =
        "The file has fewer than two usable points: each needs a frequency above 0 Hz and up to 100 kHz, "
        "and a level in dB.";

    /** What an own file says about itself in its comment lines. */
    struct OwnHeader
    {
        std::string name, source;
        std::vector<std::string> noteLines;
        // NaN stands for a value that the header did not give or that could not be read;
        // restoreOwn tests for it with isfinite before using any of these.
        double sampleRate = std::nan (""), fftSize = std::nan (""), bands = std::nan (""), tilt = std::nan (""), timeline = -1.0;

        /** One comment line's text, starting with its '#'. */
        void read (std::string_view comment)
        {
            comment = trim (comment.substr (1));
            // Splits at the first colon only, so "# name: Take 2: loud" keeps "Take 2: loud" as
            // its value. A comment without a colon is free text and is ignored.
            const auto colon = comment.find (':');

            if (colon == std::string_view::npos)
                return;

            const auto key = trim (comment.substr (0, colon));
            const auto value = trim (comment.substr (colon + 1));

            // A key given twice keeps its last value, except for notes, which add up line by line.
            // Unknown keys are passed over.
            if (equalsIgnoringCase (key, "name"))              name = SpectrumFileReader::unquote (value);
            else if (equalsIgnoringCase (key, "note"))         noteLines.push_back (SpectrumFileReader::unquote (value));
            else if (equalsIgnoringCase (key, "source"))       source = std::string (value.substr (0, 16));
            else if (equalsIgnoringCase (key, "sample rate"))  sampleRate = leadingNumber (value);
            else if (equalsIgnoringCase (key, "FFT size"))     fftSize = leadingNumber (value);
            else if (equalsIgnoringCase (key, "bands"))        bands = leadingNumber (value);
            else if (equalsIgnoringCase (key, "tilt"))         tilt = leadingNumber (value);
            else if (equalsIgnoringCase (key, "host time"))    timeline = leadingNumber (value);
        }
    };

    // One "band" row as read. drMin means something only when hasDrMin is set; otherwise the row
    // had no finite value in that column.
    struct BandRow
    {
        double centre;
        float level, drMin;
        bool hasDrMin;
    };

    /** The rows of an own file made into what it restores: its bins as they were when they
        still form the grid its header names, its bands when there are as many as it says. */
    void restoreOwn (Result& r, const OwnHeader& header, std::vector<Point>& binRows, const std::vector<BandRow>& bandRows)
    {
        std::vector<std::string> notRestored;
        r.ownFormat = true;
        r.source = header.source;
        // Settings outside their range are not errors: timeline and tilt fall back to -1, which
        // stands for "not given".
        r.timeline = std::isfinite (header.timeline) && header.timeline >= 0.0 ? header.timeline : -1.0;
        r.tiltDbPerOctave = std::isfinite (header.tilt) && header.tilt >= 0.0 && header.tilt <= 24.0 ? (float) header.tilt : -1.0f;
        r.note = header.name;

        for (const auto& line : header.noteLines)
            r.note += "\n" + line;

        const auto rate = header.sampleRate, size = header.fftSize;
        // The order of these tests matters: the range and whole-number checks on `size` come
        // before its cast to an integer. A size of 1024 calls for exactly 513 bins, from 0 Hz up
        // to half the sample rate.
        auto onGrid = std::isfinite (rate) && rate > 0.0 && rate <= 1.0e6
                   && std::isfinite (size) && size >= 2.0 && size <= (double) (1 << 22) && std::equal_to<double>() (size, std::floor (size))
                   && binRows.size() == (size_t) size / 2 + 1;

        // Bins are compared in the order they were written, before any sorting, so rows moved
        // around in a spreadsheet fail here. At 48000 Hz and size 1024, row 3 must lie within
        // 0.0015 of 140.625 Hz.
        for (size_t k = 0; onGrid && k < binRows.size(); ++k)
            onGrid = std::abs (binRows[k].frequency - (double) k * rate / size) <= 0.0015;   // written to 0.001 Hz

        if (onGrid)
        {
            r.sampleRate = rate;
            r.fftSize = (int) size;

            // The frequencies can be dropped here because the sample rate and FFT size now give
            // them back from each bin's index.
            for (const auto& p : binRows)
                r.bins.push_back (p.level);
        }
        else
        {
            if (! binRows.empty())
                notRestored.push_back ("its bins no longer form the FFT grid its sample rate and FFT size name, so they were read as a curve");

            // The filter has to run before sortAndMerge. It also removes a bin at 0 Hz, which
            // belongs to a grid but cannot be part of a curve.
            binRows.erase (std::remove_if (binRows.begin(), binRows.end(), [] (const Point& p) { return ! isUsablePoint (p.frequency, p.level); }),
                           binRows.end());
            r.curve = std::move (binRows);
            sortAndMerge (r.curve);
        }

        const auto declaredBands = header.bands;
        // Only the number of rows is compared with the header; the centres written in the rows are
        // not checked.
        const auto bandsAsWritten = std::isfinite (declaredBands) && declaredBands >= 1.0 && declaredBands <= SpectrumFileReader::maxBands
                                 && bandRows.size() == (size_t) declaredBands;

        if (bandsAsWritten)
        {
            // The minima are kept for all bands or for none, so bandDrMin is either empty or as
            // long as bands and can share its index.
            const auto allRanges = std::all_of (bandRows.begin(), bandRows.end(), [] (const BandRow& b) { return b.hasDrMin; });

            for (const auto& b : bandRows)
            {
                r.bands.push_back (b.level);

                if (allRanges)
                    r.bandDrMin.push_back (b.drMin);
            }
        }
        else if (r.bins.empty() && r.curve.size() < 2)
        {
            // Bands that no longer match their grid still say where the spectrum lies.
            if (! bandRows.empty())
                notRestored.push_back ("its bands are not as many as its band count says, so their centres were read as a curve");

            // At most one point is left over from the bins at this stage; it is dropped so that it
            // does not mix with the band centres.
            r.curve.clear();

            for (const auto& b : bandRows)
                if (isUsablePoint (b.centre, b.level))
                    r.curve.push_back ({ b.centre, b.level });

            sortAndMerge (r.curve);
        }

        else if (! bandRows.empty())
        {
            notRestored.push_back ("its bands are not as many as its band count says, so they were left out");
        }

        // Bins or bands are enough by themselves, while a curve needs two points. Assigning the
        // refusal discards the settings already stored in r, and the return leaves notRestored
        // unset.
        if (r.bins.empty() && r.bands.empty() && r.curve.size() < 2)
        {
            r = refusal (tooFewPoints);
            return;
        }

        for (const auto& what : notRestored)
            r.notRestored += (r.notRestored.empty() ? "" : "; ") + what;
    }
}

namespace
{
    // readFile and readText share these messages, so a limit reads the same wherever it is met.
    // The figures are plain wording and must follow maxBytes and maxLines if those change.
    constexpr const char* tooLarge = "The file is larger than 16 MB; a spectrum file is far smaller.";
    constexpr const char* tooLong = "The file has more than 1,000,000 lines; a spectrum file is far shorter.";
    constexpr const char* notText = "This is not a text file: it holds binary data.";
    constexpr const char* transposed =
        "The file looks transposed: its frequencies are in one row and its levels in another. "
        "Save it with a frequency and a level on each line.";

    // The two byte-order marks: FF FE for little-endian, FE FF for big-endian. UTF-16 without a
    // mark is not recognised here, and its zero bytes then make it count as binary.
    bool startsUtf16 (std::string_view text) noexcept
    {
        return startsWith (text, "\xFF\xFE") || startsWith (text, "\xFE\xFF");
    }

    /** UTF-16 text after its byte-order mark, as UTF-8: a surrogate without its pair becomes
        U+FFFD, a last odd byte is dropped. */
    std::string utf8OfUtf16 (std::string_view text)
    {
        const auto bigEndian = startsWith (text, "\xFE\xFF");
        const auto unitAt = [&] (size_t i) -> std::uint32_t
        {
            // The casts through unsigned char keep bytes of 0x80 and above from being
            // sign-extended into the upper bits.
            const auto first = (std::uint32_t) (unsigned char) text[i], second = (std::uint32_t) (unsigned char) text[i + 1];
            return bigEndian ? (first << 8) | second : (second << 8) | first;
        };

        std::string out;
        out.reserve (text.size());

        // Starts behind the two-byte mark, and needs i + 1 inside the text because unitAt reads
        // two bytes.
        for (size_t i = 2; i + 1 < text.size(); i += 2)
        {
            const auto unit = unitAt (i);

            if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < text.size())
            {
                if (const auto next = unitAt (i + 2); next >= 0xDC00 && next < 0xE000)
                {
                    // Each half of the pair carries ten bits: D83D DE00 gives 0x10000 + 0xF400 +
                    // 0x200 = U+1F600. The extra step of two passes over the second half.
                    Utf8::append (out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                    i += 2;
                    continue;
                }
            }

            Utf8::append (out, unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit);
        }

        return out;
    }

    /** The line from `start`, which is moved past its end: LF, CRLF or a lone CR. */
    std::string_view nextLine (std::string_view text, size_t& start) noexcept
    {
        // With no line end left, `end` becomes the text's size and `start` ends up one past it.
        // The caller must therefore test start < text.size() before calling again, since substr
        // does not accept a position beyond the end.
        const auto end = std::min (text.find_first_of ("\r\n", start), text.size());
        const auto line = text.substr (start, end - start);
        start = end + (end + 1 < text.size() && text[end] == '\r' && text[end + 1] == '\n' ? 2 : 1);
        return line;
    }

    /** True when the line's first cell, inside CSV quotes, is a comment (a spreadsheet quotes a
        cell that holds quotes, as this plug-in's name and note lines do). */
    bool firstCellIsQuotedComment (std::string_view line) noexcept
    {
        if (line.empty() || line.front() != '"')
            return false;

        auto end = std::string_view::npos;

        // The separator is not known yet, so the nearest of the three outside quotes ends the
        // cell.
        for (auto separator : { ',', ';', '\t' })
            end = std::min (end, findOutsideQuotes (line, separator));

        const auto cell = trim (line.substr (0, end));

        if (! isQuoted (cell))
            return false;

        const auto inner = trim (cell.substr (1));
        return ! inner.empty() && isCommentStart (inner.front());
    }

    /** Which columns of the plain form hold the frequency and the level. */
    struct Columns
    {
        // The defaults serve files without a header as well as rows whose field count differs from
        // the header's.
        int frequency = 0, level = 1;
        int headerCount = 0;        // fields of the header that named them; 0: no header named them
        bool commas = false;        // the header was split at commas

        /** Named by a header: rows of as many fields take its columns. */
        void nameFrom (std::string_view header)
        {
            SpectrumFileReader::Fields fields;
            const auto count = SpectrumFileReader::splitFields (header, fields, true);
            int named[2] { -1, -1 };

            for (int i = 0; i < count; ++i)
            {
                const auto key = columnKey (fields[(size_t) i]);

                // The first match wins for each column, and a second frequency column is not taken
                // for the level even if its name contains "db".
                if (named[0] < 0 && namesFrequency (key))
                    named[0] = i;
                else if (named[1] < 0 && ! namesFrequency (key) && namesLevel (key))
                    named[1] = i;
            }

            // Naming only one of the two columns is not enough; the defaults then stay and
            // headerCount remains 0.
            if (named[0] < 0 || named[1] < 0)
                return;

            frequency = named[0];
            level = named[1];
            // The count guards against headers split inside a name. "Frequency (Hz) Level (dB)"
            // splits at blanks into four fields with the level at index 2, but its rows have two
            // fields, so readText uses columns 0 and 1 for them.
            headerCount = count;
            commas = findOutsideQuotes (header, ';') == std::string_view::npos && findOutsideQuotes (header, '\t') == std::string_view::npos
                  && findOutsideQuotes (header, ',') != std::string_view::npos;
        }
    };

    /** A row of a label and at least two numbers ("Level,-41,-42,-43"). */
    bool isLabelledSeries (std::string_view line)
    {
        SpectrumFileReader::Fields fields;
        const auto count = SpectrumFileReader::splitFields (line, fields, true);
        double value = 0.0;

        if (count < 3 || SpectrumFileReader::parseField (fields[0], value))
            return false;

        for (int i = 1; i < count; ++i)
            if (! SpectrumFileReader::parseField (fields[(size_t) i], value))
                return false;

        return true;
    }

    /** How a data row starts: the numbers before its first field that is not one, and whether
        they rise from above 0, as a row of frequencies does. */
    struct RowShape
    {
        int numbers = 0;
        bool rising = true;

        static RowShape of (const SpectrumFileReader::Fields& fields, int count)
        {
            RowShape shape;
            double previous = 0.0, value = 0.0;

            for (; shape.numbers < count && SpectrumFileReader::parseField (fields[(size_t) shape.numbers], value); ++shape.numbers)
            {
                // `previous` starts at 0, so the first number has to be above 0. "20,40,80" is
                // rising; "100,-40,-50" is not, because -40 lies below 100.
                shape.rising = shape.rising && value > previous;
                previous = value;
            }

            return shape;
        }
    };
}

//==============================================================================
bool SpectrumFileReader::parseNumber (std::string_view field, double& value)
{
    // std::from_chars does not accept a leading plus, so it is taken off here; the test below then
    // refuses doubled or mixed signs such as "+-3".
    const auto hadPlus = ! field.empty() && field.front() == '+';

    if (hadPlus)
        field.remove_prefix (1);

    if (field.empty() || field.front() == '+' || (hadPlus && field.front() == '-')
        || (field.front() == '-' && field.size() > 1 && field[1] == '+'))
        return false;

    // A decimal comma ("-42,3") is read as a point; a field with both, or two commas, is no number.
    char buffer[64];
    const auto comma = field.find (',');

    if (comma != std::string_view::npos)
    {
        if (field.size() > sizeof (buffer) || field.find ('.') != std::string_view::npos
            || field.find (',', comma + 1) != std::string_view::npos)
            return false;

        // The field is a view into the caller's text, so the comma is replaced in a local copy.
        // Only this path is limited to 64 characters.
        std::copy (field.begin(), field.end(), buffer);
        buffer[comma] = '.';
        field = std::string_view (buffer, field.size());
    }

    const auto* end = field.data() + field.size();
    // from_chars ignores the locale and also accepts "inf" and "nan", so a true result does not
    // mean a finite value; callers test for that themselves.
    const auto [next, error] = std::from_chars (field.data(), end, value);

    // The whole field must be used up: "48Hz" stops at the H and is no number.
    if (next != end)
        return false;

    // from_chars leaves `value` untouched when the result is out of range, so it has to be set by
    // hand.
    if (error == std::errc::result_out_of_range)
    {
        // Beyond a double's range (1e999) overflows to infinity; a tiny one (1e-999) is zero.
        const auto negative = field.front() == '-';
        const auto exponentNegative = field.find ("e-") != std::string_view::npos || field.find ("E-") != std::string_view::npos;
        value = exponentNegative ? 0.0 : (negative ? -HUGE_VAL : HUGE_VAL);
        return true;
    }

    return error == std::errc();
}

bool SpectrumFileReader::parseField (std::string_view field, double& value)
{
    // Without quotes no thousands separators are considered: an unquoted 1,000 in a semicolon file
    // is read as 1, while the quoted "1,000" is a thousand.
    if (! isQuoted (field))
        return parseNumber (field, value);

    auto inner = trim (field.substr (1, field.size() - 2));

    // The length limit keeps the ungrouped copy below within its 64-character buffer.
    if (inner.find ('"') != std::string_view::npos || inner.size() > 64)
        return false;

    // Thousands separators, as a spreadsheet writes numbers "as shown": with both separators the
    // last is the decimal one; commas alone group when there are several or one is followed by
    // exactly three digits ("1,000" is a thousand, "12,5" twelve and a half); points alone
    // group only when there are several ("1.000" is one).
    const auto lastComma = inner.rfind (','), lastPoint = inner.rfind ('.');
    const auto hasComma = lastComma != std::string_view::npos, hasPoint = lastPoint != std::string_view::npos;
    const auto threeDigitsAfter = [inner] (size_t at)
    {
        const auto rest = inner.substr (at + 1);
        return rest.size() == 3 && std::all_of (rest.begin(), rest.end(), [] (char c) { return c >= '0' && c <= '9'; });
    };
    char group = 0, decimal = '.';

    if (hasComma && hasPoint)
    {
        group = lastComma < lastPoint ? ',' : '.';
        decimal = lastComma < lastPoint ? '.' : ',';
    }
    else if (hasComma && (inner.find (',') != lastComma || threeDigitsAfter (lastComma)))
    {
        group = ',';
    }
    else if (hasPoint && inner.find ('.') != lastPoint)
    {
        group = '.';
    }

    // No grouping was found, so a lone comma is left for parseNumber to read as the decimal sign:
    // "12,5" gives 12.5.
    if (group == 0)
        return parseNumber (inner, value);

    const auto signLength = (size_t) (! inner.empty() && (inner.front() == '-' || inner.front() == '+') ? 1 : 0);
    // Points that group by themselves leave group and decimal the same character; there is then no
    // decimal part, and "1.234.567" is whole throughout.
    const auto decimalAt = group == decimal ? std::string_view::npos : inner.rfind (decimal);
    // For "-1.234,5" the sign takes one character and the decimal comma is at 6, so the whole part
    // is "1.234". It passes the check on threes, and the copy below becomes "-1234.5".
    const auto whole = inner.substr (signLength, decimalAt == std::string_view::npos ? std::string_view::npos : decimalAt - signLength);

    if (! isGroupedInThrees (whole, group))
        return false;

    char buffer[64];
    size_t length = 0;

    for (size_t i = 0; i < inner.size(); ++i)
        if (inner[i] != group || i >= signLength + whole.size())
            buffer[length++] = i == decimalAt ? '.' : inner[i];

    return parseNumber (std::string_view (buffer, length), value);
}

// Chooses the separator by precedence. Semicolon and tab come first because commas in such lines
// may be decimal ones, as in "100;-42,3". A comma split counts only if its first two fields are
// numbers: "100 -42,3" would give "100 -42" and "3", so it is split at blanks instead. With
// commasOnly that test is left out, as header names and labels are not numbers; semicolon and tab
// still go first. A line that is not blank gives at least one field.
int SpectrumFileReader::splitFields (std::string_view line, Fields& fields, bool commasOnly)
{
    constexpr auto npos = std::string_view::npos;

    if (findOutsideQuotes (line, ';') != npos)   return splitAt (line, ';', fields);
    if (findOutsideQuotes (line, '\t') != npos)  return splitAt (line, '\t', fields);

    if (findOutsideQuotes (line, ',') != npos)
    {
        const auto count = splitAt (line, ',', fields);
        double a = 0.0, b = 0.0;

        if (commasOnly || (count >= 2 && parseField (fields[0], a) && parseField (fields[1], b)))
            return count;
    }

    return splitAtBlanks (line, fields);
}

std::string SpectrumFileReader::unquote (std::string_view field)
{
    field = trim (field);

    if (! isQuoted (field))
        return std::string (field);

    std::string text;
    field = field.substr (1, field.size() - 2);

    for (size_t i = 0; i < field.size(); ++i)
    {
        text += field[i];

        // An escaped quote is two characters in the file and one in the text, so the second is
        // passed over once the first has been added.
        if (field[i] == '"' && i + 1 < field.size() && field[i + 1] == '"')
            ++i;
    }

    return text;
}

//==============================================================================
namespace
{
    /** The text as it is read: UTF-16 decoded into `decoded`, a UTF-8 byte-order mark passed
        over. Returns why the whole file is refused, or nothing. */
    std::optional<std::string> prepareText (std::string_view& text, std::string& decoded)
    {
        if (text.size() > SpectrumFileReader::maxBytes)
            return tooLarge;

        if (startsUtf16 (text))
        {
            decoded = utf8OfUtf16 (text);
            // From here on `text` points into `decoded`, which is why the caller owns that string
            // and keeps it for the whole read.
            text = decoded;
        }

        if (startsWith (text, "\xEF\xBB\xBF"))
            text.remove_prefix (3);

        // Has to come after the decoding, since ordinary UTF-16 text is full of zero bytes.
        if (text.find ('\0') != std::string_view::npos)
            return notText;

        if (trim (text).empty())
            return "The file is empty.";

        return {};
    }

    /** A row of the plug-in's own file ("band" or "bin", its frequency, ..., its level and a
        band's DR minimum) into the list of its kind; a row with a value that is not finite is
        counted as skipped. Returns why the row is refused, or nothing. */
    std::optional<std::string> readOwnRow (std::string_view line, size_t lineNumber, SpectrumFileReader::Fields& fields,
                                           Result& r, std::vector<Point>& binRows, std::vector<BandRow>& bandRows)
    {
        double frequency = 0.0, level = 0.0;
        const auto count = SpectrumFileReader::splitFields (line, fields, true);
        // Reading fields[0] before testing `count` relies on the caller passing a line that is not
        // blank.
        const auto kind = SpectrumFileReader::unquote (fields[0]);
        const auto isBand = equalsIgnoringCase (kind, "band"), isBin = equalsIgnoringCase (kind, "bin");

        if (! isBand && ! isBin)
            return lineText (lineNumber) + " is neither a band nor a bin row: " + excerpt (line);

        // The level is the fifth column in both kinds of row; the two columns between it and the
        // frequency are not read.
        if (count < 5 || ! SpectrumFileReader::parseField (fields[1], frequency) || ! SpectrumFileReader::parseField (fields[4], level))
            return lineText (lineNumber) + " lacks a frequency or a level: " + excerpt (line);

        // A level written as "-inf" ends up here. The row is then also missing from the number
        // that restoreOwn compares with the header, so one such bin can turn the grid into a
        // curve.
        if (! std::isfinite (frequency) || ! std::isfinite (level))
        {
            ++r.skippedLines;
            return {};
        }

        if (isBin)
        {
            // The frequency is stored without a range check, because a grid starts at 0 Hz;
            // restoreOwn filters the rows if they turn into a curve.
            binRows.push_back ({ frequency, heldLevel (level) });
            return {};
        }

        double drMin = 0.0;
        // This column is optional: a short row, an empty cell or a value that is not finite only
        // clears hasDrMin and does not refuse the row.
        const auto hasDrMin = count >= 6 && ! fields[5].empty() && SpectrumFileReader::parseField (fields[5], drMin) && std::isfinite (drMin);
        bandRows.push_back ({ frequency, heldLevel (level), heldLevel (drMin), hasDrMin });
        return {};
    }
}

// Reads in one pass with two early branches: comments are handled before anything else, and once
// `own` is set all further rows go to readOwnRow. In the plain form a single line that is not data
// may come before the first data row, as the header; a second one, or one after the data has
// begun, refuses the file.
SpectrumFileReader::Result SpectrumFileReader::readText (std::string_view text)
{
    std::string decoded;

    if (const auto refused = prepareText (text, decoded))
        return refusal (*refused);

    Result r;
    OwnHeader header;
    Columns columns;
    std::vector<Point> points, binRows;
    std::vector<BandRow> bandRows;
    bool headerSeen = false, dataSeen = false, own = false, headerIsSeries = false;
    size_t lineNumber = 0, dataRows = 0;
    RowShape firstRows[2];
    Fields fields;

    for (size_t start = 0; start < text.size();)
    {
        const auto line = trim (nextLine (text, start));

        // Blank and comment lines count too, so the numbers in messages match what an editor
        // shows.
        if (++lineNumber > maxLines)
            return refusal (tooLong);

        if (line.empty())
            continue;

        if (isCommentStart (line.front()) || firstCellIsQuotedComment (line))
        {
            // In the plain form, comments after the first data row are not read as header values.
            // The own form never sets dataSeen, so its comments count wherever they stand.
            if (! dataSeen)
                if (const auto comment = commentText (line); ! comment.empty() && comment.front() == '#')
                    header.read (comment);

            continue;
        }

        if (own)
        {
            if (const auto refused = readOwnRow (line, lineNumber, fields, r, binRows, bandRows))
                return refusal (*refused);

            continue;
        }

        double frequency = 0.0, level = 0.0;

        // After a header split at commas the rows are split the same way, so a text column may
        // come first: under "Note,Frequency,Level" the row "A,100,-40" keeps its three fields.
        const auto count = splitFields (line, fields, columns.headerCount > 0 && columns.commas);
        const auto named = columns.headerCount > 0 && count == columns.headerCount;
        const auto frequencyColumn = named ? columns.frequency : 0, levelColumn = named ? columns.level : 1;
        const auto firstIsNumber = count > frequencyColumn && parseField (fields[(size_t) frequencyColumn], frequency);

        if (firstIsNumber && count > levelColumn && parseField (fields[(size_t) levelColumn], level))
        {
            dataSeen = true;

            // Only the first two shapes are needed, for the check on transposed files after the
            // loop.
            if (dataRows < 2)
                firstRows[dataRows] = RowShape::of (fields, count);

            ++dataRows;

            if (isUsablePoint (frequency, level))
                points.push_back ({ frequency, heldLevel (level) });
            else
                ++r.skippedLines;

            continue;
        }

        if (! dataSeen && ! headerSeen)
        {
            headerSeen = true;
            // A first cell of "kind" marks the plug-in's own format.
            own = splitFields (line, fields, true) >= 1 && equalsIgnoringCase (unquote (fields[0]), "kind");
            headerIsSeries = isLabelledSeries (line);

            if (! own)
                columns.nameFrom (line);

            continue;
        }

        // Catches labelled rows such as "Freq,20,40,80" followed by "Level,-41,-42,-43". The first
        // was taken as the header, so this can only be noticed at the second.
        if (headerIsSeries && ! dataSeen && isLabelledSeries (line))
            return refusal (transposed);

        if (firstIsNumber && count == 1)
            return refusal (lineText (lineNumber) + " holds one number; a frequency and a level are needed.");

        return refusal (lineText (lineNumber) + " is not a frequency and a level: " + excerpt (line));
    }

    if (own)
    {
        // restoreOwn may replace r by a refusal, so the count is kept aside and reported only with
        // a usable result.
        const auto skipped = r.skippedLines;
        restoreOwn (r, header, binRows, bandRows);
        r.skippedLines = r.ok() ? skipped : 0;
        return r;
    }

    // The unlabelled transposed form, such as "20,40,80" above "-41,-42,-43", whose rows both
    // parsed as data. Asking for exactly two rows and a rising first one lets an ordinary two-row
    // file with extra level columns through.
    if (dataRows == 2 && firstRows[0].numbers >= 3 && firstRows[0].rising && firstRows[1].numbers >= 3)
        return refusal (transposed);

    sortAndMerge (points);

    // Counted after merging, so two rows of the same frequency make one point and are too few.
    if (points.size() < 2)
        return refusal (tooFewPoints);

    r.curve = std::move (points);
    return r;
}

// Checks go from cheap to costly: kind of file, stated size, then content block by block. The
// overloads that take an error_code are used so that a failing path gives a message rather than an
// exception.
SpectrumFileReader::Result SpectrumFileReader::readFile (const std::string& path)
{
    std::error_code error;
    const auto status = std::filesystem::status (path, error);

    if (status.type() == std::filesystem::file_type::not_found || (error && status.type() == std::filesystem::file_type::none))
        return refusal ("The file could not be found.");

    if (std::filesystem::is_directory (status))
        return refusal ("This is a folder, not a file: choose a spectrum file inside it.");

    // A device or a pipe is never opened: reading one could wait for ever or never end.
    if (! std::filesystem::is_regular_file (status))
        return refusal ("This is not a regular file (a device, a pipe or a socket); a spectrum file is a text file.");

    const auto size = std::filesystem::file_size (path, error);

    if (error)
        return refusal ("The file could not be read.");

    if (size == 0)
        return refusal ("The file is empty.");

    if (size > maxBytes)
        return refusal (tooLarge);

    // Binary mode keeps the bytes unchanged, so the byte-order mark, zero bytes and line ends
    // reach the checks as stored.
    std::ifstream in (path, std::ios::binary);

    if (! in)
        return refusal ("The file could not be opened.");

    // Read a block at a time, so a binary file or one of too many lines is refused at the
    // block that shows it, not after the whole of it. UTF-16 holds zero bytes and is decoded
    // whole; its size is bounded already.
    std::string text;
    text.reserve ((size_t) size);
    std::vector<char> block (65536);
    size_t newlines = 0;
    auto utf16 = false;

    // The last read usually comes up short and puts the stream in a failed state, but gcount still
    // tells how much arrived, so that block is handled before the loop ends.
    while (in)
    {
        in.read (block.data(), (std::streamsize) block.size());
        const auto got = std::string_view (block.data(), (size_t) in.gcount());

        if (got.empty())
            break;

        // `text` is empty only at the first block, the one that can hold the byte-order mark.
        if (text.empty())
            utf16 = startsUtf16 (got);

        if (! utf16)
        {
            if (got.find ('\0') != std::string_view::npos)
                return refusal (notText);

            // Counts LF only. Files that end their lines with a lone CR are held to the line limit
            // by readText instead.
            newlines += (size_t) std::count (got.begin(), got.end(), '\n');

            if (newlines > maxLines)
                return refusal (tooLong);
        }

        // Checked again although the size was tested before opening, because the file may grow
        // while it is being read.
        if (text.size() + got.size() > maxBytes)
            return refusal (tooLarge);

        text.append (got);
    }

    // Reaching the end of the file sets eof and fail but not bad, so this picks out real read
    // errors.
    if (in.bad())
        return refusal ("The file could not be read.");

    return readText (text);
}
