#pragma once

#include <juce_core/juce_core.h>

#include <cstring>

/** Folds values into a 64-bit key (FNV-1a over each value's bytes): what a cached picture was
    made from, compared as one number. */
struct KeyHash
{
    template <typename Value>
    void mix (Value value) noexcept
    {
        juce::uint64 bits = 0;
        std::memcpy (&bits, &value, juce::jmin (sizeof (value), sizeof (bits)));
        key = (key ^ bits) * 0x100000001b3ull;
    }

    juce::uint64 key = 0xcbf29ce484222325ull;
};
