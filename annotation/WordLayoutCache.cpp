/*
 * Splits a line into words, fetches each from a small store that shapes it on a miss, and appends
 * shifted copies of its glyphs to the caller's arrangement. A running use counter decides which
 * entry is overwritten once the store is full.
 */
#include "annotation/WordLayoutCache.h"

#include <algorithm>
#include <iterator>

WordLayoutCache::WordLayoutCache (juce::Font fontToUse, size_t wordsToKeep)
    : font (std::move (fontToUse)), capacity (juce::jmax ((size_t) 1, wordsToKeep))
{
    words.reserve (capacity);
}

void WordLayoutCache::layOut (const juce::String& text, juce::GlyphArrangement& line)
{
    auto x = 0.0f;
    auto start = text.getCharPointer();

    while (! start.isEmpty())
    {
        auto end = start;

        while (! end.isEmpty() && ! end.isWhitespace())
            ++end;

        // "1.00 kHz   Lvl" yields "1.00 ", "kHz   " and "Lvl"; leading spaces form a word of their
        // own, so each pass moves forward.
        while (! end.isEmpty() && end.isWhitespace())
            ++end;

        // The reference holds only until the next wordFor call, which may overwrite that slot.
        const auto& word = wordFor (juce::String (start, end));

        // Copied by value, since the stored glyphs must stay laid out from x = 0.
        for (auto glyph : word.glyphs)
        {
            glyph.moveBy (x, 0.0f);
            line.addGlyph (glyph);
        }

        x += word.advance;
        start = end;
    }
}

const WordLayoutCache::Word& WordLayoutCache::wordFor (juce::StringRef text)
{
    ++uses;

    for (auto& word : words)
    {
        if (word.text == text)
        {
            word.lastUse = uses;
            return word;
        }
    }

    // The capacity of at least 1 means min_element never searches an empty vector.
    auto* slot = words.size() < capacity ? &words.emplace_back()
                                         : &*std::min_element (words.begin(), words.end(),
                                                               [] (const Word& a, const Word& b) { return a.lastUse < b.lastUse; });
    slot->text = text;
    slot->lastUse = uses;
    slot->glyphs.clear();
    slot->glyphs.addLineOfText (font, slot->text, 0.0f, 0.0f);

    // Where the next word starts: the pen after this one's last glyph, its spaces included.
    slot->advance = slot->glyphs.getNumGlyphs() > 0 ? std::prev (slot->glyphs.end())->getRight() : 0.0f;
    return *slot;
}
