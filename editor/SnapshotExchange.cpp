/*
 * Converts snapshots to CSV text and spectrum files back to snapshots. On the way in,
 * `loadReference` reads the file, `captureOf` turns the result into capture data, and the model
 * adds it; a foreign curve passes through `gridFor` and `laidOnGrid` to become FFT bins, from
 * which its bands are derived. On the way out, `csvOf` makes the text and the write functions put
 * it in place through a temporary file. The methods are static and keep no state between calls.
 */
#include "editor/SnapshotExchange.h"
#include "model/BandGrid.h"

#include <charconv>
#include <cmath>

static_assert (std::equal_to<float>() (SpectrumFileReader::levelLimit, DocumentBounds::levelLimit),
               "a spectrum file's levels are held to what the session state keeps");

namespace
{
    /** A frequency with a fixed count of decimals and '.' as separator, whatever the locale. */
    void appendNumber (juce::MemoryOutputStream& out, double value, int decimals)
    {
        char text[64];
        const auto [end, error] = std::to_chars (text, text + sizeof (text), value, std::chars_format::fixed, decimals);

        // If the number does not fit the buffer, nothing is written and the field stays empty,
        // with its row's commas intact.
        if (error == std::errc())
            out.write (text, (size_t) (end - text));
    }

    /** A level as the shortest decimal that reads back as the same float: at least 0.01 dB,
        and a snapshot exported, loaded and exported again is the same to the bit. */
    void appendLevel (juce::MemoryOutputStream& out, float value)
    {
        char text[64];
        const auto [end, error] = std::to_chars (text, text + sizeof (text), value, std::chars_format::fixed);

        if (error == std::errc())
            out.write (text, (size_t) (end - text));
    }

    /** One field of RFC 4180: quoted, its quotes doubled. */
    juce::String quoted (const juce::String& text)
    {
        // A name such as A "loud" take is written as "A ""loud"" take".
        return "\"" + text.replace ("\"", "\"\"") + "\"";
    }

    juce::String tiltLine (float dbPerOctave)
    {
        // A negative tilt is the mark for an unknown one, so it must be told apart before the
        // exact test for a flat 0.
        if (dbPerOctave < 0.0f)
            return "# tilt: not recorded; the levels are as they were captured";

        if (juce::exactlyEqual (dbPerOctave, 0.0f))
            return "# tilt: 0.0 dB/octave (flat) at capture";

        return "# tilt: " + juce::String (dbPerOctave, 1) + " dB/octave about 1 kHz at capture; the levels include it";
    }

    // Needs at least two points in rising order of frequency, which `captureOf` checks as far as
    // the count. The result has fftSize / 2 + 1 levels, and bins beyond the curve's ends start at
    // the floor.
    std::vector<float> laidOnGrid (const std::vector<SpectrumFileReader::Point>& curve, const SpectrumAnalysisStage::BinMapping& grid)
    {
        std::vector<float> bins ((size_t) grid.fftSize / 2 + 1, SpectrumAnalysisStage::dbFloor);
        size_t j = 0;

        for (size_t k = 0; k < bins.size(); ++k)
        {
            const auto f = grid.freqOf ((double) k);

            if (f < curve.front().frequency || f > curve.back().frequency)
                continue;

            // Bin frequencies rise with k, so j never has to go back and the curve is walked once.
            // Stopping at the last but one point keeps j + 1 a valid index.
            while (j + 2 < curve.size() && curve[j + 1].frequency < f)
                ++j;

            const auto& a = curve[j];
            const auto& b = curve[j + 1];
            // Interpolates evenly in octaves: between 100 Hz at -20 dB and 400 Hz at -40 dB, 200
            // Hz gives t = log 2 / log 4 = 0.5 and so -30 dB.
            const auto t = juce::jlimit (0.0, 1.0, std::log (f / a.frequency) / std::log (b.frequency / a.frequency));
            bins[k] = (float) (a.level + t * (b.level - a.level));
        }

        // The bins either side of the curve hold its end levels, so a view drawn between bins
        // meets the file's first and last points at their levels rather than halfway down to
        // the floor; further out the curve has no level.
        const auto first = std::ceil (grid.binOf (curve.front().frequency));
        // A curve may run past the grid's highest bin, so the last index is held to the array.
        const auto last = std::min (std::floor (grid.binOf (curve.back().frequency)), (double) bins.size() - 1.0);

        // When the whole curve falls between two neighbouring bins, first exceeds last and there
        // is no level to extend.
        if (first <= last)
        {
            // A curve starting at bin position 8.4 has 9 as its first bin, so bin 8 takes bin 9's
            // level. The test keeps the index from going below 0.
            if (first >= 1.0)
                bins[(size_t) first - 1] = bins[(size_t) first];

            if (last + 1.0 < (double) bins.size())
                bins[(size_t) last + 1] = bins[(size_t) last];
        }

        return bins;
    }
}

//==============================================================================
juce::String SnapshotExchange::csvOf (const AnnotationSnapshot& s)
{
    juce::MemoryOutputStream out;
    // Carriage returns go first, so notes with Windows line ends leave none inside the quoted
    // text. The note is split because a line break within it would end its '#' line early.
    const auto lines = juce::StringArray::fromLines (s.note.removeCharacters ("\r"));

    out << juce::String (SpectrumFileReader::ownTitle.data(), SpectrumFileReader::ownTitle.size()) << "\n";
    out << "# name: " << quoted (lines.isEmpty() ? juce::String() : lines[0]) << "\n";

    for (int i = 1; i < lines.size(); ++i)
        out << "# note: " << quoted (lines[i]) << "\n";

    // The band count is believed only if there are levels for all of it, since the loop below
    // indexes by the count. The DR minima are checked separately and may be absent while the bands
    // are written.
    const auto hasBands = s.bandCount > 0 && s.bandMagnitudes.size() >= (size_t) s.bandCount;
    const auto hasDrMin = hasBands && s.bandDrMin.size() >= (size_t) s.bandCount;

    out << "# source: " << AnalyzerOptions::analysisSourceName (s.source) << "\n";
    // Two trims in this order: 48000.000 becomes "48000." and then "48000". Trimming both
    // characters in one go would eat the zeros of the whole number too and leave "48".
    out << "# sample rate: " << juce::String (s.sampleRate, 3).trimCharactersAtEnd ("0").trimCharactersAtEnd (".") << " Hz\n";
    out << "# FFT size: " << s.fftSize << "\n";
    out << "# bands: " << (hasBands ? juce::String (s.bandCount) : juce::String ("none")) << "\n";
    out << tiltLine (s.tiltDbPerOctave) << "\n";

    if (s.timeline >= 0.0)
        out << "# host time: " << juce::String (s.timeline, 3) << " s\n";

    out << "# levels in dB. band: a band of the RTA grid, its centre and edges, its level"
        << (hasDrMin ? " (the recent maximum at capture) and the foot of its DR range" : "")
        << ". bin: one FFT bin, its frequency and level.\n";
    out << juce::String (SpectrumFileReader::ownHeader.data(), SpectrumFileReader::ownHeader.size()) << "\n";

    if (hasBands)
    {
        for (int b = 0; b < s.bandCount; ++b)
        {
            const auto lower = BandGrid::edge (b, s.bandCount);
            const auto upper = BandGrid::edge (b + 1, s.bandCount);

            out << "band,";
            // The centre is the geometric mean of the edges: 100 Hz and 200 Hz give 141.421 Hz.
            appendNumber (out, std::sqrt (lower * upper), 3);
            out << ",";
            appendNumber (out, lower, 3);
            out << ",";
            appendNumber (out, upper, 3);
            out << ",";
            appendLevel (out, s.bandMagnitudes[(size_t) b]);
            out << ",";

            // Without DR minima the last field stays empty, but the comma before it is already
            // written, so the row keeps its six fields.
            if (hasDrMin)
                appendLevel (out, s.bandDrMin[(size_t) b]);

            out << "\n";
        }
    }

    const SpectrumAnalysisStage::BinMapping mapping { s.fftSize, s.sampleRate };

    for (size_t k = 0; k < s.fftMagnitudes.size(); ++k)
    {
        out << "bin,";
        appendNumber (out, mapping.freqOf ((double) k), 3);
        // The first comma ends the frequency and the next two leave the lower and upper edge
        // empty, which lines the level up with that of the band rows.
        out << ",,,";
        appendLevel (out, s.fftMagnitudes[k]);
        out << ",\n";
    }

    return out.toUTF8();
}

juce::String SnapshotExchange::csvFileNameOf (const AnnotationSnapshot& s)
{
    // Takes the note's first line. The second trim is needed because removing illegal characters
    // can expose spaces at the ends: "Mix: A /" becomes "Mix A". If nothing is left, a fixed name
    // stands in.
    const auto name = juce::File::createLegalFileName (s.note.upToFirstOccurrenceOf ("\n", false, false).trim()).trim();
    return (name.isEmpty() ? juce::String ("Quillview Snapshot") : name.substring (0, 100)) + ".csv";
}

//==============================================================================
SpectrumAnalysisStage::BinMapping SnapshotExchange::gridFor (const std::vector<SpectrumFileReader::Point>& curve)
{
    constexpr double rate = 48000.0;
    constexpr int smallest = 4096, largest = 131072;
    // 1/48 octave above 20 Hz is about 0.29 Hz; closer points do not ask for a finer grid than
    // that.
    const auto finest = 20.0 * (std::exp2 (1.0 / 48.0) - 1.0);
    auto gap = rate / smallest;

    // Pairs lying wholly below 20 Hz or wholly above 24 kHz are passed over, so dense points there
    // do not enlarge the grid.
    for (size_t i = 1; i < curve.size(); ++i)
        if (curve[i].frequency >= 20.0 && curve[i - 1].frequency <= rate / 2)
            gap = juce::jmin (gap, curve[i].frequency - curve[i - 1].frequency);

    auto size = smallest;

    // Doubling keeps the size a power of two. Points 1 Hz apart need 65536 (bins 0.73 Hz apart),
    // as 32768 gives 1.46 Hz. The largest size ends the search at 0.37 Hz, however close the
    // points are.
    while (size < largest && rate / size > juce::jmax (gap, finest))
        size *= 2;

    return { size, rate };
}

SnapshotCaptureData SnapshotExchange::captureOf (const SpectrumFileReader::Result& file, int bandCount)
{
    SnapshotCaptureData data;
    data.source = AnalyzerOptions::analysisSourceFromName (juce::String (file.source.empty() ? "mid" : file.source.c_str()));
    data.timeline = file.timeline;
    data.tiltDbPerOctave = file.tiltDbPerOctave;

    // Bins from the file are taken with its own rate and FFT size and win over a curve. With
    // neither bins nor two curve points, the spectrum stays empty and no bands are derived from
    // it.
    if (! file.bins.empty())
    {
        data.fftMagnitudes = file.bins;
        data.sampleRate = file.sampleRate;
        data.fftSize = file.fftSize;
    }
    else if (file.curve.size() >= 2)
    {
        const auto grid = gridFor (file.curve);
        data.fftMagnitudes = laidOnGrid (file.curve, grid);
        data.sampleRate = grid.sampleRate;
        data.fftSize = grid.fftSize;
    }

    if (! file.bands.empty())
    {
        // The count is taken from the levels themselves, so the two cannot disagree. A file in the
        // plug-in's own format without bands gets none here, because that is how its snapshot was
        // written.
        data.bandMagnitudes = file.bands;
        data.bandDrMin = file.bandDrMin;
        data.bandCount = (int) file.bands.size();
    }
    else if (! file.ownFormat && bandCount > 0 && ! data.fftMagnitudes.empty())
    {
        // A curve has no range of its own: its bars are drawn as lines at their levels.
        const SpectrumAnalysisStage::BinMapping grid { data.fftSize, data.sampleRate };

        for (int b = 0; b < bandCount; ++b)
            data.bandMagnitudes.push_back (SpectrumAnalysisStage::bandLevel (data.fftMagnitudes, grid,
                                                                             (float) BandGrid::edge (b, bandCount),
                                                                             (float) BandGrid::edge (b + 1, bandCount)));
        data.bandCount = bandCount;
    }

    return data;
}

SnapshotExchange::Outcome SnapshotExchange::loadReference (AnnotationModel& model, const juce::File& file, int bandCount)
{
    const auto shownName = "\"" + file.getFileName() + "\"";

    // The limit is tested before the file is read, so a full model costs no reading.
    if (model.snapshots.size() >= DocumentBounds::maxSnapshots)
        return { nullptr, "Could not load " + shownName + ": there are already " + juce::String (DocumentBounds::maxSnapshots)
                              + " snapshots. Delete one to load another." };

    const auto read = SpectrumFileReader::readFile (file.getFullPathName().toStdString());

    if (! read.ok())
        return { nullptr, "Could not load " + shownName + ". " + juce::String::fromUTF8 (read.error.data(), (int) read.error.size()) };

    // The snapshot is named after the file; an own file's further note lines follow the name.
    auto name = file.getFileNameWithoutExtension();

    // The bytes are checked as UTF-8 before they become a string; a note that fails the check is
    // dropped and the file still loads. The note's first line gives way to the file name: "Take
    // 2.csv" with the note lines "Chorus" and "loud" is named "Take 2" with "loud" below it.
    if (read.ownFormat && juce::CharPointer_UTF8::isValidString (read.note.data(), (int) read.note.size()))
        if (const auto note = juce::String::fromUTF8 (read.note.data(), (int) read.note.size()); note.containsChar ('\n'))
            name << "\n" << note.fromFirstOccurrenceOf ("\n", false, false);

    // Comes after the last refusal, so a refused file leaves no undo step, and before the snapshot
    // is added, so undoing takes it away.
    model.pushUndoState();
    auto* snapshot = model.addSnapshot (captureOf (read, bandCount), name);

    auto message = "Loaded " + shownName + " as a snapshot";

    if (! read.ownFormat)
        message << " from " << juce::String ((int) read.curve.size()) << " points";

    if (read.skippedLines > 0)
        message << "; " << juce::String (read.skippedLines) << (read.skippedLines == 1 ? " line" : " lines")
                << " skipped (frequency not above 0 Hz or beyond 100 kHz, or a number not finite)";

    if (! read.notRestored.empty())
        message << "; not restored exactly: " << juce::String::fromUTF8 (read.notRestored.data(), (int) read.notRestored.size());

    return { snapshot, message + "." };
}

//==============================================================================
std::optional<float> SnapshotExchange::levelAt (const AnnotationSnapshot& s, float freq, int shownBands)
{
    const auto hasBands = s.bandCount > 0 && s.bandMagnitudes.size() >= (size_t) s.bandCount;
    const auto& bins = s.fftMagnitudes;

    // With 31 bands in the snapshot and 31 shown, the reading is the bar's level. With 61 shown it
    // comes from the curve, unless the snapshot has too few bins to interpolate between.
    if (hasBands && (shownBands == s.bandCount || bins.size() < 2))
        return s.bandMagnitudes[(size_t) BandGrid::bandOf (freq, s.bandCount)];

    if (bins.size() < 2)
        return std::nullopt;

    return SpectrumAnalysisStage::levelBetweenBins (bins, { s.fftSize, s.sampleRate }, freq);
}

bool SnapshotExchange::writeReplacing (const juce::File& target, const std::function<bool (juce::OutputStream&)>& write)
{
    // Deletes the temporary file when it goes out of scope, so the early returns below leave the
    // target as it was.
    juce::TemporaryFile temporary (target);

    {
        // The inner scope closes the stream before the file is moved over the target; Windows can
        // refuse to move a file that is still open.
        auto stream = temporary.getFile().createOutputStream (32768);

        if (stream == nullptr || stream->failedToOpen() || ! write (*stream))
            return false;

        // Bytes may still sit in the stream's buffer, so a full disk may show only on this flush;
        // the status is read after it for that reason.
        stream->flush();

        if (stream->getStatus().failed())
            return false;
    }

    return temporary.overwriteTargetFileWithTemporary();
}

bool SnapshotExchange::writeTextReplacing (const juce::String& text, const juce::File& target)
{
    return writeReplacing (target, [&text] (juce::OutputStream& stream)
    {
        // The byte count leaves out the terminating zero, so none ends up in the file.
        return stream.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    });
}
