#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

/** Reads a spectrum from a text file the user chose: this plug-in's own snapshot CSV, or the
    plain text that measurement and analysis tools write (a frequency in Hz and a level in dB
    first on each line, separated by commas, semicolons, tabs or spaces).

    The file is the user's and may be anything, so nothing here trusts it: a file too large, with
    too many lines or that is not text is refused before it is read whole, and every refusal
    says what was wrong (and on which line, where that helps) in words for the window.

    Plain standard C++ with no JUCE: the fuzzer runs it on its own.

    The text may be UTF-8 (with or without a byte-order mark) or UTF-16 of either byte order
    with its byte-order mark; lines may end in LF, CRLF or a lone CR. Fields may be quoted as
    CSV quotes them (RFC 4180), in every form: a quoted number may carry thousands separators
    ("1,000.5"), and a line whose first cell is a quoted comment is a comment, as a spreadsheet
    writes this plug-in's own comment lines when it saves the file again.

    What a line of the plain form may be:
    - blank, or a comment starting with '#', '*' or ';': skipped;
    - the first line that is not a comment and does not start with two numbers: a header, skipped,
      unless it names a frequency column and a level column, which are then read (a data-frame
      library writes its row index first);
    - a frequency and a level (any further columns ignored): a point. Points whose frequency is
      not above 0 Hz or is beyond 100 kHz, or whose frequency or level is not a finite number,
      are skipped and counted; levels are held to +-1000 dB, as the session state holds them;
    - anything else after the header (text, a single number) refuses the file with its line.
    Points are sorted by frequency and points at the same frequency merged into their mean. A
    file of one row of frequencies and one of levels is refused as transposed. */
class SpectrumFileReader
{
public:
    static constexpr std::size_t maxBytes = 16u * 1024u * 1024u;
    static constexpr std::size_t maxLines = 1000000;
    static constexpr double highestFrequency = 100000.0;
    static constexpr float levelLimit = 1000.0f;
    /** The most bands this plug-in's own file may restore as they are. */
    static constexpr int maxBands = 1024;

    /** The first line and the column header of this plug-in's own file. */
    static constexpr std::string_view ownTitle = "# Quillview snapshot spectrum";
    static constexpr std::string_view ownHeader = "kind,frequency_Hz,lower_Hz,upper_Hz,level_dB,dr_min_dB";

    struct Point
    {
        double frequency = 0.0;
        float level = 0.0f;
    };

    struct Result
    {
        /** What was wrong, in words for the window; empty when the file was read. */
        std::string error;

        /** The spectrum as points, sorted by frequency (the plain form, or the bins of an own
            file that do not form a bin grid). */
        std::vector<Point> curve;

        /** What this plug-in's own file restores exactly. */
        bool ownFormat = false;
        std::vector<float> bins;          // one level per bin, bin k at k * sampleRate / fftSize
        double sampleRate = 0.0;
        int fftSize = 0;
        std::vector<float> bands;         // one level per band of a grid of bands.size() bands
        std::vector<float> bandDrMin;     // empty, or one per band
        std::string source;
        double timeline = -1.0;
        float tiltDbPerOctave = -1.0f;    // negative: not recorded
        std::string note;

        /** Lines skipped because their numbers could not be used. */
        int skippedLines = 0;

        /** For an own file read but not restored as it was written: what was not, in words for
            the window ("its bins no longer form ..."); empty otherwise. */
        std::string notRestored;

        bool ok() const noexcept   { return error.empty(); }
    };

    /** Reads a file, refusing it (without reading it whole) when it is empty, larger than
        maxBytes, longer than maxLines or not text, and saying so when the path is a folder or
        not a regular file (a device or a pipe, which is never opened). */
    static Result readFile (const std::string& path);

    /** Reads text already in memory (at most maxBytes of it are looked at). */
    static Result readText (std::string_view text);

    /** Fields of one line, trimmed and still quoted as they were: split at semicolons or tabs
        when it has any outside quotes (a comma in a field is then a decimal comma), else at
        commas when the first two fields are numbers (or `commasOnly`), else at white space
        (where a comma in a number is a decimal comma). Returns the number of fields. */
    static constexpr int maxFields = 8;   // columns beyond these are not looked at
    using Fields = std::array<std::string_view, maxFields>;
    static int splitFields (std::string_view line, Fields& fields, bool commasOnly = false);

    /** A number in either decimal separator, with an optional sign; false when it is not one.
        Values beyond a double's range read as infinity. */
    static bool parseNumber (std::string_view field, double& value);

    /** A field as a number: parseNumber, or inside CSV quotes, where thousands separators
        grouping whole threes are allowed too ("1,000.5", "1.000,5", "12,345,678"). */
    static bool parseField (std::string_view field, double& value);

    /** The text of one quoted CSV field (RFC 4180): "a ""b""" gives a "b". */
    static std::string unquote (std::string_view field);
};
