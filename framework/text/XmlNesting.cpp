#include "framework/text/XmlNesting.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace
{
using XmlCursor = juce::String::CharPointerType;

// The reader's name characters (its table for the first 160 code points, the C library's letters
// and digits above them, as the reader asks in the same locale).
bool isXmlNameChar (juce::juce_wchar c)
{
    static constexpr juce::uint32 legal[] = { 0, 0x7ff6000, 0x87fffffe, 0x7fffffe, 0 };
    if (c >= 0 && c < 160)
        return (legal[c >> 5] & (1u << (c & 31))) != 0;
    return juce::CharacterFunctions::isLetterOrDigit (c) || c == '_' || c == '-' || c == ':' || c == '.';
}

XmlCursor endOfXmlName (XmlCursor p)
{
    while (isXmlNameChar (*p))
        ++p;
    return p;
}

// Attribute names seen, each once, as copies (an entity's text goes with its frame).
struct NameHash
{
    using is_transparent = void;
    size_t operator() (std::string_view s) const { return std::hash<std::string_view> {}(s); }
};
using NameSet = std::unordered_set<std::string, NameHash, std::equal_to<>>;

// One walk of one text. Each step below is the reader's own step, moving through the text exactly
// as the reader does; what the reader builds is left out, and its recursion becomes a stack of
// frames. Where the reader would search the same rest of a text again, the walk counts it; the
// attribute names the reader would pool are counted too.
class NestingWalk
{
public:
    // bounded: the walk stops where the reader would not be given the text (xmlReadRefusal), and
    // counts attribute names; otherwise it measures the depth alone.
    NestingWalk (const juce::String& text, size_t limit, bool bounded)
        : input (text.getCharPointer()), end (input.getAddress() + text.getNumBytesAsUTF8()), limit (limit),
          searchBudget (text.getNumBytesAsUTF8() + kXmlSearchAllowance), bounded (bounded)
    {
    }

    XmlReadCost run()
    {
        XmlReadCost cost;
        if (! input.isEmpty() && readHeader() && readDocumentType())
        {
            openOrLeaf (readElementHead());
            while (! frames.empty() && ! runaway && deepest <= limit && ! overBudget())
                step();
        }
        cost.depth = runaway ? limit + 1 : std::min (deepest, limit + 1);
        cost.searchedAgain = searchedAgain;
        cost.searchedAgainFor = searchedAgain == 0 ? "" : needleTexts[mostSearchedAgain()];
        cost.attributeNames = names.size();
        cost.oversizedBinary = oversizedBinary;
        return cost;
    }

private:
    enum class Head
    {
        none, // no element: the reader returns nothing
        leaf, // an element without children read
        opened // an element whose children come next
    };

    // Where the reader's searches for a closing text found none: from there on the current text
    // holds none, so a later search from further on fails at once (the reader searches again for
    // each level it leaves).
    enum Needle
    {
        semicolon,
        tagEnd,
        commentEnd,
        instructionEnd,
        needles
    };
    using NotFoundFrom = std::array<const char*, needles>;
    static constexpr const char* needleTexts[] = { ";", ">", "-->", "?>" };

    // A level of the reader's recursion: an element's children, or the elements of an entity's text.
    struct Frame
    {
        bool entity = false;
        bool inText = false; // an element's children: inside a run of text (after an entity)
        XmlCursor atLoopStart { nullptr };
        // An entity's text and what the walk goes back to after it.
        juce::String entityText;
        XmlCursor resume { nullptr };
        const char* resumeEnd = nullptr;
        bool resumeOutOfData = false;
        NotFoundFrom resumeNotFound {};
    };

    XmlCursor input;
    const char* end; // of the text being walked (an entity's own text inside its frame)
    const size_t limit;
    const size_t searchBudget;
    const bool bounded;
    size_t searchedAgain = 0;
    std::array<size_t, needles> searchedAgainFor {};
    NameSet names;
    juce::String oversizedBinary;
    bool outOfData = false;
    bool runaway = false;
    bool entitiesDeclared = false;
    NotFoundFrom notFound {};
    size_t depth = 0;
    size_t deepest = 0;
    std::vector<Frame> frames;

    juce::juce_wchar readNextChar()
    {
        const auto c = input.getAndAdvance();
        if (c == 0)
        {
            outOfData = true;
            --input;
        }
        return c;
    }

    bool overBudget() const
    {
        return bounded && (searchedAgain > searchBudget || names.size() > kMaxXmlAttributeNames || oversizedBinary.isNotEmpty());
    }

    size_t mostSearchedAgain() const
    {
        return (size_t) (std::max_element (searchedAgainFor.begin(), searchedAgainFor.end()) - searchedAgainFor.begin());
    }

    // Where the text from input on first holds the needle, in characters, or -1. A search that
    // failed before from where input is, or from earlier, fails again at once here; the reader
    // searches the rest of the text once more, which is counted.
    int find (Needle needle)
    {
        auto& from = notFound[needle];
        if (from != nullptr && input.getAddress() >= from)
        {
            const auto again = (size_t) (end - input.getAddress());
            searchedAgain += again;
            searchedAgainFor[needle] += again;
            return -1;
        }
        const int at = input.indexOf (juce::CharPointer_ASCII (needleTexts[needle]));
        if (at < 0)
            from = input.getAddress();
        return at;
    }

    // Past an opening of the given length and the needle that closes it; false, with the reader out
    // of data, when nothing closes it.
    bool skipPast (int opening, Needle closing)
    {
        input += opening;
        const auto at = find (closing);
        if (at < 0)
        {
            outOfData = true;
            return false;
        }
        input += at + (int) std::strlen (needleTexts[closing]);
        return true;
    }

    // To the first of two ASCII characters or the end, byte by byte: no byte of a character beyond
    // ASCII is one of them.
    void skipTo (char stop, char otherStop)
    {
        const char* p = input.getAddress();
        while (*p != stop && *p != otherStop && *p != 0)
            ++p;
        input = XmlCursor (p);
    }

    void openOrLeaf (Head head)
    {
        if (head == Head::none)
            return;
        deepest = std::max (deepest, depth + 1);
        if (head == Head::opened)
        {
            ++depth;
            frames.push_back ({});
        }
    }

    bool readHeader()
    {
        skipSpaceAndComments();
        if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<?xml"), 5) == 0)
        {
            const auto end = juce::CharacterFunctions::find (input, juce::CharPointer_ASCII ("?>"));
            if (end.isEmpty())
                return false;
            input = end + 2;
            skipSpaceAndComments();
        }
        return true;
    }

    bool readDocumentType()
    {
        if (juce::CharacterFunctions::compareUpTo (input, juce::CharPointer_ASCII ("<!DOCTYPE"), 9) != 0)
            return true;
        input += 9;
        const auto start = input;
        for (int n = 1; n > 0;)
        {
            const auto c = readNextChar();
            if (outOfData)
                return false;
            if (c == '<')
                ++n;
            else if (c == '>')
                --n;
        }
        // An internal subset declares entities, whose texts may hold elements.
        entitiesDeclared = juce::String (start, input).containsChar ('[');
        return true;
    }

    void skipSpaceAndComments()
    {
        for (;;)
        {
            input.incrementToEndOfWhitespace();
            if (input.isEmpty())
            {
                outOfData = true;
                return;
            }
            if (*input != '<')
                return;
            const bool comment = input[1] == '!' && input[2] == '-' && input[3] == '-';
            if (! comment && input[1] != '?')
                return;
            if (! (comment ? skipPast (4, commentEnd) : skipPast (2, instructionEnd)))
                return;
        }
    }

    // A reference at "&". Returns what the reader parses as elements: the text of an unknown entity
    // that starts with "<" and goes on (without a declared entity the reader takes its name).
    juce::String readReference()
    {
        ++input;
        for (const auto& [name, length] : { std::pair { "amp;", 4 }, { "quot;", 5 }, { "apos;", 5 }, { "lt;", 3 }, { "gt;", 3 } })
            if (input.compareIgnoreCaseUpTo (juce::CharPointer_ASCII (name), length) == 0)
            {
                input += length;
                return {};
            }
        if (*input == '#')
        {
            ++input;
            if (*input == 'x' || *input == 'X')
            {
                ++input;
                for (int digits = 0; input[0] != ';'; ++input)
                    if (juce::CharacterFunctions::getHexDigitValue (input[0]) < 0 || ++digits > 8)
                        break;
                if (*input == 0)
                {
                    runaway = true; // the reader steps past the end here
                    return {};
                }
                ++input;
            }
            else if (input[0] >= '0' && input[0] <= '9')
            {
                for (int digits = 0;; ++input)
                {
                    if (input[0] == 0)
                        return {};
                    if (input[0] == ';' || ++digits > 12)
                        break;
                }
                ++input;
            }
            return {};
        }
        const int nameLength = find (semicolon);
        if (nameLength < 0)
        {
            outOfData = true;
            return {};
        }
        const juce::String name (input, (size_t) nameLength);
        input += nameLength + 1;
        if (entitiesDeclared)
            runaway = true;
        return name;
    }

    void countName (std::string_view name)
    {
        if (names.size() <= kMaxXmlAttributeNames && names.find (name) == names.end())
            names.emplace (name);
    }

    // A value the tree's users may decode as a block of bytes ("<size>.<base64>", for an attribute
    // whose name starts with "base64:"), which JUCE allocates at the size written in front before
    // it reads a byte: the size may be no more than the value's own length. input is at the quote.
    void checkBinaryValue (std::string_view name)
    {
        const char* p = input.getAddress();
        const char quote = *p++;
        const char* valueEnd = p;
        while (*valueEnd != quote && *valueEnd != 0)
            ++valueEnd;
        const std::string_view value (p, (size_t) (valueEnd - p));
        const auto dot = value.find ('.');
        if (dot == std::string_view::npos)
            return; // not read as bytes
        auto size = value.substr (0, dot);
        if (size.find ('&') == std::string_view::npos) // a reference could spell any number
        {
            while (! size.empty() && juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) (unsigned char) size.front()))
                size.remove_prefix (1);
            const bool negative = ! size.empty() && size.front() == '-';
            if (! size.empty() && (size.front() == '-' || size.front() == '+'))
                size.remove_prefix (1);
            size_t digits = 0, declared = 0;
            for (; digits < size.size() && size[digits] >= '0' && size[digits] <= '9' && digits < 10; ++digits)
                declared = declared * 10 + (size_t) (size[digits] - '0');
            // Ten digits may overflow the reader's int into any size.
            if (digits < 10 && (declared == 0 || ! negative) && declared <= value.size())
                return;
        }
        oversizedBinary = juce::String::fromUTF8 (name.data(), (int) name.size());
    }

    void readQuotedValue()
    {
        const auto quote = readNextChar();
        while (! outOfData && ! runaway)
        {
            const auto c = readNextChar();
            if (c == quote)
                return;
            --input;
            if (c == '&')
            {
                readReference();
                continue;
            }
            skipTo ((char) quote, '&');
            if (*input == quote)
            {
                ++input;
                return;
            }
            if (*input == 0)
                outOfData = true;
        }
    }

    // An element's tag and attributes, up to its children.
    Head readElementHead()
    {
        skipSpaceAndComments();
        if (outOfData || *input != '<')
            return Head::none;
        ++input;
        auto nameEnd = endOfXmlName (input);
        if (nameEnd == input)
        {
            skipSpaceAndComments();
            nameEnd = endOfXmlName (input);
            if (nameEnd == input)
                return Head::none;
        }
        input = nameEnd;
        for (;;)
        {
            skipSpaceAndComments();
            const auto c = *input;
            if (c == '/' && input[1] == '>')
            {
                input += 2;
                return Head::leaf;
            }
            if (c == '>')
            {
                ++input;
                return Head::opened;
            }
            if (! isXmlNameChar (c))
                return Head::leaf;
            const std::string_view name (input.getAddress(), (size_t) (endOfXmlName (input).getAddress() - input.getAddress()));
            input = endOfXmlName (input);
            skipSpaceAndComments();
            if (readNextChar() != '=')
                return Head::leaf;
            skipSpaceAndComments();
            if (*input != '"' && *input != '\'')
                return Head::leaf;
            if (bounded)
            {
                countName (name);
                if (name.starts_with ("base64:"))
                    checkBinaryValue (name);
            }
            readQuotedValue();
            if (runaway || overBudget())
                return Head::leaf;
        }
    }

    void close()
    {
        auto& frame = frames.back();
        if (frame.entity)
        {
            input = frame.resume;
            end = frame.resumeEnd;
            outOfData = frame.resumeOutOfData;
            notFound = frame.resumeNotFound;
        }
        else
        {
            --depth;
        }
        frames.pop_back();
    }

    void step()
    {
        auto& frame = frames.back();
        if (frame.entity)
        {
            // The elements of an entity's text, one after another.
            const auto head = readElementHead();
            if (head == Head::none)
                close();
            else
                openOrLeaf (head);
            return;
        }
        if (frame.inText)
        {
            frame.inText = false;
            readText();
            return;
        }
        // One turn of the reader's loop over an element's children.
        if (input == frame.atLoopStart)
        {
            runaway = true; // the reader's loop came back to where it was: it never ends
            return;
        }
        frame.atLoopStart = input;
        const auto beforeSpace = input;
        skipSpaceAndComments();
        if (outOfData)
            return close();
        if (*input != '<')
        {
            input = beforeSpace;
            readText();
            return;
        }
        const auto c1 = input[1];
        if (c1 == '/')
        {
            const auto end = find (tagEnd);
            if (end >= 0)
                input += end + 1;
            return close();
        }
        if (c1 == '!' && juce::CharacterFunctions::compareUpTo (input + 2, juce::CharPointer_ASCII ("[CDATA["), 7) == 0)
        {
            input += 9;
            for (;; ++input)
            {
                if (*input == 0)
                {
                    outOfData = true;
                    break;
                }
                if (*input == ']' && input[1] == ']' && input[2] == '>')
                {
                    input += 3;
                    break;
                }
            }
            return;
        }
        const auto head = readElementHead();
        if (head == Head::none)
            return close();
        openOrLeaf (head);
    }

    // A run of text among an element's children, up to the next element; an entity whose text holds
    // elements hands over to a frame of its own, after which the run goes on.
    void readText()
    {
        for (;;)
        {
            const auto c = *input;
            if (c == '<')
            {
                if (! (input[1] == '!' && input[2] == '-' && input[3] == '-'))
                    return;
                if (! skipPast (4, commentEnd))
                    return close();
                continue;
            }
            if (c == 0)
            {
                outOfData = true;
                return close();
            }
            if (c == '&')
            {
                auto entity = readReference();
                if (runaway)
                    return;
                if (entity.startsWithChar ('<') && entity[1] != 0)
                {
                    frames.back().inText = true;
                    Frame f;
                    f.entity = true;
                    f.resume = input;
                    f.resumeEnd = end;
                    f.resumeOutOfData = outOfData;
                    f.resumeNotFound = notFound;
                    f.entityText = std::move (entity);
                    frames.push_back (std::move (f));
                    input = frames.back().entityText.getCharPointer();
                    end = input.getAddress() + frames.back().entityText.getNumBytesAsUTF8();
                    outOfData = false;
                    notFound = {};
                    return;
                }
                continue;
            }
            skipTo ('<', '&');
        }
    }
};
} // namespace

XmlReadCost xmlReadCost (const juce::String& text, size_t limit)
{
    return NestingWalk (text, limit, true).run();
}

size_t xmlNestingDepth (const juce::String& text, size_t limit)
{
    return NestingWalk (text, limit, false).run().depth;
}

juce::String xmlReadRefusal (const juce::String& text, size_t wrappers)
{
    const auto cost = xmlReadCost (text, kMaxXmlNesting + wrappers);
    if (cost.depth > kMaxXmlNesting + wrappers)
        return "it is nested deeper than " + juce::String ((int) kMaxXmlNesting) + " levels";
    if (cost.oversizedBinary.isNotEmpty())
        return "its attribute \"" + cost.oversizedBinary + "\" declares more bytes than it holds";
    if (cost.attributeNames > kMaxXmlAttributeNames)
        return "it uses more than " + juce::String ((int) kMaxXmlAttributeNames) + " different attribute names";
    if (cost.searchedAgain > text.getNumBytesAsUTF8() + kXmlSearchAllowance)
    {
        const juce::String searchedFor (cost.searchedAgainFor);
        if (searchedFor == ">")
            return "it has a \"</\" with no \">\" after it, which the XML reader would search for again at every level "
                   "of elements around it";
        if (searchedFor == "-->")
            return "it has a comment with no end (\"<!--\" with no \"-->\" after it), which the XML reader would search "
                   "for again at every level of elements around it";
        return "it has a \"" + searchedFor + "\" missing, which the XML reader would search for again at every level of "
               "elements around it";
    }
    return {};
}
