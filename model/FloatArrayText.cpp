/*
 * Turns float arrays into saved-state text and back, and hashes them. decode() goes over the
 * characters twice: it first counts the usable digits to size the byte block, then fills that
 * block bit by bit and copies the whole floats out. On the way it gathers what decides whether the
 * text is exactly the one encode() would give. fingerprint() stands apart and works on the floats'
 * bits, with no text involved.
 */
#include "model/FloatArrayText.h"

#include <cstring>

namespace FloatArrayText
{
    namespace
    {
        constexpr float silence = -100.0f;

        int digitValue (juce::juce_wchar c) noexcept
        {
            if (c == '.')               return 0;
            if (c >= 'A' && c <= 'Z')   return 1 + (int) (c - 'A');
            if (c >= 'a' && c <= 'z')   return 27 + (int) (c - 'a');
            if (c >= '0' && c <= '9')   return 53 + (int) (c - '0');
            if (c == '+')               return 63;
            return -1;
        }
    }

    juce::String encode (const std::vector<float>& values)
    {
        static_assert (sizeof (float) == 4);
        return juce::MemoryBlock (values.data(), values.size() * sizeof (float)).toBase64Encoding();
    }

    Decoded decode (const juce::String& text)
    {
        Decoded result;
        const auto dot = text.indexOfChar ('.');

        // A missing dot gives -1 and a leading one gives 0; both mean there is no count, so the
        // result stays empty and not canonical.
        if (dot <= 0)
            return result;

        // The stated count: plain decimal digits, at most as many as a real count can have.
        const auto countText = text.substring (0, dot);

        if (countText.length() > 12 || ! countText.containsOnly ("0123456789"))
            return result;

        const auto statedBytes = (juce::uint64) countText.getLargeIntValue();

        // Bytes the characters can carry, which bounds the allocation by the text's own size.
        size_t digits = 0;
        bool skipped = false;

        for (auto p = text.getCharPointer() + (dot + 1); ! p.isEmpty(); ++p)
        {
            if (digitValue (*p) >= 0)
                ++digits;
            else
                skipped = true;
        }

        // Whole bytes only: two characters carry 12 bits, which make one byte, and the other four
        // bits are dropped.
        const auto carried = digits * 6 / 8;
        const auto numBytes = (size_t) std::min<juce::uint64> (statedBytes, carried);
        std::vector<juce::uint8> bytes (numBytes, 0);

        size_t bit = 0;
        juce::uint32 lastDigit = 0;

        for (auto p = text.getCharPointer() + (dot + 1); ! p.isEmpty() && bit < numBytes * 8; ++p)
        {
            const auto value = digitValue (*p);

            if (value < 0)
                continue;

            lastDigit = (juce::uint32) value;

            // For "AB", A is 1 and sets bit 0, B is 2 and sets bit 7, so the byte is 0x81.
            for (int b = 0; b < 6; ++b, ++bit)
                if (bit < numBytes * 8 && ((value >> b) & 1) != 0)
                    bytes[bit / 8] |= (juce::uint8) (1u << (bit % 8));
        }

        result.values.resize (numBytes / sizeof (float));

        if (! result.values.empty())
            std::memcpy (result.values.data(), bytes.data(), result.values.size() * sizeof (float));

        bool allFinite = true;

        for (auto& v : result.values)
        {
            if (! std::isfinite (v))
            {
                // The replaced value would encode to other characters, so the text no longer
                // counts as canonical.
                v = silence;
                allFinite = false;
            }
        }

        // What encode() writes: the count in plain decimal, ceil (8n / 6) digits, and zero bits
        // past the end of the data in the last digit.
        const auto expectedDigits = (numBytes * 8 + 5) / 6;
        // One float has 32 bits and takes six digits, which hold 36: the top four bits of the last
        // digit must then be zero.
        const auto paddingBits = expectedDigits * 6 - numBytes * 8;
        result.canonical = allFinite && ! skipped
                        && statedBytes == numBytes && numBytes % sizeof (float) == 0
                        && countText == juce::String ((juce::uint64) numBytes)
                        && digits == expectedDigits
                        && (paddingBits == 0 || (lastDigit >> (6 - paddingBits)) == 0);
        return result;
    }

    juce::uint64 fingerprint (const std::vector<float>& values) noexcept
    {
        juce::uint64 hash = 0x9e3779b97f4a7c15ull ^ values.size();

        for (const auto v : values)
        {
            juce::uint32 bits;
            // The bits are hashed, not the values, so 0.0 and -0.0 give different fingerprints.
            std::memcpy (&bits, &v, sizeof (bits));
            hash = (hash ^ bits) * 0x100000001b3ull;
            // Multiplying carries changes only towards higher bits; this brings them back down to
            // the low ones.
            hash ^= hash >> 29;
        }

        return hash;
    }
}
