#pragma once

#include <juce_core/juce_core.h>

#include "display/SpectrumAnalysisStage.h"
#include "model/AnnotationModel.h"
#include "model/SpectrumFileReader.h"

#include <optional>

/** A snapshot's spectrum out to a file and a spectrum file in as a snapshot; and the reading of
    a snapshot at a frequency that the crosshair compares the live level against. No GUI.

    The CSV is UTF-8 with '.' decimals whatever the locale: '#' lines saying what the numbers
    are, a header row naming each column with its unit, then one row per band and one per FFT
    bin in one table told apart by its `kind` column. It holds only what the snapshot holds:
    frequencies to 0.001 Hz, levels as the shortest decimals that read back as the same floats,
    so reading it back gives the same numbers and the same picture.
*/
class SnapshotExchange
{
public:
    /** The snapshot as CSV text. */
    static juce::String csvOf (const AnnotationSnapshot&);

    /** The file name an export suggests: the snapshot's name, made safe for a file system. */
    static juce::String csvFileNameOf (const AnnotationSnapshot&);

    /** What a read spectrum file becomes. This plug-in's own file gives back its bins and bands
        as written. A curve at arbitrary frequencies is laid on a bin grid fine enough for its
        points (interpolated in log frequency, the floor where it has no points), and its bars
        are worked out from that grid for `bandCount` bands as the live bars are. */
    static SnapshotCaptureData captureOf (const SpectrumFileReader::Result&, int bandCount);

    /** The bin grid a curve is laid on: 48 kHz, and a size that puts bins no further apart
        than the curve's closest points in the audible range (1/48 octave at 20 Hz at most). */
    static SpectrumAnalysisStage::BinMapping gridFor (const std::vector<SpectrumFileReader::Point>& curve);

    struct Outcome
    {
        AnnotationSnapshot* snapshot = nullptr;   // null when the file was refused
        juce::String message;                     // what happened, for the window
    };

    /** Reads the file and adds it to the model as a snapshot named after it, with one undo
        step; a file refused changes nothing. */
    static Outcome loadReference (AnnotationModel&, const juce::File&, int bandCount);

    /** The snapshot's level at freq: from its bars when the live bars are read there too (their
        counts match) or it has no curve, else from its curve between bins; none when it holds
        no spectrum. */
    static std::optional<float> levelAt (const AnnotationSnapshot&, float freq, int shownBands);

    /** Writes a file through a temporary file beside it: the old file is replaced only once
        `write` has written all of it and the stream reports no failure. */
    static bool writeReplacing (const juce::File&, const std::function<bool (juce::OutputStream&)>& write);
    /** The same for text, written as UTF-8. */
    static bool writeTextReplacing (const juce::String& text, const juce::File&);
};
