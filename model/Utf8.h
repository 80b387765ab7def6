/*
 * Encodes one code point as one to four UTF-8 bytes at the end of the string, picking the length
 * by range.
 */
#pragma once

#include <cstdint>
#include <string>

/** Text decoded from files and saved states is kept as UTF-8: one code point appended. */
namespace Utf8
{
    inline void append (std::string& out, std::uint32_t code)
    {
        if (code < 0x80)
        {
            out += (char) code;
        }
        else if (code < 0x800)
        {
            /* The lead byte holds the top bits and the next byte the low six: 0xe9 gives 0xc3,
               then 0xa9. */
            out += (char) (0xc0 | (code >> 6));
            out += (char) (0x80 | (code & 0x3f));
        }
        else if (code < 0x10000)
        {
            out += (char) (0xe0 | (code >> 12));
            out += (char) (0x80 | ((code >> 6) & 0x3f));
            out += (char) (0x80 | (code & 0x3f));
        }
        else
        {
            out += (char) (0xf0 | (code >> 18));
            out += (char) (0x80 | ((code >> 12) & 0x3f));
            out += (char) (0x80 | ((code >> 6) & 0x3f));
            out += (char) (0x80 | (code & 0x3f));
        }
    }
}
