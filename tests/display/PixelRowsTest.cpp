/*
 * Checks on random pixels that rows widen from three bytes to four with alpha 0xff, and narrow
 * back with the alpha dropped. Colour bytes must keep their order both ways. Each length and
 * offset gets new buffers, so a stray write in one round can't reach the next, and the whole test
 * runs once per value of a boolean parameter.
 */
#include "display/PixelRows.h"

#include "tests/support/PixelPaths.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

using PixelRowRepacking = EitherPixelPath;

TEST_P (PixelRowRepacking, KeepsEveryColourByteAndTouchesNothingOutsideTheRow)
{
    // Rows of every length around the vector steps, starting at odd byte offsets, between guard
    // bytes that must come out as they went in.
    constexpr int guard = 32;
    constexpr juce::uint8 untouched = 0xab;
    std::mt19937 random (3);
    std::uniform_int_distribution<int> byte (0, 255);

    for (int count = 0; count <= 41; ++count)
    {
        for (const auto offset : { 0, 1, 3 })
        {
            std::vector<juce::uint8> rgb ((size_t) (2 * guard + 3 * count), untouched), argb ((size_t) (2 * guard + 4 * count), untouched);
            // At offset 3 the row starts at byte 35 and leaves 29 guard bytes behind it, so a
            // short overrun still lands inside the vector.
            auto* const rgbRow = rgb.data() + guard + offset;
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

            for (int i = 0; i < 4 * count; ++i)   // alpha bytes that vary, to see them dropped
                argbRow[i] = (juce::uint8) byte (random);

            std::vector<juce::uint8> packed ((size_t) (2 * guard + 3 * count), untouched);
            // Shifting back instead of forward misaligns the two rows differently: at offset 1 the
            // source starts at byte 33, the destination at 31.
            auto* const packedRow = packed.data() + guard - offset;
            PixelRows::argbToRgb (argbRow, packedRow, count);

            for (int i = 0; i < count; ++i)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ (packedRow[3 * i + c], argbRow[4 * i + c]) << count << " pixels, pixel " << i;

            // With a count of 0 the row is empty, and all 64 bytes must still hold the fill value.
            const auto guardsHold = [&] (const std::vector<juce::uint8>& buffer, const juce::uint8* row, int rowBytes)
            {
                for (auto* p = buffer.data(); p < buffer.data() + buffer.size(); ++p)
                    if ((p < row || p >= row + rowBytes) && *p != untouched)
                        return false;

                return true;
            };

            EXPECT_TRUE (guardsHold (argb, argbRow, 4 * count)) << count << " pixels";
            EXPECT_TRUE (guardsHold (packed, packedRow, 3 * count)) << count << " pixels";
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Paths, PixelRowRepacking, testing::Bool(), pixelPathName);
