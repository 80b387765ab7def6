#pragma once

#include <juce_graphics/juce_graphics.h>

/** How the spectrum view draws: the styles of its bars and curves, the meters' colours, and the
    texts of their read-outs. Shared by the view, its meters, the exported pictures and the tests. */
namespace SpectrumStyles
{
    /** How one curve or set of bars is drawn: the line, and the vertical gradient (top of the view
        to its bottom) under it. `filled` says whether an FFT curve's area is filled. */
    struct CurveStyle
    {
        juce::Colour line, fillTop, fillBottom;
        bool filled = false;
    };

    extern const CurveStyle mainBands, mainFFT, peakFFT;
    /** The sidechain behind the signal: the shape of a shadow (a strong line, a faint fill fading
        out downwards) in a pale sand that reads on the dark display beside the cyan signal. */
    extern const CurveStyle sidechainBands, sidechainFFT;
    extern const juce::Colour sidechainColour;
    /** Another instance's signal behind this one: the same shape, in lavender. */
    extern const CurveStyle otherInstanceBands, otherInstanceFFT;
    /** A moment of the song recalled: its curve, filled. */
    extern const CurveStyle recalledFFT;
    extern const juce::Colour otherInstanceColour;
    extern const juce::Colour levelColour, dynamicRangeColour;

    /** The width of the live curves, the bars' level lines and the meters' lines. */
    inline constexpr float lineThickness = 1.5f;

    /** A snapshot drawn in its colour. */
    CurveStyle snapshotStyle (juce::Colour);

    /** A meter's level, "+1.25" or "-42.10" ("-100.0" from a hundred dB on). */
    juce::String levelText (float level);
    /** The span of a Level/DR envelope, "12.3 dB". */
    juce::String dynamicRangeText (float drMax, float drMin);
}
