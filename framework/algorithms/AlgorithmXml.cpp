/*
 * Parses an algorithm text, as a small subset of XML, into a tree of elements with tags,
 * attributes and children. AlgorithmXml::parse runs a Reader, whose document method moves a single
 * position through the text and tracks the open elements on a stack instead of recursing.
 * Character data between tags is dropped, and bytes are taken as ISO 8859-1. Helpers leave the
 * position just after what they read; on failure they write the error and return false, and
 * document then returns null, freeing the partial tree.
 */
#include "framework/algorithms/AlgorithmXml.h"

#include "framework/algorithms/AlgorithmText.h"

#include <algorithm>

namespace
{
bool isBlank (char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isNameChar (char c)
{
    // Bytes from 0x80 up count as name characters, so accented Latin-1 letters are accepted. The
    // unsigned copy is needed because char may be signed.
    const auto u = (unsigned char) c;
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-'
           || c == ':' || c == '.' || u >= 0x80;
}

juce::String fromCodePoints (const std::u32string& s)
{
    // juce_wchar is 32 bits wide, which the cast relies on. The conversion reads up to the
    // terminating zero that c_str supplies.
    return juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (s.c_str())));
}

class Reader
{
public:
    // The reader keeps a view and a reference, so the text and the error string must outlive it.
    Reader (std::string_view t, std::string& e) : text (t), error (e) {}

    std::unique_ptr<AlgorithmXml::Element> document();

private:
    // Returning false lets a caller report and leave in one statement.
    bool fail (const char* message)
    {
        error = std::string ("The algorithm text is not valid XML: ") + message;
        return false;
    }
    bool atEnd() const { return at >= text.size(); }
    // substr throws for a position past the end, so `at` may reach text.size() but must not exceed
    // it. The code therefore steps only over characters it has already matched.
    bool startsWith (std::string_view s) const { return text.substr (at).starts_with (s); }
    void skipBlanks()
    {
        while (! atEnd() && isBlank (text[at]))
            ++at;
    }
    bool skipPast (std::string_view end)
    {
        const auto found = text.find (end, at);
        if (found == std::string_view::npos)
            return fail ("a comment, CDATA section or processing instruction is not closed");
        at = found + end.size();
        return true;
    }
    // Skips a comment, CDATA section or processing instruction at `at`; false when none is there or
    // it is not closed (then with an error, unless none was there).
    bool skipMarkup (bool& skipped);
    bool name (std::string_view& out)
    {
        const auto start = at;
        while (! atEnd() && isNameChar (text[at]))
            ++at;
        out = text.substr (start, at - start);
        return ! out.empty() || fail ("a name is missing");
    }
    bool quoted (juce::String& out);
    // Reads a start tag after its "<"; selfClosing tells whether it ended with "/>".
    bool startTag (AlgorithmXml::Element& e, bool& selfClosing);

    std::string_view text;
    std::string& error;
    size_t at = 0;
};

// The return value reports errors, while skipped tells whether something was consumed; callers
// need both, as "nothing here" is also a success.
bool Reader::skipMarkup (bool& skipped)
{
    skipped = true;
    if (startsWith ("<!--"))
        return skipPast ("-->");
    if (startsWith ("<![CDATA["))
        return skipPast ("]]>");
    if (startsWith ("<?"))
        return skipPast ("?>");
    // This test has to come after those for comments and CDATA, which also begin with "<!" and
    // would otherwise be refused. With no declarations accepted, the five names and the numeric
    // forms in quoted are the whole set of references.
    if (startsWith ("<!"))
        return fail ("document type declarations are not allowed");
    skipped = false;
    return true;
}

bool Reader::quoted (juce::String& out)
{
    if (atEnd() || (text[at] != '"' && text[at] != '\''))
        return fail ("an attribute value is not quoted");
    // The value ends at the same kind of quote that opened it, so the other kind may appear
    // inside.
    const char quote = text[at++];
    std::u32string value;
    while (! atEnd() && text[at] != quote)
    {
        if (text[at] != '&')
        {
            // Going through unsigned char maps 0xE9 to U+00E9; a direct cast from a signed char
            // would give a huge value.
            value += (char32_t) (unsigned char) text[at++];
            continue;
        }
        // The references read below name at most nine characters between "&" and ";": the ";" is
        // looked for among the next ten only (a search of the rest of the text for every "&" would
        // take time growing with the square of a text of many).
        const auto semicolon = text.substr (0, std::min (text.size(), at + 11)).find (';', at);
        const auto entity = semicolon == std::string_view::npos ? std::string_view() : text.substr (at + 1, semicolon - at - 1);
        // Zero means that no reference was recognised; a missing semicolon leaves entity empty and
        // ends up there too.
        char32_t c = 0;
        if (entity == "lt") c = '<';
        else if (entity == "gt") c = '>';
        else if (entity == "amp") c = '&';
        else if (entity == "quot") c = '"';
        else if (entity == "apos") c = '\'';
        else if (entity.size() > 1 && entity.size() < 10 && entity[0] == '#')
        {
            // For "&#x41;" the entity is "#x41", the digits are "41" and the result is 0x41, the
            // letter A; "&#65;" gives the same.
            const bool hex = entity[1] == 'x' || entity[1] == 'X';
            const auto digits = juce::String (std::string (entity.substr (hex ? 2 : 1)));
            // The digits are checked first because the conversions do not reject stray characters
            // themselves.
            const bool valid = digits.isNotEmpty()
                               && digits.containsOnly (hex ? "0123456789abcdefABCDEF" : "0123456789");
            const auto v = valid ? (hex ? digits.getHexValue64() : digits.getLargeIntValue()) : 0;
            // Zero is left out because it is the marker for no reference, surrogates because they
            // are not characters, and values above 0x10FFFF because Unicode ends there.
            if (v > 0 && v <= 0x10FFFF && ! (v >= 0xD800 && v <= 0xDFFF))
                c = (char32_t) v;
        }
        if (c == 0)
        {
            // Not an entity: the ampersand stands for itself.
            value += U'&';
            ++at;
            continue;
        }
        value += c;
        at = semicolon + 1;
    }
    if (atEnd())
        return fail ("an attribute value is not closed");
    ++at;
    out = fromCodePoints (value);
    return true;
}

// Fills the element as it goes and leaves the position after the closing bracket. After a failure
// the element may be half filled, and document discards it.
bool Reader::startTag (AlgorithmXml::Element& e, bool& selfClosing)
{
    std::string_view tag;
    if (! name (tag))
        return false;
    e.tag = algorithm_text::fromLatin1 (tag);
    for (;;)
    {
        skipBlanks();
        if (startsWith ("/>"))
        {
            at += 2;
            selfClosing = true;
            return true;
        }
        if (startsWith (">"))
        {
            ++at;
            selfClosing = false;
            return true;
        }
        std::string_view attributeName;
        // This message replaces the one that name has just written. A slash without ">" behind it
        // ends up here, since it is not a name character.
        if (! name (attributeName))
            return fail ("a start tag is malformed");
        skipBlanks();
        if (! startsWith ("="))
            return fail ("an attribute has no value");
        ++at;
        skipBlanks();
        juce::String value;
        if (! quoted (value))
            return false;
        // Repeated attributes are all stored in text order; attribute later returns the first.
        e.attributes.emplace_back (algorithm_text::fromLatin1 (attributeName), value);
    }
}

std::unique_ptr<AlgorithmXml::Element> Reader::document()
{
    // Prolog: blanks, declarations, comments.
    for (;;)
    {
        skipBlanks();
        bool skipped = false;
        if (! skipMarkup (skipped))
            return nullptr;
        if (! skipped)
            break;
    }
    if (! startsWith ("<"))
    {
        fail ("there is no document element");
        return nullptr;
    }

    auto root = std::make_unique<AlgorithmXml::Element>();
    // These are plain pointers into the tree that root owns. They stay valid as child lists grow,
    // because the lists hold owning pointers and the elements themselves do not move.
    std::vector<AlgorithmXml::Element*> open;
    ++at;
    bool selfClosing = false;
    if (! startTag (*root, selfClosing))
        return nullptr;
    // A self-closing document element leaves the stack empty, so the loop below is skipped and
    // root is returned without children.
    if (! selfClosing)
        open.push_back (root.get());

    while (! open.empty())
    {
        // Jumping to the next "<" is what drops the text between tags.
        const auto next = text.find ('<', at);
        if (next == std::string_view::npos)
        {
            fail ("an element is not closed");
            return nullptr;
        }
        at = next;
        bool skipped = false;
        // Comments and CDATA are passed over whole, so a "<" inside them is not mistaken for a
        // tag.
        if (! skipMarkup (skipped))
            return nullptr;
        if (skipped)
            continue;
        if (startsWith ("</"))
        {
            at += 2;
            std::string_view tag;
            if (! name (tag))
                return nullptr;
            skipBlanks();
            if (! startsWith (">"))
            {
                fail ("an end tag is malformed");
                return nullptr;
            }
            ++at;
            // Closing the document element empties the stack, which ends the loop.
            open.pop_back();
            continue;
        }
        ++at;
        auto child = std::make_unique<AlgorithmXml::Element>();
        if (! startTag (*child, selfClosing))
            return nullptr;
        auto* parent = open.back();
        parent->children.push_back (std::move (child));
        if (! selfClosing)
        {
            // Only elements that stay open count, so a self-closing one is still accepted at the
            // limit. Parsing does not recurse, but destroying the tree does, one level per
            // nesting, so the depth has to stay bounded.
            if (open.size() >= AlgorithmXml::kMaxDepth)
            {
                fail ("elements are nested too deeply");
                return nullptr;
            }
            open.push_back (parent->children.back().get());
        }
    }
    return root;
}
} // namespace

// Names are compared exactly, unlike the tags in childrenTagged. A missing attribute and an empty
// one both give an empty string.
juce::String AlgorithmXml::Element::attribute (const char* attributeName) const
{
    for (auto& [n, v] : attributes)
        if (n == attributeName)
            return v;
    return {};
}

// Looks at direct children only and keeps their order. The pointers do not own the elements and
// hold only while this element lives.
std::vector<const AlgorithmXml::Element*> AlgorithmXml::Element::childrenTagged (const char* tagName) const
{
    std::vector<const Element*> found;
    for (auto& child : children)
        if (child->tag.equalsIgnoreCase (tagName))
            found.push_back (child.get());
    return found;
}

std::unique_ptr<AlgorithmXml::Element> AlgorithmXml::parse (std::string_view text, std::string& error)
{
    return Reader (text, error).document();
}
