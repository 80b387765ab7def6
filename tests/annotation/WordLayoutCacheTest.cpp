#include "annotation/WordLayoutCache.h"

#include <gtest/gtest.h>

namespace
{
    /** The line JUCE lays out for the whole text at once, as the read-outs did before. */
    juce::GlyphArrangement wholeLine (const juce::Font& font, const juce::String& text)
    {
        juce::GlyphArrangement line;
        line.addLineOfText (font, text, 0.0f, 0.0f);
        return line;
    }

    void expectSameLine (juce::GlyphArrangement expected, juce::GlyphArrangement actual, const juce::String& text)
    {
        SCOPED_TRACE (text);
        ASSERT_EQ (expected.getNumGlyphs(), actual.getNumGlyphs());

        for (int i = 0; i < expected.getNumGlyphs(); ++i)
        {
            const auto& e = expected.getGlyph (i);
            const auto& a = actual.getGlyph (i);
            EXPECT_EQ (e.getCharacter(), a.getCharacter()) << "glyph " << i;
            EXPECT_NEAR (e.getLeft(), a.getLeft(), 1.0e-3f) << "glyph " << i;
            EXPECT_NEAR (e.getRight(), a.getRight(), 1.0e-3f) << "glyph " << i;
            EXPECT_EQ (e.getBaselineY(), a.getBaselineY()) << "glyph " << i;
            EXPECT_EQ (e.isWhitespace(), a.isWhitespace()) << "glyph " << i;
        }

        EXPECT_NEAR (expected.getBoundingBox (0, -1, true).getWidth(), actual.getBoundingBox (0, -1, true).getWidth(), 1.0e-3f);

        // Drawn, the glyphs themselves (and any fallback font a word needed) show.
        const auto draw = [] (const juce::GlyphArrangement& line)
        {
            juce::Image picture (juce::Image::ARGB, 420, 20, true, juce::SoftwareImageType());
            juce::Graphics g (picture);
            g.setColour (juce::Colours::white);
            line.draw (g, juce::AffineTransform::translation (3.3f, 14.0f));
            return picture;
        };

        const auto e = draw (expected), a = draw (actual);

        for (int y = 0; y < e.getHeight(); ++y)
            for (int x = 0; x < e.getWidth(); ++x)
                ASSERT_EQ (e.getPixelAt (x, y).getARGB(), a.getPixelAt (x, y).getARGB()) << x << ", " << y;
    }
}

TEST (WordLayoutCache, LaysOutReadOutsAsTheWholeLineIsLaidOut)
{
    const juce::Font font (juce::FontOptions (11.0f));
    const char* const texts[] = {
        "1.00 kHz   Lvl -23.4 dB   DR -30.1 to -15.2 dB",
        "62.51 Hz,  +3.25 dB",
        "12.3 kHz   Lvl -100.0 dB   DR -100.0 to -99.9 dB   Ref -41.7 dB \xc2\xb7 \xce\x94 +18.3 dB",
        "  leading spaces, two  inside and trailing  ",
        "AVAWAY To Ty",   // letters fonts kern, within words
        "",
        " ",
    };

    // One cache for all, with room for only a few words: evicted words are shaped again.
    WordLayoutCache words (font, 4);

    for (const auto& utf8 : texts)
    {
        const auto text = juce::String (juce::CharPointer_UTF8 (utf8));

        for (int pass = 0; pass < 2; ++pass)   // shaped, then (for the last words) from the cache
        {
            juce::GlyphArrangement line;
            words.layOut (text, line);
            expectSameLine (wholeLine (font, text), line, text);
        }
    }
}
