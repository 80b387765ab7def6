#include "render/PixelRows.h"

#include "tests/support/PixelPaths.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using PixelRowRepacking = EitherPixelPath;

TEST_P (PixelRowRepacking, KeepsEveryColourByteAndWritesNothingOutsideTheRow)
{
    // Rows of every length around the vector steps, starting at odd byte offsets. The RGB row
    // ends where its allocation ends, so a read past it shows under AddressSanitizer; the ARGB
    // row lies between guard bytes that must come out as they went in.
    constexpr int guard = 32;
    constexpr juce::uint8 untouched = 0xab;
    std::mt19937 random (3);
    std::uniform_int_distribution<int> byte (0, 255);

    for (int count = 0; count <= 41; ++count)
    {
        for (const auto offset : { 0, 1, 3 })
        {
            std::vector<juce::uint8> rgb ((size_t) (offset + 3 * count)), argb ((size_t) (2 * guard + 4 * count), untouched);
            auto* const rgbRow = rgb.data() + offset;
            auto* const argbRow = argb.data() + guard + offset;

            for (int i = 0; i < 3 * count; ++i)
                rgbRow[i] = (juce::uint8) byte (random);

            PixelRows::rgbToArgb (rgbRow, argbRow, count);

            for (int i = 0; i < count; ++i)
            {
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ (argbRow[4 * i + c], rgbRow[3 * i + c]) << count << " pixels, pixel " << i;

                ASSERT_EQ (argbRow[4 * i + 3], 0xff) << count << " pixels, pixel " << i;
            }

            for (size_t b = 0; b < argb.size(); ++b)
            {
                const auto* p = argb.data() + b;

                if (p < argbRow || p >= argbRow + 4 * count)
                {
                    ASSERT_EQ (*p, untouched) << count << " pixels: byte " << (p - argbRow) << " of the row written";
                }
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Paths, PixelRowRepacking, testing::Bool(), pixelPathName);

TEST_P (PixelRowRepacking, ACopyOfARowSaysWhetherAnyPixelDifferedAndTouchesNothingElse)
{
    // Rows around the vector steps, each either the same, or differing in one byte of one pixel
    // (first, last, or one in the middle): the copy must see it wherever it lies.
    constexpr int guard = 32;
    constexpr juce::uint8 untouched = 0xab;
    std::mt19937 random (5);
    std::uniform_int_distribution<int> byte (0, 255);

    for (int count = 0; count <= 41; ++count)
    {
        for (const auto changedPixel : { -1, 0, count / 2, count - 1 })
        {
            if (changedPixel >= count)
                continue;

            std::vector<juce::uint8> from ((size_t) (4 * count)), to ((size_t) (2 * guard + 4 * count), untouched);
            auto* const row = to.data() + guard;

            for (auto& b : from)
                b = (juce::uint8) byte (random);

            std::copy (from.begin(), from.end(), row);

            if (changedPixel >= 0)
                row[4 * changedPixel + byte (random) % 4] ^= 0x10;

            EXPECT_EQ (PixelRows::copyIfChanged (from.data(), row, count), changedPixel >= 0) << count << " pixels, pixel " << changedPixel;
            EXPECT_TRUE (std::equal (from.begin(), from.end(), row)) << count << " pixels";

            for (int b = 0; b < guard; ++b)
            {
                ASSERT_EQ (to[(size_t) b], untouched);
                ASSERT_EQ (to[to.size() - 1 - (size_t) b], untouched);
            }
        }
    }
}

TEST_P (PixelRowRepacking, StripsCopiedABandAtATimeTouchOnlyTheirRowsAndFlagEachRowThatDiffered)
{
    // Pictures 58 pixels wide (three whole strips and a last one of 10 pixels) with strides of
    // their own. Each strip has rows of its own, some reaching past the band or missing it, and
    // every third row differs in one pixel; a band is copied, then compared.
    std::mt19937 random (9);
    std::uniform_int_distribution<int> byte (0, 255);
    constexpr int width = 58, height = 30, numStrips = 4, fromStride = 4 * 64, toStride = 4 * 61;
    const juce::Range<int> rows[numStrips] { { 3, 20 }, { 12, 13 }, {}, { 0, 30 } };

    for (const auto band : { juce::Range<int> (8, 16), juce::Range<int> (12, 13), juce::Range<int> (22, 30) })
    {
        std::vector<juce::uint8> from ((size_t) (fromStride * height)), to ((size_t) (toStride * height));

        for (auto& b : from)
            b = (juce::uint8) byte (random);

        for (auto& b : to)
            b = (juce::uint8) byte (random);

        const auto inBand = [&] (int x, int y) { return rows[x / 16].contains (y) && band.contains (y); };
        const auto pixelOf = [] (const std::vector<juce::uint8>& v, int stride, int x, int y) { return v.data() + y * stride + 4 * x; };
        const auto before = to;

        PixelRows::copyStripBand (from.data(), fromStride, to.data(), toStride, width, rows, numStrips, band);

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < toStride / 4; ++x)
                ASSERT_TRUE (std::equal (pixelOf (to, toStride, x, y), pixelOf (to, toStride, x, y) + 4,
                                         x < width && inBand (x, y) ? pixelOf (from, fromStride, x, y) : pixelOf (before, toStride, x, y)))
                    << "copy, band " << band.getStart() << ", pixel " << x << ", " << y;

        // Now every row is the same; every third one is made to differ, in a pixel of each strip.
        for (int y = 0; y < height; ++y)
        {
            std::copy_n (from.begin() + y * fromStride, 4 * width, to.begin() + y * toStride);

            if (y % 3 == 0)
                for (int s = 0; s < numStrips; ++s)
                    to[(size_t) (y * toStride + 4 * (s * 16 + y % 10) + y % 4)] ^= 0x10;
        }

        const auto marked = to;
        std::vector<juce::uint8> changed (numStrips, 0xee);
        PixelRows::copyStripBandIfChanged (from.data(), fromStride, to.data(), toStride, width, rows, numStrips, band, changed.data());

        for (int s = 0; s < numStrips; ++s)
        {
            unsigned expected = 0;

            for (auto y = band.getStart(); y < band.getEnd(); ++y)
                if (y % 3 == 0 && rows[s].contains (y))
                    expected |= 1u << (y - band.getStart());

            EXPECT_EQ (changed[(size_t) s], expected) << "strip " << s << ", band " << band.getStart();
        }

        for (int y = 0; y < height; ++y)
            for (int x = 0; x < toStride / 4; ++x)
                ASSERT_TRUE (std::equal (pixelOf (to, toStride, x, y), pixelOf (to, toStride, x, y) + 4,
                                         x < width && inBand (x, y) ? pixelOf (from, fromStride, x, y) : pixelOf (marked, toStride, x, y)))
                    << "compare, band " << band.getStart() << ", pixel " << x << ", " << y;
    }
}
