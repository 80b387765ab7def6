#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** Lays out a line of text in one font as `GlyphArrangement::addLineOfText` does, from words
    shaped once and kept.

    A read-out that follows the live spectrum ("1.00 kHz   Lvl -23.4 dB ...") is new text on
    every tick, and shaping a whole line costs far more than drawing it. Most of its words come
    back (the units, the labels, the frequency under a still pointer, the levels a noise wanders
    between), so only the words not seen lately are shaped. A word is its letters and the spaces
    after it; words are set side by side at their shaped advances. That is the whole line's layout
    wherever the font does not kern across a space, as the fonts of this interface do not.

    Message thread only. Holds at most `capacity` words, the least recently used going first. */
class WordLayoutCache
{
public:
    explicit WordLayoutCache (juce::Font fontToUse, size_t capacity = 96);

    /** Adds the text's glyphs to `line` with the baseline at y = 0, starting at x = 0. */
    void layOut (const juce::String& text, juce::GlyphArrangement& line);

private:
    struct Word
    {
        juce::String text;
        juce::GlyphArrangement glyphs;
        float advance = 0.0f;
        juce::uint64 lastUse = 0;
    };

    const Word& wordFor (juce::StringRef text);

    juce::Font font;
    std::vector<Word> words;
    size_t capacity;
    juce::uint64 uses = 0;
};
