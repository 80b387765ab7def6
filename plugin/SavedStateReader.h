#pragma once

#include <juce_core/juce_core.h>

/** Reads a host's state block: the framework's binary XML wrapper (a magic number, the text's
    byte count, UTF-8 text) around the saved tree.

    A host's block is untrusted, and JUCE's XML reader has inputs it cannot survive: it loops
    forever on a processing instruction inside content followed by text, recurses once per level
    of nesting until the stack overflows, steps past the end of its buffer on cut-short UTF-8
    and on some malformed character references, and takes quadratic time over a value full of
    character references. So the text is read here, in one linear pass that builds the tree, and
    only the XML this plug-in writes gets through: a declaration, elements with quoted
    attributes, whitespace between them, the five named references and numeric character
    references, nesting no deeper than the format has. Anything else is refused whole.
*/
class SavedStateReader
{
public:
    enum class Refusal
    {
        none,
        notUtf8,
        processingInstruction,   // <?…?> anywhere but the declaration at the start
        declarationOrComment,    // <!DOCTYPE, <!ENTITY, <!-- … -->, <![CDATA[ … ]]>
        tooDeep,
        textContent,             // this plug-in writes no text between elements
        badReference,            // an & that is not one of the references above
        tooManyNames,
        malformed
    };

    /** The deepest nesting a state can have: root, snapshot, captured stroke, point, with room. */
    static constexpr int maxDepth = 8;

    /** JUCE keeps every element and attribute name it has read in a global pool that grows with
        each new one (sorted inserts), so a state may use only so many different names. */
    static constexpr int maxDistinctNames = 512;
    static constexpr int maxNameLength = 128;

    /** The tree in a host's block, or nothing when the block is not a state this plug-in can read. */
    static std::unique_ptr<juce::XmlElement> read (const void* data, int sizeInBytes);

    /** Why a state's text would be refused, or Refusal::none. Linear in the text's length; the
        text need not be terminated. read() builds the tree only from text this accepts. */
    static Refusal check (const char* text, size_t length);

    static bool isStrictUtf8 (const char* text, size_t length) noexcept;
};
