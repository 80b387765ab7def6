/*
 * Reads a spectrum from a text file, either as plain rows of frequency and level or in an own
 * format with band and bin rows under a header. readFile() loads the bytes, refusing unsuitable
 * files early, and passes them to readText(), which goes through the lines and picks the format at
 * the first line that is not a data row. Plain rows end in one sorted curve; own rows are
 * collected first and sorted out by restoreOwn() once the header is known. Failures come back as a
 * Result that holds only an error message.
 */
#include "model/SpectrumFileReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>

namespace
{
    using Result = SpectrumFileReader::Result;
    using Point = SpectrumFileReader::Point;

    Result refusal (std::string message)
    {
        Result r;
        r.error = std::move (message);
        return r;
    }

    // Unlike std::isspace, this does not depend on the locale and takes negative char values, as
    // in UTF-8 text.
    bool isBlank (char c) noexcept   { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

    std::string_view trim (std::string_view s) noexcept
    {
        while (! s.empty() && isBlank (s.front()))  s.remove_prefix (1);
        while (! s.empty() && isBlank (s.back()))   s.remove_suffix (1);
        return s;
    }

    bool startsWith (std::string_view s, std::string_view prefix) noexcept
    {
        return s.substr (0, prefix.size()) == prefix;
    }

    // Folds ASCII letters only. The sizes are compared first because std::equal reads as many
    // characters of b as a has.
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

        for (auto c : line.substr (0, 40))
            shown += (c >= 32 && c < 127) ? c : '?';

        return "\"" + shown + (line.size() > 40 ? "...\"" : "\"");
    }

    // Expects a level already tested as finite: std::clamp passes NaN through.
    float heldLevel (double level) noexcept
    {
        const auto limit = (double) SpectrumFileReader::levelLimit;
        return (float) std::clamp (level, -limit, limit);
    }

    // Excludes 0 Hz as well, so the lowest bin of an FFT is not usable as a curve point.
    bool isUsablePoint (double frequency, double level) noexcept
    {
        return std::isfinite (frequency) && std::isfinite (level)
            && frequency > 0.0 && frequency <= SpectrumFileReader::highestFrequency;
    }

    // Empty fields count: "a;;b" gives three, and a separator at the end adds an empty one. What
    // follows the last field that fits is dropped.
    int splitAt (std::string_view line, char separator, SpectrumFileReader::Fields& fields) noexcept
    {
        int count = 0;

        while (count < SpectrumFileReader::maxFields)
        {
            const auto end = line.find (separator);
            fields[(size_t) count++] = trim (line.substr (0, end));

            if (end == std::string_view::npos)
                break;

            line.remove_prefix (end + 1);
        }

        return count;
    }

    // A run of blanks is one separator, so there are no empty fields, and a blank line gives 0.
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

            while (i < line.size() && ! isBlank (line[i]))
                ++i;

            fields[(size_t) count++] = line.substr (start, i - start);
        }

        return count;
    }

    /** The number at the start of a metadata value ("48000 Hz"); NaN when there is none. */
    double leadingNumber (std::string_view value)
    {
        SpectrumFileReader::Fields fields;
        double number = 0.0;
        // The number must stand alone: "48000 Hz" gives 48000, but "48000Hz" gives NaN, as
        // parseNumber() wants the whole field.
        return splitAtBlanks (value, fields) > 0 && SpectrumFileReader::parseNumber (fields[0], number) ? number : std::nan ("");
    }

    // Leaves the points in rising frequency with no frequency twice. Equal ones become one point
    // with the mean of their dB values: 100 Hz at -40 and at -50 gives 100 Hz at -45.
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

            // Writing in place works because out never passes i, so no unread point is
            // overwritten.
            points[out++] = { points[i].frequency, (float) (sum / (double) (j - i)) };
            i = j;
        }

        points.resize (out);
    }

    constexpr const char* tooFewPoints =
        "The file has fewer than two usable points: each needs a frequency above 0 Hz and up to 100 kHz, "
        "and a level in dB.";

    /** What an own file says about itself in its comment lines. */
    struct OwnHeader
    {
        std::string name, source;
        std::vector<std::string> noteLines;
        // NaN stands for "not stated" and fails the range tests in restoreOwn(); timeline uses -1
        // for the same.
        double sampleRate = std::nan (""), fftSize = std::nan (""), bands = std::nan (""), tilt = std::nan (""), timeline = -1.0;

        void read (std::string_view comment)
        {
            comment = trim (comment.substr (1));
            // Splits at the first colon, so a value may hold colons itself. A repeated key
            // replaces the earlier value, except for notes, which add up.
            const auto colon = comment.find (':');

            if (colon == std::string_view::npos)
                return;

            const auto key = trim (comment.substr (0, colon));
            const auto value = trim (comment.substr (colon + 1));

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
        r.ownFormat = true;
        r.source = header.source;
        // Values missing or out of range become -1, which covers the NaN that leadingNumber()
        // gives for a value without a number.
        r.timeline = std::isfinite (header.timeline) && header.timeline >= 0.0 ? header.timeline : -1.0;
        r.tiltDbPerOctave = std::isfinite (header.tilt) && header.tilt >= 0.0 && header.tilt <= 24.0 ? (float) header.tilt : -1.0f;
        r.note = header.name;

        for (const auto& line : header.noteLines)
            r.note += "\n" + line;

        const auto rate = header.sampleRate, size = header.fftSize;
        // The range tests come before the cast, as casting NaN or a huge double to an integer is
        // undefined. A size of 4096 asks for 2049 rows, 0 Hz to half the rate.
        auto onGrid = std::isfinite (rate) && rate > 0.0 && rate <= 1.0e6
                   && std::isfinite (size) && size >= 2.0 && size <= (double) (1 << 22) && std::equal_to<double>() (size, std::floor (size))
                   && binRows.size() == (size_t) size / 2 + 1;

        // Row k must lie at k * rate / size, in file order. At 48000 Hz and 4096, row 1 belongs at
        // 11.71875 Hz and 11.719 passes.
        for (size_t k = 0; onGrid && k < binRows.size(); ++k)
            onGrid = std::abs (binRows[k].frequency - (double) k * rate / size) <= 0.0015;   // written to 0.001 Hz

        if (onGrid)
        {
            r.sampleRate = rate;
            r.fftSize = (int) size;

            for (const auto& p : binRows)
                r.bins.push_back (p.level);
        }
        else
        {
            // Off the grid, the rows are only points of a curve, so they now have to pass the test
            // that bins are spared, which drops 0 Hz.
            binRows.erase (std::remove_if (binRows.begin(), binRows.end(), [] (const Point& p) { return ! isUsablePoint (p.frequency, p.level); }),
                           binRows.end());
            r.curve = std::move (binRows);
            sortAndMerge (r.curve);
        }

        const auto declaredBands = header.bands;
        // As with the grid, a removed or added row means the bands can't be matched to their
        // places, so the count must agree.
        const auto bandsAsWritten = std::isfinite (declaredBands) && declaredBands >= 1.0 && declaredBands <= SpectrumFileReader::maxBands
                                 && bandRows.size() == (size_t) declaredBands;

        if (bandsAsWritten)
        {
            // All or nothing: bandDrMin either has one entry per band or stays empty, so its
            // indices match those of bands.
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
            r.curve.clear();

            for (const auto& b : bandRows)
                if (isUsablePoint (b.centre, b.level))
                    r.curve.push_back ({ b.centre, b.level });

            sortAndMerge (r.curve);
        }

        // Replaces the whole result, including the fields set above, so a refused file carries
        // nothing but its error.
        if (r.bins.empty() && r.bands.empty() && r.curve.size() < 2)
            r = refusal (tooFewPoints);
    }
}

//==============================================================================
bool SpectrumFileReader::parseNumber (std::string_view field, double& value)
{
    // std::from_chars takes no leading plus sign, so one is removed here.
    if (! field.empty() && field.front() == '+')
        field.remove_prefix (1);

    if (field.empty() || field.front() == '+' || (field.front() == '-' && field.size() > 1 && field[1] == '+'))
        return false;

    // A decimal comma ("-42,3") is read as a point; a field with both, or two commas, is no number.
    char buffer[64];
    // "-42,3" becomes "-42.3". This also means "1,234" is 1.234, not a thousand.
    const auto comma = field.find (',');

    if (comma != std::string_view::npos)
    {
        if (field.size() > sizeof (buffer) || field.find ('.') != std::string_view::npos
            || field.find (',', comma + 1) != std::string_view::npos)
            return false;

        std::copy (field.begin(), field.end(), buffer);
        buffer[comma] = '.';
        // field now points into the local buffer, so the end pointer must be taken after this.
        field = std::string_view (buffer, field.size());
    }

    const auto* end = field.data() + field.size();
    const auto [next, error] = std::from_chars (field.data(), end, value);

    // The whole field must be used up: "12abc" is no number, though value may already hold 12.
    // Spelled forms such as "inf" do parse, so callers test for finite values.
    if (next != end)
        return false;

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

int SpectrumFileReader::splitFields (std::string_view line, Fields& fields, bool commasOnly)
{
    // Semicolons and tabs go first, because commas beside them can be decimal commas: "100;-42,3"
    // is 100 and -42.3.
    if (line.find (';') != std::string_view::npos)   return splitAt (line, ';', fields);
    if (line.find ('\t') != std::string_view::npos)  return splitAt (line, '\t', fields);

    if (line.find (',') != std::string_view::npos)
    {
        const auto count = splitAt (line, ',', fields);
        double a = 0.0, b = 0.0;

        // Commas separate only if that gives two numbers. "100,5 -42,3" splits into "100", "5 -42"
        // and "3", which fails, so blanks split it into 100.5 and -42.3. Own rows start with a
        // word and would fail this test, hence commasOnly.
        if (commasOnly || (count >= 2 && parseNumber (fields[0], a) && parseNumber (fields[1], b)))
            return count;
    }

    return splitAtBlanks (line, fields);
}

// Doubled quotes inside become one: "say ""hi""" in its outer quotes gives say "hi". Text without
// quotes at both ends is only trimmed.
std::string SpectrumFileReader::unquote (std::string_view field)
{
    field = trim (field);

    if (field.size() < 2 || field.front() != '"' || field.back() != '"')
        return std::string (field);

    std::string text;
    field = field.substr (1, field.size() - 2);

    for (size_t i = 0; i < field.size(); ++i)
    {
        text += field[i];

        if (field[i] == '"' && i + 1 < field.size() && field[i + 1] == '"')
            ++i;
    }

    return text;
}

//==============================================================================
SpectrumFileReader::Result SpectrumFileReader::readText (std::string_view text)
{
    // readText() can be called without readFile(), so it makes these tests itself.
    if (text.size() > maxBytes)
        return refusal ("The file is larger than 16 MB; a spectrum file is far smaller.");

    // With the byte order mark left in, the first line would not start with its '#' or its number.
    if (startsWith (text, "\xEF\xBB\xBF"))
        text.remove_prefix (3);

    // Must come before the test for zero bytes: UTF-16 text is usually full of them and would be
    // reported as binary.
    if (startsWith (text, "\xFF\xFE") || startsWith (text, "\xFE\xFF"))
        return refusal ("The file is UTF-16 text, which is not read: save it as UTF-8 or plain text.");

    if (text.find ('\0') != std::string_view::npos)
        return refusal ("This is not a text file: it holds binary data.");

    if (trim (text).empty())
        return refusal ("The file is empty.");

    Result r;
    OwnHeader header;
    std::vector<Point> points, binRows;
    std::vector<BandRow> bandRows;
    bool headerSeen = false, dataSeen = false, own = false;
    size_t lineNumber = 0;
    Fields fields;

    for (size_t start = 0; start < text.size();)
    {
        // The last line may lack a newline; start then ends up past the size and the loop stops.
        const auto end = std::min (text.find ('\n', start), text.size());
        const auto line = trim (text.substr (start, end - start));
        start = end + 1;

        // Blank and comment lines count too, so the number in a message is the line's place in the
        // file.
        if (++lineNumber > maxLines)
            return refusal ("The file has more than 1,000,000 lines; a spectrum file is far shorter.");

        if (line.empty())
            continue;

        if (line.front() == '#' || line.front() == '*' || line.front() == ';')
        {
            // In a plain file the header ends at the first data row. Own rows leave dataSeen
            // false, so there '#' lines are read wherever they stand.
            if (! dataSeen && line.front() == '#')
                header.read (line);

            continue;
        }

        double frequency = 0.0, level = 0.0;

        if (own)
        {
            const auto count = splitFields (line, fields, true);
            const auto kind = unquote (fields[0]);
            const auto isBand = equalsIgnoringCase (kind, "band"), isBin = equalsIgnoringCase (kind, "bin");

            if (! isBand && ! isBin)
                return refusal (lineText (lineNumber) + " is neither a band nor a bin row: " + excerpt (line));

            // fields is reused from line to line and may hold old text past count, so count is
            // tested first.
            if (count < 5 || ! parseNumber (fields[1], frequency) || ! parseNumber (fields[4], level))
                return refusal (lineText (lineNumber) + " lacks a frequency or a level: " + excerpt (line));

            if (! std::isfinite (frequency) || ! std::isfinite (level))
            {
                // A skipped bin row also leaves the grid one row short, so restoreOwn() turns the
                // other bins into a curve.
                ++r.skippedLines;
                continue;
            }

            if (isBin)
            {
                // No test for usable points yet: the grid needs its 0 Hz row.
                binRows.push_back ({ frequency, heldLevel (level) });
                continue;
            }

            double drMin = 0.0;
            // The sixth field is optional; when it is absent or unreadable the row stays, only
            // without this value.
            const auto hasDrMin = count >= 6 && ! fields[5].empty() && parseNumber (fields[5], drMin) && std::isfinite (drMin);
            bandRows.push_back ({ frequency, heldLevel (level), heldLevel (drMin), hasDrMin });
            continue;
        }

        const auto count = splitFields (line, fields);
        const auto firstIsNumber = count >= 1 && parseNumber (fields[0], frequency);

        if (firstIsNumber && count >= 2 && parseNumber (fields[1], level))
        {
            // Set even if the point proves unusable, such as one at 0 Hz: the rows have begun, so
            // no title line is accepted after this.
            dataSeen = true;

            if (isUsablePoint (frequency, level))
                points.push_back ({ frequency, heldLevel (level) });
            else
                ++r.skippedLines;

            continue;
        }

        // One line before the data may be something else, usually column titles; a second one is
        // refused below.
        if (! dataSeen && ! headerSeen)
        {
            headerSeen = true;
            // Split again with commas only, since titles are not numbers and the call above may
            // have split them at blanks.
            own = splitFields (line, fields, true) >= 1 && equalsIgnoringCase (unquote (fields[0]), "kind");
            continue;
        }

        if (firstIsNumber && count == 1)
            return refusal (lineText (lineNumber) + " holds one number; a frequency and a level are needed.");

        return refusal (lineText (lineNumber) + " is not a frequency and a level: " + excerpt (line));
    }

    if (own)
    {
        // Kept aside because restoreOwn() may replace r by a refusal, whose count is then set to
        // 0.
        const auto skipped = r.skippedLines;
        restoreOwn (r, header, binRows, bandRows);
        r.skippedLines = r.ok() ? skipped : 0;
        return r;
    }

    sortAndMerge (points);

    // Counted after merging: two rows of the same frequency make only one point.
    if (points.size() < 2)
        return refusal (tooFewPoints);

    r.curve = std::move (points);
    return r;
}

SpectrumFileReader::Result SpectrumFileReader::readFile (const std::string& path)
{
    // With an error_code, the filesystem calls report failure here instead of throwing.
    std::error_code error;

    if (! std::filesystem::is_regular_file (path, error))
        return refusal ("The file could not be found.");

    const auto size = std::filesystem::file_size (path, error);

    if (error)
        return refusal ("The file could not be read.");

    if (size == 0)
        return refusal ("The file is empty.");

    // Checked before opening, so the reserve below is never larger than the limit.
    if (size > maxBytes)
        return refusal ("The file is larger than 16 MB; a spectrum file is far smaller.");

    std::ifstream in (path, std::ios::binary);

    if (! in)
        return refusal ("The file could not be opened.");

    // Read a block at a time, so a binary file or one of too many lines is refused at the
    // block that shows it, not after the whole of it.
    std::string text;
    text.reserve ((size_t) size);
    std::vector<char> block (65536);
    size_t newlines = 0;

    // The last, shorter read sets the stream's fail state but still delivers its bytes through
    // gcount(), so they are used before the loop ends.
    while (in)
    {
        in.read (block.data(), (std::streamsize) block.size());
        const auto got = std::string_view (block.data(), (size_t) in.gcount());

        if (got.empty())
            break;

        // An empty text means this is the first block, the only place where a byte order mark
        // counts.
        if (text.empty() && (startsWith (got, "\xFF\xFE") || startsWith (got, "\xFE\xFF")))
            return refusal ("The file is UTF-16 text, which is not read: save it as UTF-8 or plain text.");

        if (got.find ('\0') != std::string_view::npos)
            return refusal ("This is not a text file: it holds binary data.");

        newlines += (size_t) std::count (got.begin(), got.end(), '\n');

        if (newlines > maxLines)
            return refusal ("The file has more than 1,000,000 lines; a spectrum file is far shorter.");

        // The file may grow after its size was taken, so the limit is also kept while reading.
        if (text.size() + got.size() > maxBytes)
            return refusal ("The file is larger than 16 MB; a spectrum file is far smaller.");

        text.append (got);
    }

    // Reaching the end sets eof and fail, which is normal; only bad means that reading broke off.
    if (in.bad())
        return refusal ("The file could not be read.");

    return readText (text);
}
