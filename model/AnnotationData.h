#pragma once

#include <juce_core/juce_core.h>
#include <juce_graphics/juce_graphics.h>

#include "plugin/AnalyzerOptions.h"

#include <utility>
#include <vector>

/** The records of the annotation document. Plain structures; the model owns them and other
    parts refer to them by id. Frequencies in Hz, levels in dB, times in seconds (negative means
    none). */

using StrokePoint = std::pair<float, float>;   // (frequency Hz, level dB)

/** How much of a record a document keeps: far beyond anything drawn by hand (a drawn stroke is
    simplified to a few hundred points), so a saved state is read up to these bounds and the rest
    of a record is let go. */
namespace DocumentBounds
{
    inline constexpr size_t maxStrokePoints = 16384;        // per stroke, as drawn
    inline constexpr size_t maxScaledStrokePoints = 65536;  // per stroke, shown after a finer point scale

    // Whole documents. A new meter keeps at least half a band of the finest resolution (1/24
    // octave) from the others, so no more than about 240 fit the display; the editor refuses to
    // add past these bounds, so whatever a user makes always loads back.
    inline constexpr int maxMeters = 256;
    inline constexpr int maxBands = 128;
    inline constexpr int maxModifications = 512;
    inline constexpr int maxStrokes = 128;
    inline constexpr int maxSnapshots = 128;

    // Levels read from outside (a state, a spectrum file) are held to this many dB either way:
    // far wider than any analysis gives, and the drawing's arithmetic stays finite.
    inline constexpr float levelLimit = 1000.0f;

    // Points shown by all live strokes together, and by one snapshot's captured strokes: what
    // every paint of the display draws.
    inline constexpr size_t maxShownStrokePoints = 65536;
}

struct FrequencyMeasurement
{
    juce::Uuid id;
    float freq = 1000.0f;
    juce::String note;
    juce::Colour colour { 0xff00c9db };
    double timeline = -1.0;
    bool visible = true;
    bool labelVisible = true;
};

struct AnnotationBand
{
    juce::Uuid id;
    int type = 0;                 // 0: edges are frequencies in Hz; 1: edges are levels in dB
    float value1 = 100.0f;
    float value2 = 200.0f;
    juce::String note;
    double timeline = -1.0;
    juce::Colour colour { 0xff00c9db };
};

struct BandModification
{
    juce::Uuid id;
    juce::Uuid bandId = juce::Uuid::null();
    float delta = 0.0f;           // the near edge moves by delta, the far edge by -delta
    bool nearIsValue1 = true;
    juce::String nearText, farText;
};

struct FreehandStroke
{
    juce::Uuid id;
    std::vector<StrokePoint> points;          // as displayed, after point scaling
    std::vector<float> caps;                  // per point: the band level under it when drawn
    double timeline = -1.0;
    juce::String note;
    juce::Colour colour { 0xffff6b6b };
    bool completed = false;
    bool visible = true;
    bool labelVisible = true;
    std::vector<StrokePoint> sourcePoints;    // as drawn
    std::vector<float> sourceCaps;
    int pointScale = AnalyzerOptions::asDrawnPointScaleIndex;
    std::vector<float> frozenDrUpper, frozenDrLower, frozenLevelEdge;   // only in snapshots
};

struct CapturedMeter
{
    float freq = 1000.0f;
    float level = 0.0f;
    float drMin = 0.0f;
    float drMax = 0.0f;
    juce::String note;
    juce::Colour colour { 0xff00c9db };
    bool visible = true;
};

struct AnnotationSnapshot
{
    juce::Uuid id;
    std::vector<float> fftMagnitudes;
    std::vector<float> bandMagnitudes;
    std::vector<float> bandDrMin;
    int bandCount = 0;
    double sampleRate = 44100.0;
    int fftSize = 32768;
    AnalysisSource source = AnalysisSource::mid;
    double timeline = -1.0;
    juce::String note;
    bool visible = true;
    bool fftLayerVisible = true;
    bool rtaLayerVisible = true;
    int opacity = 0;
    juce::Colour colour { 0xffffffff };
    std::vector<CapturedMeter> capturedMeters;
    std::vector<FreehandStroke> capturedStrokes;
    /** The tilt in force at capture, in dB per octave, which the levels include; negative when
        not recorded (snapshots saved before it was, or loaded from a plain spectrum file). */
    float tiltDbPerOctave = -1.0f;

    /** The saved text of one of the frozen arrays, kept once it is made. A snapshot's spectra
        never change after capture, so every saved state and undo step can share the same
        reference-counted string instead of encoding (and holding) its own copy. */
    struct EncodedArray
    {
        size_t size = 0;
        juce::uint64 fingerprint = 0;
        juce::String text;
    };

    mutable EncodedArray encodedFft, encodedBands, encodedDrMin;
};

struct SnapshotCaptureData
{
    std::vector<float> fftMagnitudes;
    std::vector<float> bandMagnitudes;
    std::vector<float> bandDrMin;
    int bandCount = 0;
    double sampleRate = 44100.0;
    int fftSize = 32768;
    AnalysisSource source = AnalysisSource::mid;
    double timeline = -1.0;
    std::vector<CapturedMeter> capturedMeters;
    std::vector<FreehandStroke> capturedStrokes;
    float tiltDbPerOctave = -1.0f;
};
