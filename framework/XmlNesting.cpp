#include "framework/XmlNesting.h"

#include <algorithm>
#include <array>
#include <cstring>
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

// One walk of one text. Each step below is the reader's own step, moving through the text exactly
// as the reader does; what the reader builds is left out, and its recursion becomes a stack of
// frames.
class NestingWalk
{
public:
    NestingWalk (const juce::String& text, size_t limit) : input (text.getCharPointer()), limit (limit) {}

    size_t run()
    {
        if (input.isEmpty() || ! readHeader() || ! readDocumentType())
            return 0;
        openOrLeaf (readElementHead());
        while (! frames.empty() && ! runaway && deepest <= limit)
            step();
        return runaway ? limit + 1 : std::min (deepest, limit + 1);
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
        bool resumeOutOfData = false;
        NotFoundFrom resumeNotFound {};
    };

    XmlCursor input;
    const size_t limit;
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

    // Where the text from input on first holds the needle, in characters, or -1.
    int find (Needle needle)
    {
        auto& from = notFound[needle];
        if (from != nullptr && input.getAddress() >= from)
            return -1;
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
            input = endOfXmlName (input);
            skipSpaceAndComments();
            if (readNextChar() != '=')
                return Head::leaf;
            skipSpaceAndComments();
            if (*input != '"' && *input != '\'')
                return Head::leaf;
            readQuotedValue();
            if (runaway)
                return Head::leaf;
        }
    }

    void close()
    {
        auto& frame = frames.back();
        if (frame.entity)
        {
            input = frame.resume;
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
                    f.resumeOutOfData = outOfData;
                    f.resumeNotFound = notFound;
                    f.entityText = std::move (entity);
                    frames.push_back (std::move (f));
                    input = frames.back().entityText.getCharPointer();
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

size_t xmlNestingDepth (const juce::String& text, size_t limit)
{
    return NestingWalk (text, limit).run();
}

juce::String xmlNestingRefusal (const juce::String& text, size_t wrappers)
{
    if (xmlNestingDepth (text, kMaxXmlNesting + wrappers) <= kMaxXmlNesting + wrappers)
        return {};
    return "it is nested deeper than " + juce::String ((int) kMaxXmlNesting) + " levels";
}
