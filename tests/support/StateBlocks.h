#pragma once

#include <juce_core/juce_core.h>

#include <string>

/** Any text in the framework's binary state wrapper (magic number, byte count, the text and its
    terminating zero), parseable or not, as a host hands a saved state back. */
inline juce::MemoryBlock wrapStateText (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt (0x21324356);
    out.writeInt ((int) text.size() + 1);
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}
