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

TEST_P (PixelRowRepacking, AStripCopiedDownItsRowsFlagsEachRowThatDiffered)
{
    // A strip of the view's frame (16 pixels, and a narrower last one) inside wider pictures of
    // their own strides: every third row differs in one pixel, the others not at all.
    std::mt19937 random (9);
    std::uniform_int_distribution<int> byte (0, 255);
    constexpr int rows = 23, fromStride = 4 * 40, toStride = 4 * 37;

    for (const auto count : { 16, 7 })
    {
        std::vector<juce::uint8> from ((size_t) (fromStride * rows)), to ((size_t) (toStride * rows)), changed ((size_t) rows, 0xee);

        for (auto& b : from)
            b = (juce::uint8) byte (random);

        for (int y = 0; y < rows; ++y)
        {
            std::copy_n (from.begin() + y * fromStride + 8, toStride, to.begin() + y * toStride);

            if (y % 3 == 0)
                to[(size_t) (y * toStride + 4 * (y % count) + 1)] ^= 0x01;
        }

        const auto untouched = to;
        PixelRows::copyRowsIfChanged (from.data() + 8, fromStride, to.data(), toStride, count, rows, changed.data());

        for (int y = 0; y < rows; ++y)
        {
            EXPECT_EQ (changed[(size_t) y], y % 3 == 0 ? 1 : 0) << count << " pixels, row " << y;
            EXPECT_TRUE (std::equal (to.begin() + y * toStride, to.begin() + y * toStride + 4 * count, from.begin() + y * fromStride + 8))
                << count << " pixels, row " << y;
            EXPECT_TRUE (std::equal (to.begin() + y * toStride + 4 * count, to.begin() + (y + 1) * toStride,
                                     untouched.begin() + y * toStride + 4 * count))
                << "beyond the strip, row " << y;
        }
    }
}
