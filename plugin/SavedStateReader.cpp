/*
 * Turns a block of bytes into an XML tree, or refuses it whole. read() tests the wrapper, cuts the
 * text out of it and lets a Scanner build the tree; check() runs the same Scanner without
 * building, so both apply one grammar. Both test the UTF-8 before they scan. The Scanner moves a
 * single position forward through the text: run() goes from tag to tag, markup() and startTag()
 * take one tag each, and name(), attribute() and reference() take its parts. The first step to
 * return anything but Refusal::none ends the scan.
 */
#include "plugin/SavedStateReader.h"
#include "model/Utf8.h"

#include <string_view>
#include <unordered_map>

namespace
{
    using Refusal = SavedStateReader::Refusal;

    // The whitespace JUCE's reader skips, so both read the same tokens.
    bool isSpace (char c) noexcept            { return c == ' ' || (c >= 9 && c <= 13); }
    // ASCII only, so a name holding any byte from 0x80 up ends there and its tag is refused. No
    // separate rule exists for the first character: a digit may start a name.
    bool isNameChar (char c) noexcept
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
            || c == '_' || c == '-' || c == ':' || c == '.';
    }

    /** One pass over the text with an explicit stack of open element names: no recursion, no
        backtracking, so its cost is linear whatever the input.

        When asked to, the same pass builds the tree. JUCE's parser appends every decoded
        character reference to a string that grows a few bytes at a time, which makes a long
        value full of references quadratic; here each value is decoded into one reused buffer and
        becomes a string once, and children are linked in at their parent's end tag, not by
        walking the sibling list for each. */
    class Scanner
    {
    public:
        Scanner (const char* textToScan, size_t lengthToScan, bool buildTree)
            : text (textToScan), length (lengthToScan), building (buildTree) {}

        // Gives the tree away, so a second call returns null. Call it only after run() has
        // returned Refusal::none.
        std::unique_ptr<juce::XmlElement> takeRoot()   { return std::move (root); }

        Refusal run()
        {
            skipSpace();

            // The character after "<?xml" is tested so that a longer target such as
            // "<?xml-stylesheet" does not pass as the declaration; it falls through and is refused
            // as a processing instruction.
            if (startsWith ("<?xml") && pos + 5 < length && (isSpace (text[pos + 5]) || text[pos + 5] == '?'))
            {
                const auto end = find ("?>", pos + 5);

                if (end == npos)
                    return Refusal::malformed;

                pos = end + 2;
                skipSpace();
            }

            // Other markup in the root's place is left unread here. The stack then stays empty,
            // the loop below is skipped, and the closedRoot test names the refusal.
            if (at ('<') && peek (1) != '?' && peek (1) != '!' && peek (1) != '/')
                if (const auto r = startTag(); r != Refusal::none)
                    return r;

            // Each turn consumes one whole tag or returns, so the loop ends. An empty root such as
            // <a/> never enters it.
            while (! open.empty())
            {
                skipSpace();

                if (pos >= length)
                    return Refusal::malformed;

                if (! at ('<'))
                    return Refusal::textContent;

                if (const auto r = markup(); r != Refusal::none)
                    return r;
            }

            // Nothing is open and no root was closed, so no root was found: empty text ends here
            // as malformed.
            if (! closedRoot)
                return markupRefusalAt (pos);

            skipSpace();
            // Only whitespace may follow the root. A second root is malformed, a trailing comment
            // is declarationOrComment.
            return pos < length ? markupRefusalAt (pos) : Refusal::none;
        }

    private:
        static constexpr size_t npos = std::string_view::npos;

        struct OpenElement
        {
            std::unique_ptr<juce::XmlElement> element;
            std::vector<std::unique_ptr<juce::XmlElement>> children;
        };

        const char* text;
        size_t length;
        const bool building;
        size_t pos = 0;
        bool closedRoot = false;
        // Views into the scanned text, as are the keys of names: the text must outlive the
        // Scanner.
        std::vector<std::string_view> open;
        // Element and attribute names share this map and its limit. name() enters a null
        // Identifier, which identifierFor() fills on first use, so a scan that does not build adds
        // nothing to JUCE's pool.
        std::unordered_map<std::string_view, juce::Identifier> names;
        std::vector<OpenElement> elements;     // parallel to open, when building
        std::unique_ptr<juce::XmlElement> root;
        std::string decoded;   // the value being read, reused

        const juce::Identifier& identifierFor (std::string_view n)
        {
            auto& id = names[n];

            if (id.isNull())
                id = juce::Identifier (juce::String::fromUTF8 (n.data(), (int) n.size()));

            return id;
        }

        /** Links a finished element in as the last child of the innermost open one, or as the root. */
        void finish (OpenElement finished)
        {
            // Prepending takes constant time, so the children go in from last to first: for a, b,
            // c it prepends c, then b, then a, and the order comes out right. The element owns
            // each released child.
            auto& children = finished.children;

            for (auto it = children.rbegin(); it != children.rend(); ++it)
                finished.element->prependChildElement (it->release());

            // The finished element must already be off the stack, or it would be taken for its own
            // parent.
            if (elements.empty())
                root = std::move (finished.element);
            else
                elements.back().children.push_back (std::move (finished.element));
        }

        bool at (char c) const noexcept           { return pos < length && text[pos] == c; }
        // Past the end this gives '\0', which matches no markup character, so callers need no
        // length test of their own.
        char peek (size_t offset) const noexcept  { return pos + offset < length ? text[pos + offset] : '\0'; }

        bool startsWith (std::string_view s) const noexcept
        {
            // The subtraction cannot wrap, because pos never passes length.
            return length - pos >= s.size() && std::string_view (text + pos, s.size()) == s;
        }

        size_t find (std::string_view s, size_t from) const noexcept
        {
            return std::string_view (text, length).find (s, from);
        }

        void skipSpace() noexcept
        {
            while (pos < length && isSpace (text[pos]))
                ++pos;
        }

        Refusal markupRefusalAt (size_t where) const noexcept
        {
            if (where + 1 < length && text[where] == '<')
            {
                if (text[where + 1] == '?')  return Refusal::processingInstruction;
                if (text[where + 1] == '!')  return Refusal::declarationOrComment;
            }

            return Refusal::malformed;
        }

        Refusal name (std::string_view& result)
        {
            const auto start = pos;

            while (pos < length && isNameChar (text[pos]))
                ++pos;

            if (pos == start || pos - start > (size_t) SavedStateReader::maxNameLength)
                return Refusal::malformed;

            result = std::string_view (text + start, pos - start);

            // The 512th different name is still entered; after that a name passes only if it is
            // already in the map. Repeats cost nothing, however many there are.
            if (names.size() < (size_t) SavedStateReader::maxDistinctNames)
                names.try_emplace (result);
            else if (names.count (result) == 0)
                return Refusal::tooManyNames;

            return Refusal::none;
        }

        /** At '<' inside an element: a child, the end tag, or markup this plug-in never writes. */
        Refusal markup()
        {
            const auto next = peek (1);

            if (next == '?' || next == '!')
                return markupRefusalAt (pos);

            if (next != '/')
                return startTag();

            pos += 2;
            std::string_view closing;

            if (const auto r = name (closing); r != Refusal::none)
                return r;

            // open has an entry here because run() calls markup() only while an element is open.
            // The names must match byte for byte.
            if (closing != open.back())
                return Refusal::malformed;

            skipSpace();

            if (! at ('>'))
                return Refusal::malformed;

            ++pos;
            open.pop_back();
            closedRoot = open.empty();

            if (building)
            {
                // Moved out and popped before finish(), which then finds the parent at the back of
                // the stack.
                auto finished = std::move (elements.back());
                elements.pop_back();
                finish (std::move (finished));
            }

            return Refusal::none;
        }

        Refusal startTag()
        {
            ++pos;
            std::string_view tag;

            if (const auto r = name (tag); r != Refusal::none)
                return r;

            // Stays local until the tag ends, so a refusal halfway through the attributes frees
            // the element.
            OpenElement current;

            if (building)
                current.element = std::make_unique<juce::XmlElement> (identifierFor (tag));

            for (;;)
            {
                // Noted before the whitespace is skipped, since an attribute must have some in
                // front of it: <a b="1"c="2"> is refused at the c.
                const auto hadSpace = pos < length && isSpace (text[pos]);
                skipSpace();

                if (at ('/') && peek (1) == '>')
                {
                    pos += 2;
                    // An empty element never goes on the stack, so an empty stack means that this
                    // one was the root.
                    closedRoot = open.empty();

                    if (building)
                        finish (std::move (current));

                    return Refusal::none;
                }

                if (at ('>'))
                {
                    ++pos;

                    // Eight elements may be open at once; a start tag that would open a ninth is
                    // refused.
                    if ((int) open.size() >= SavedStateReader::maxDepth)
                        return Refusal::tooDeep;

                    open.push_back (tag);

                    if (building)
                        elements.push_back (std::move (current));

                    return Refusal::none;
                }

                if (! hadSpace)
                    return markupRefusalAt (pos);

                // The pointer is null when not building; attribute() then applies the same rules
                // and stores nothing.
                if (const auto r = attribute (current.element.get()); r != Refusal::none)
                    return r;
            }
        }

        /** Reads one attribute, and sets it on the element when building. */
        Refusal attribute (juce::XmlElement* element)
        {
            std::string_view attributeName;

            if (const auto r = name (attributeName); r != Refusal::none)
                return r;

            skipSpace();

            if (! at ('='))
                return Refusal::malformed;

            ++pos;
            skipSpace();

            if (! at ('"') && ! at ('\''))
                return Refusal::malformed;

            // Only the same quote ends the value, so the other kind may stand inside it.
            const auto quote = text[pos++];
            decoded.clear();
            // Start of the run not yet copied. Plain characters are appended a run at a time: for
            // a&amp;b that is "a", then the decoded '&', then "b".
            auto plainStart = pos;

            for (; pos < length; ++pos)
            {
                const auto c = text[pos];

                if (c == quote)
                {
                    if (element != nullptr)
                    {
                        decoded.append (text + plainStart, pos - plainStart);
                        element->setAttribute (identifierFor (attributeName),
                                               juce::String::fromUTF8 (decoded.data(), (int) decoded.size()));
                    }

                    ++pos;
                    return Refusal::none;
                }

                if (c == '<')
                    return Refusal::malformed;

                if (c == '&')
                {
                    if (element != nullptr)
                        decoded.append (text + plainStart, pos - plainStart);

                    juce::uint32 code = 0;

                    if (const auto r = reference (code); r != Refusal::none)
                        return r;

                    if (element != nullptr)
                        Utf8::append (decoded, code);

                    // reference() left pos on the ';', so the next run starts one further on,
                    // where the loop's own increment also goes.
                    plainStart = pos + 1;
                }
            }

            // The text ended before the closing quote.
            return Refusal::malformed;
        }

        /** At '&': one of the five named references, or &#digits; / &#xhex; naming a character
            that can stand in text. Gives the character and leaves pos on the ';'. */
        Refusal reference (juce::uint32& code)
        {
            static constexpr std::pair<std::string_view, char> namedReferences[] {
                { "&amp;", '&' }, { "&quot;", '"' }, { "&apos;", '\'' }, { "&lt;", '<' }, { "&gt;", '>' }
            };

            for (const auto& [named, character] : namedReferences)
            {
                if (startsWith (named))
                {
                    pos += named.size() - 1;
                    code = (juce::uint32) character;
                    return Refusal::none;
                }
            }

            if (peek (1) != '#')
                return Refusal::badReference;

            // Only a lower-case x marks hex. With &#X41; the X is read as a decimal digit and
            // refused.
            const auto hex = peek (2) == 'x';
            auto p = pos + (hex ? 3 : 2);
            code = 0;
            int digits = 0;

            for (; p < length && text[p] != ';'; ++p)
            {
                const auto value = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (juce::uint8) text[p]);

                // The digit limit, which counts leading zeros, keeps code far below the 32-bit
                // limit: at most 0xffffff or 9999999 before the range test below.
                if (value < 0 || (! hex && value > 9) || ++digits > (hex ? 6 : 7))
                    return Refusal::badReference;

                code = code * (hex ? 16u : 10u) + (juce::uint32) value;
            }

            // For &#x41; the loop gives 4 x 16 + 1 = 65, which passes. A missing ';', no digits,
            // zero, a surrogate or a value above 0x10ffff does not.
            if (p >= length || digits == 0 || code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
                return Refusal::badReference;

            pos = p;
            return Refusal::none;
        }
    };
}

//==============================================================================
bool SavedStateReader::isStrictUtf8 (const char* text, size_t length) noexcept
{
    // Every sequence complete, no overlong forms, no surrogates, nothing above U+10FFFF. JUCE's
    // own check lets through lead bytes whose sequence is cut short.
    const auto* p = reinterpret_cast<const juce::uint8*> (text);
    const auto* end = p + length;

    while (p < end)
    {
        const auto lead = *p++;

        if (lead < 0x80)
            continue;

        int extra;
        juce::uint32 codePoint, minimum;

        // minimum is the smallest code point that needs this many bytes. C3 A9 gives 3 x 64 + 41 =
        // 233, at least 0x80, and passes; C0 80 gives 0 and is refused as overlong. A stray
        // continuation byte matches no case.
        if ((lead & 0xe0) == 0xc0)       { extra = 1; codePoint = lead & 0x1fu; minimum = 0x80; }
        else if ((lead & 0xf0) == 0xe0)  { extra = 2; codePoint = lead & 0x0fu; minimum = 0x800; }
        else if ((lead & 0xf8) == 0xf0)  { extra = 3; codePoint = lead & 0x07u; minimum = 0x10000; }
        else                             return false;

        // Must come before the loop, which reads extra bytes without looking at end.
        if (end - p < extra)
            return false;

        for (int i = 0; i < extra; ++i)
        {
            if ((p[i] & 0xc0) != 0x80)
                return false;

            codePoint = (codePoint << 6) | (p[i] & 0x3fu);
        }

        p += extra;

        if (codePoint < minimum || codePoint > 0x10ffff || (codePoint >= 0xd800 && codePoint <= 0xdfff))
            return false;
    }

    return true;
}

SavedStateReader::Refusal SavedStateReader::check (const char* text, size_t length)
{
    if (text == nullptr)
        return Refusal::malformed;

    if (! isStrictUtf8 (text, length))
        return Refusal::notUtf8;

    return Scanner (text, length, false).run();
}

std::unique_ptr<juce::XmlElement> SavedStateReader::read (const void* data, int sizeInBytes)
{
    // The same wrapper juce::AudioProcessor::copyXmlToBinary writes.
    constexpr juce::uint32 magicXmlNumber = 0x21324356;

    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != magicXmlNumber)
        return {};

    const auto* text = static_cast<const char*> (data) + 8;
    const auto stated = (juce::int64) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    // The stated count is clamped to what the block holds: 108 bytes that claim 4000 of text give
    // 100.
    const auto available = (size_t) juce::jlimit ((juce::int64) 0, (juce::int64) sizeInBytes - 8, stated);
    // The text also ends at the first zero byte, and whatever follows it is ignored.
    const auto length = (size_t) (std::find (text, text + available, '\0') - text);

    if (length == 0 || ! isStrictUtf8 (text, length))
        return {};

    Scanner scanner (text, length, true);

    // A tree built in part is dropped with the scanner.
    if (scanner.run() != Refusal::none)
        return {};

    return scanner.takeRoot();
}
