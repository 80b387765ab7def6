#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The saved-state text of a float array: the floats' bytes (IEEE 754, little-endian, in
    memory order) in JUCE's MemoryBlock base64 variant, "<byte count>.<characters>", where each
    character of ".ABC...789+" carries the next six bits, least significant bit first.

    Reading never trusts the stated byte count: a block is never larger than the characters
    can carry (six bits each), so "4000000000.AB" decodes to what "AB" holds (one byte, no
    float) instead of asking for four gigabytes. Characters outside the alphabet are skipped.
    Non-finite values are read as silence (-100 dB): every array of the state holds levels.
*/
namespace FloatArrayText
{
    juce::String encode (const std::vector<float>& values);

    struct Decoded
    {
        std::vector<float> values;
        /** True when the text is exactly what encode() writes for these values, so the text
            itself can stand in for a fresh encoding of them. */
        bool canonical = false;
    };

    Decoded decode (const juce::String& text);

    /** A quick fingerprint of a float array (not cryptographic), to tell whether saved text
        still belongs to the values it was made from. */
    juce::uint64 fingerprint (const std::vector<float>& values) noexcept;
}
