#include "display/SpectrumStyles.h"

namespace SpectrumStyles
{
    const CurveStyle mainBands { juce::Colour (0x2200c9db), juce::Colour (0x2200c9db), juce::Colour (0x0500c9db), true };
    const CurveStyle mainFFT   { juce::Colour (0xb300c9db), juce::Colour (0x0000c9db), juce::Colour (0x0000c9db), false };
    const CurveStyle peakFFT   { juce::Colour (0x3300c9db), juce::Colour (0x0000c9db), juce::Colour (0x0000c9db), false };
    const juce::Colour sidechainColour { 0xffe8d5b0 };
    const CurveStyle sidechainBands { sidechainColour.withAlpha ((juce::uint8) 0xcc), sidechainColour.withAlpha ((juce::uint8) 0x33),
                                      sidechainColour.withAlpha ((juce::uint8) 0x00), true };
    const CurveStyle sidechainFFT   { sidechainColour.withAlpha ((juce::uint8) 0xcc), sidechainColour.withAlpha ((juce::uint8) 0x00),
                                      sidechainColour.withAlpha ((juce::uint8) 0x00), false };
    const juce::Colour otherInstanceColour { 0xffc4b5fd };
    const CurveStyle otherInstanceBands { otherInstanceColour.withAlpha ((juce::uint8) 0xcc), otherInstanceColour.withAlpha ((juce::uint8) 0x33),
                                          otherInstanceColour.withAlpha ((juce::uint8) 0x00), true };
    const CurveStyle otherInstanceFFT   { otherInstanceColour.withAlpha ((juce::uint8) 0xcc), otherInstanceColour.withAlpha ((juce::uint8) 0x00),
                                          otherInstanceColour.withAlpha ((juce::uint8) 0x00), false };
    const CurveStyle recalledFFT { juce::Colour (0x7700c9db), juce::Colour (0x4000c9db), juce::Colour (0x0300c9db), true };
    const juce::Colour levelColour { 0xffffaa33 };
    const juce::Colour dynamicRangeColour { 0xfffb7185 };

    CurveStyle snapshotStyle (juce::Colour colour)
    {
        return { colour.withAlpha (0.45f), colour.withAlpha (0.14f), colour.withAlpha (0.02f), false };
    }

    juce::String levelText (float level)
    {
        const auto text = juce::String (level, std::abs (level) < 100.0f ? 2 : 1);
        return level >= 0.0f ? "+" + text : text;
    }

    juce::String dynamicRangeText (float drMax, float drMin)
    {
        return juce::String (juce::jmax (drMax - drMin, 0.0f), 1) + " dB";
    }
}
