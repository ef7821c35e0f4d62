#include "framework/text/XmlTreeReader.h"
#include "framework/text/XmlMending.h"

#include <expat.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <climits>
#include <cstring>
#include <functional>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <vector>

// JUCE appends an attribute to an element's list in one step only inside its own parser; the public
// setAttribute walks the whole list first, which makes an element of many attributes cost time
// growing with the square of their number. The list is reached here as that parser reaches it,
// through the member's address, taken in an explicit instantiation (where the language waives access
// checks); its nodes are the ones the element deletes. Children are appended the same way, each at
// the end of its parent's list as it is made.
namespace
{
struct Attributes {};
struct FirstChild {};
struct NextSibling {};

template <auto Member, typename Which>
struct XmlElementMember
{
    friend auto& memberOf (Which, juce::XmlElement& e) { return e.*Member; }
};
template struct XmlElementMember<&juce::XmlElement::attributes, Attributes>;
template struct XmlElementMember<&juce::XmlElement::firstChildElement, FirstChild>;
template struct XmlElementMember<&juce::XmlElement::nextListItem, NextSibling>;
auto& memberOf (Attributes, juce::XmlElement& e);
auto& memberOf (FirstChild, juce::XmlElement& e);
auto& memberOf (NextSibling, juce::XmlElement& e);

auto& attributeListOf (juce::XmlElement& e) { return memberOf (Attributes {}, e); }
auto& childListOf (juce::XmlElement& e) { return memberOf (FirstChild {}, e); }
auto& nextElementOf (juce::XmlElement& e) { return memberOf (NextSibling {}, e); }

using AttributeList = std::remove_reference_t<decltype (attributeListOf (std::declval<juce::XmlElement&>()))>;
using AttributeNode = std::remove_reference_t<decltype (*std::declval<AttributeList&>().get())>;
using ChildList = std::remove_reference_t<decltype (childListOf (std::declval<juce::XmlElement&>()))>;
} // namespace

namespace
{
constexpr uint32_t kCodePointFollows = 0x20;
constexpr size_t kStandInBytes = 3, kCodePointStandIns = 6;
} // namespace

void appendHeldXmlCharacter (std::string& out, juce::juce_wchar c)
{
    jassert ((c > 0 && c < 0x40 && c != (juce::juce_wchar) kCodePointFollows) || (c >= 0xE000 && c < 0xE040));
    if (c >= 0xE000)
        out += kHeldXmlCharacterPrefix, out += '\x80'; // the character itself follows
    out += kHeldXmlCharacterPrefix;
    out += (char) (0x80 | (c & 0x3F));
}

void appendHeldCodePoint (std::string& out, uint32_t c)
{
    out += kHeldXmlCharacterPrefix;
    out += (char) (0x80 | kCodePointFollows);
    for (int shift = 30; shift >= 0; shift -= 6)
        out += kHeldXmlCharacterPrefix, out += (char) (0x80 | ((c >> shift) & 0x3F));
}

namespace
{
bool holdsStandIn (const char* s, size_t length)
{
    return std::string_view (s, length).find (kHeldXmlCharacterPrefix) != std::string_view::npos;
}

// Bytes known to be valid UTF-8 without a zero byte (what expat hands on from strict UTF-8) become a
// string as they stand: juce::String::fromUTF8 would measure every character twice.
juce::String stringOfValidUtf8 (const char* s, size_t length)
{
    juce::String text;
    if (length == 0)
        return text;
    text.preallocateBytes (length);
    auto* bytes = text.getCharPointer().getAddress();
    std::memcpy (bytes, s, length);
    bytes[length] = 0;
    return text;
}

// A number held by appendHeldCodePoint at text[i], or none.
std::optional<uint32_t> heldCodePointAt (std::string_view text, size_t i)
{
    if (i + kStandInBytes * (1 + kCodePointStandIns) > text.size())
        return std::nullopt;
    uint32_t c = 0;
    for (size_t k = 1; k <= kCodePointStandIns; ++k)
    {
        const auto at = i + k * kStandInBytes;
        if (text.compare (at, 2, kHeldXmlCharacterPrefix) != 0 || ((unsigned char) text[at + 2] & 0xC0) != 0x80)
            return std::nullopt;
        c = (c << 6) | ((unsigned char) text[at + 2] & 0x3F);
    }
    return c;
}

// A text of children whose stand-ins hold numbers, as JUCE's parser made it: each character
// reference became a string of the number's bytes, streamed out for as many bytes as that string's
// characters take, and the whole turned into a string again. counts: whether JUCE's parser kept it
// as a text element, which it decided on each piece as it came.
juce::String contentWithCodePoints (const std::vector<std::pair<std::string, std::optional<uint32_t>>>& pieces, bool& counts)
{
    juce::MemoryOutputStream stream;
    for (const auto& [literal, code] : pieces)
    {
        if (! code.has_value())
        {
            stream.write (literal.data(), literal.size());
            const auto asText = juce::String::fromUTF8 (literal.data(), (int) literal.size());
            counts = counts || asText.containsNonWhitespaceChars();
            continue;
        }
        juce::String entity;
        entity << (juce::juce_wchar) *code;
        stream << entity;
        counts = counts || entity.containsNonWhitespaceChars();
    }
    return stream.toUTF8();
}

// The text with its stand-ins turned back. counts: null for a value; for a text of children, set
// when JUCE's parser would have kept it although it holds nothing but whitespace now (a number's
// bytes that its stream lost).
juce::String textOf (const char* s, size_t length, bool validUtf8, bool* counts = nullptr)
{
    const std::string_view text (s, length);
    if (! holdsStandIn (s, length))
        return validUtf8 ? stringOfValidUtf8 (s, length) : juce::String::fromUTF8 (s, (int) length);
    std::string restored;
    restored.reserve (length);
    std::vector<std::pair<std::string, std::optional<uint32_t>>> pieces; // a text of children with numbers
    for (size_t i = 0; i < length;)
    {
        const auto next = std::min (text.find (kHeldXmlCharacterPrefix, i), length);
        restored.append (text.substr (i, next - i));
        if ((i = next) + 3 > length)
        {
            restored.append (text.substr (i));
            break;
        }
        const auto c = (unsigned char) text[i + 2] & 0x3F;
        const auto code = c == kCodePointFollows ? heldCodePointAt (text, i) : std::nullopt;
        if ((unsigned char) text[i + 2] >= 0xC0 || (c == 0 && i + 6 > length) || (c == kCodePointFollows && ! code))
            restored.append (text.substr (i, 3)), i += 3; // no stand-in: as it is
        else if (c == 0)
            restored.append (text.substr (i + 3, 3)), i += 6; // a private character of the text's own
        else if (code && counts != nullptr)
        {
            pieces.emplace_back (std::move (restored), std::nullopt);
            pieces.emplace_back (std::string(), code);
            restored.clear();
            i += kStandInBytes * (1 + kCodePointStandIns);
        }
        else if (code)
        {
            // A value: the bytes JUCE's strings give the number, whatever they are.
            char bytes[8] = {};
            auto* end = bytes;
            if (*code != 0)
                juce::CharPointer_UTF8 (end).write ((juce::juce_wchar) *code);
            restored.append (bytes, std::strlen (bytes));
            i += kStandInBytes * (1 + kCodePointStandIns);
        }
        else
            restored += (char) c, i += 3;
    }
    if (! pieces.empty())
    {
        pieces.emplace_back (std::move (restored), std::nullopt);
        return contentWithCodePoints (pieces, *counts);
    }
    return validUtf8 ? stringOfValidUtf8 (restored.data(), restored.size()) : juce::String::fromUTF8 (restored.data(), (int) restored.size());
}

// A short value and the string made for it.
struct ShortValue
{
    static constexpr size_t kLongest = 16;
    std::array<char, kLongest> bytes {};
    uint8_t length = kLongest + 1; // none yet
    juce::String string;

    bool holds (const char* s) const // s ended by a zero byte, as expat hands values on
    {
        if (length > kLongest)
            return false;
        for (size_t i = 0; i < length; ++i)
            if (s[i] != bytes[i])
                return false; // also where s ends
        return s[length] == 0;
    }

    void keep (const char* s, size_t size, juce::String made)
    {
        std::copy (s, s + size, bytes.data());
        length = (uint8_t) size;
        string = std::move (made);
    }
};

// Values repeat ("-1", "0.5", "true"): a short one met before shares the string made for it (JUCE's
// strings are shared and never changed in place), which spares a copy and an allocation per
// attribute. A slot holds the last value of its hash.
class RecentValues
{
public:
    // The value (s, ended by a zero byte) with its string, valid until the next call, the slot
    // keeping it while no other value of its hash comes; null when it holds a stand-in's bytes and
    // those are refused (an unmended text, see XmlTreeOptions::unmended).
    const ShortValue* of (const char* s, bool validUtf8, bool standInsRefused)
    {
        uint32_t hash = 2166136261u;
        unsigned char high = 0;
        size_t length = 0;
        for (; length <= ShortValue::kLongest && s[length] != 0; ++length)
        {
            hash = (hash ^ (unsigned char) s[length]) * 16777619u;
            high |= (unsigned char) s[length];
        }
        if (length > ShortValue::kLongest)
        {
            length += std::strlen (s + length);
            if (standInsRefused && holdsStandIn (s, length))
                return nullptr;
            longer.string = textOf (s, length, validUtf8);
            return &longer; // holds no bytes: never taken for another value
        }
        auto& slot = slots[(hash ^ (hash >> 16)) % slots.size()];
        if (! slot.holds (s))
        {
            if (high < 0x80) // ASCII: no stand-in
                slot.keep (s, length, validUtf8 ? stringOfValidUtf8 (s, length) : juce::String::fromUTF8 (s, (int) length));
            else if (standInsRefused && holdsStandIn (s, length))
                return nullptr;
            else
                slot.keep (s, length, textOf (s, length, validUtf8));
        }
        return &slot;
    }

private:
    std::array<ShortValue, 256> slots {};
    ShortValue longer;
};

// Only spaces, tabs and line ends: the usual run between two tags, dropped without being made a string.
bool isPlainWhitespace (std::string_view bytes)
{
    return std::all_of (bytes.begin(), bytes.end(), [] (char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; });
}

// A tab or line end inside a quoted value of a start tag as its file holds it, which expat would turn
// into a space. Tags are most of a file: eight bytes at a time first, for any byte below 0x0E.
bool holdsTabOrLineEndInValue (std::string_view tag)
{
    constexpr uint64_t ones = 0x0101010101010101u, highs = 0x8080808080808080u;
    size_t i = 0;
    for (uint64_t v = 0; i + sizeof v <= tag.size(); i += sizeof v)
        if (std::memcpy (&v, tag.data() + i, sizeof v); ((v - ones * 0x0E) & ~v & highs) != 0)
            break;
    if (std::none_of (tag.begin() + (ptrdiff_t) i, tag.end(), [] (char c) { return (unsigned char) c < 0x0E; }))
        return false;
    char quote = 0;
    for (const char c : tag)
    {
        if (quote == 0)
            quote = c == '"' || c == '\'' ? c : 0;
        else if (c == quote)
            quote = 0;
        else if (c == '\t' || c == '\n' || c == '\r')
            return true;
    }
    return false;
}

bool containsNonWhitespace (const juce::String& text)
{
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
        if (! juce::CharacterFunctions::isWhitespace (p.getAndAdvance()))
            return true;
    return false;
}

// A value that JUCE's readers (juce::ValueTree, juce::NamedValueSet) decode as a block of bytes
// ("<size>.<base64>", under a name starting with "base64:") is allocated at the size written in
// front before a byte is read: that size may be no more than the value's own length.
bool declaresMoreBytesThanItHolds (std::string_view value)
{
    const auto dot = value.find ('.');
    if (dot == std::string_view::npos)
        return false; // not read as bytes
    auto size = value.substr (0, dot);
    while (! size.empty() && juce::CharacterFunctions::isWhitespace ((juce::juce_wchar) (unsigned char) size.front()))
        size.remove_prefix (1);
    const bool negative = ! size.empty() && size.front() == '-';
    if (! size.empty() && (size.front() == '-' || size.front() == '+'))
        size.remove_prefix (1);
    size_t digits = 0, declared = 0;
    for (; digits < size.size() && size[digits] >= '0' && size[digits] <= '9' && digits < 10; ++digits)
        declared = declared * 10 + (size_t) (size[digits] - '0');
    // Ten digits may overflow JUCE's int into any size.
    return digits >= 10 || (declared != 0 && negative) || declared > value.size();
}

struct NameHash
{
    using is_transparent = void;
    size_t operator() (std::string_view s) const { return std::hash<std::string_view> {}(s); }
};

// Whether the name expat hands on (ended by a zero byte) is the one known.
bool isSameName (const std::string& known, const char* name)
{
    for (size_t i = 0; i < known.size(); ++i)
        if (name[i] != known[i])
            return false; // a shorter name stops here at its zero byte
    return name[known.size()] == 0;
}

// One read: expat's callbacks build the tree, each element appended to its parent's children as it
// starts.
class TreeBuilder
{
public:
    TreeBuilder (const XmlTreeOptions& options) : options (options), parser (XML_ParserCreate ("UTF-8"))
    {
        XML_SetUserData (parser, this);
        XML_SetElementHandler (parser, &TreeBuilder::onStart, &TreeBuilder::onEnd);
        XML_SetCharacterDataHandler (parser, &TreeBuilder::onText);
        XML_SetCdataSectionHandler (parser, &TreeBuilder::onCdataStart, &TreeBuilder::onCdataEnd);
        XML_SetStartDoctypeDeclHandler (parser, &TreeBuilder::onDocumentType);
        XML_SetParamEntityParsing (parser, XML_PARAM_ENTITY_PARSING_NEVER);
    }

    ~TreeBuilder() { XML_ParserFree (parser); }

    TreeBuilder (const TreeBuilder&) = delete;
    TreeBuilder& operator= (const TreeBuilder&) = delete;

    // The pieces go into expat's own buffer, to be read in one go.
    XmlTreeRead run (std::span<const std::string_view> pieces)
    {
        size_t size = 0;
        for (const auto piece : pieces)
            size += piece.size();
        if (size > (size_t) INT_MAX)
            return std::move (result);
        auto* buffer = static_cast<char*> (XML_GetBuffer (parser, std::max ((int) size, 1)));
        if (buffer == nullptr)
            return std::move (result);
        for (const auto piece : pieces)
            buffer = std::copy (piece.begin(), piece.end(), buffer);
        const auto status = XML_ParseBuffer (parser, (int) size, XML_TRUE);
        const bool stoppedAfterRoot = status == XML_STATUS_ERROR && XML_GetErrorCode (parser) == XML_ERROR_ABORTED && done;
        if (status == XML_STATUS_ERROR && XML_GetErrorCode (parser) != XML_ERROR_ABORTED)
            result.parserError = XML_ErrorString (XML_GetErrorCode (parser));
        result.wellFormed = result.refusal.isEmpty() && ! result.mendingNeeded && (status == XML_STATUS_OK || stoppedAfterRoot) && done;
        if (result.wellFormed)
            result.root = std::move (root);
        result.names = names.size();
        return std::move (result);
    }

private:
    // An element open, and where its next child goes (null when no tree is built).
    struct Level
    {
        juce::XmlElement* element = nullptr;
        ChildList* nextChild = nullptr;
    };

    struct Name;
    using Names = std::unordered_map<std::string, Name, NameHash, std::equal_to<>>;
    using NameEntry = Names::value_type;

    // Elements of one name mostly carry the same attributes in the same order, often of the same
    // values: an element's name keeps the attributes of the last element of that name, each with
    // where expat handed its name on, and its value when short.
    struct AttributeSeen
    {
        const char* at = nullptr;
        const NameEntry* name = nullptr;
        const ShortValue* value = nullptr; // in RecentValues, where another value may have taken its place
    };

    struct Name
    {
        juce::Identifier pooled;
        bool binary = false; // "base64:..." (see declaresMoreBytesThanItHolds)
        std::vector<AttributeSeen> lastAttributes;
    };

    const XmlTreeOptions& options;
    XML_Parser parser;
    XmlTreeRead result;
    Names names; // node-based: entries stay where they are
    struct RecentName
    {
        const char* at = nullptr;
        NameEntry* name = nullptr;
    };
    static constexpr int kRecentNameBits = 6;
    std::array<RecentName, 1 << kRecentNameBits> recentNames {};
    std::array<NameEntry*, 256> namesSeen {};
    RecentValues values;
    std::vector<Level> open;
    std::unique_ptr<juce::XmlElement> root; // owns every element made, whatever ends the read
    std::string text;
    size_t nextPlaceholder = 0;
    bool done = false;    // the document element has ended
    bool stopped = false; // nothing more is read: refused, done, or to be mended

    static TreeBuilder& of (void* data) { return *static_cast<TreeBuilder*> (data); }

    void refuse (const juce::String& why)
    {
        if (result.refusal.isEmpty())
        {
            result.refusal = why;
            result.refusedAt = (long) XML_GetCurrentByteIndex (parser);
        }
        stop();
    }

    void stop()
    {
        stopped = true;
        XML_StopParser (parser, XML_FALSE);
    }

    void mendingNeeded()
    {
        result.mendingNeeded = true;
        stop();
    }

    // A text of children as a string; null when the text is unmended and holds what the mending
    // changes. counts: see textOf.
    std::optional<juce::String> stringOf (const char* s, size_t length, bool& counts)
    {
        if (options.unmended && holdsStandIn (s, length))
            return mendingNeeded(), std::nullopt;
        return textOf (s, length, options.strictUtf8, &counts);
    }

    // Whether a start tag of an unmended text holds no tab or line end inside a value.
    bool readsUnmended()
    {
        int offset = 0, bufferSize = 0;
        const char* buffer = XML_GetInputContext (parser, &offset, &bufferSize);
        const int count = XML_GetCurrentByteCount (parser);
        if (buffer == nullptr || count <= 0 || offset < 0 || offset + count > bufferSize)
            return false; // the tag cannot be seen as written
        return ! holdsTabOrLineEndInValue (std::string_view (buffer + offset, (size_t) count));
    }

    // A name written as the placeholder in a mended text (see XmlTreeOptions::placeholderNames).
    bool isPlaceholder (const char* name) const
    {
        return options.placeholderNames != nullptr && name[0] == kPlaceholderName[0] && name[1] == kPlaceholderName[1];
    }

    // The entry of the name the next placeholder stands for; null once the text has more names
    // than the bound.
    NameEntry* placeholderName()
    {
        if (nextPlaceholder >= options.placeholderNames->size())
        {
            jassertfalse; // the mending wrote a placeholder it gave no name for
            stop();
            return nullptr;
        }
        RecentName unused;
        return nameByBytes ((*options.placeholderNames)[nextPlaceholder++], unused);
    }

    // The name's entry, or null once the text has more names than the bound.
    NameEntry* nameOf (const char* name)
    {
        // Expat hands most names from storage of its own that stays put: a name met at the same
        // place as before is found without hashing it, once it reads the same.
        auto& recent = recentNames[((uintptr_t) name * 0x9E3779B97F4A7C15u) >> (64 - kRecentNameBits)];
        if (recent.at == name && isSameName (recent.name->first, name)) [[likely]]
            return recent.name;
        return nameByBytes (name, recent);
    }

    // Else by its bytes, with a hash cheaper than the map's: a tag's attribute names come from
    // storage that moves.
    [[gnu::noinline]] NameEntry* nameByBytes (std::string_view key, RecentName& recent)
    {
        uint32_t hash = 2166136261u;
        for (const char c : key)
            hash = (hash ^ (unsigned char) c) * 16777619u;
        const auto* name = key.data();
        auto*& seen = namesSeen[(hash ^ (hash >> 16)) % namesSeen.size()];
        if (seen != nullptr && seen->first == key)
        {
            recent = { name, seen };
            return seen;
        }
        if (const auto found = names.find (key); found != names.end())
        {
            recent = { name, &*found };
            seen = &*found;
            return &*found;
        }
        if (names.size() >= kMaxXmlNames)
        {
            refuse ("it uses more than " + juce::String ((int) kMaxXmlNames) + " different element and attribute names");
            return nullptr;
        }
        Name added { options.build ? juce::Identifier (juce::String::fromUTF8 (name, (int) key.size())) : juce::Identifier(), key.starts_with ("base64:"), {} };
        const auto entry = names.emplace (std::string (key), std::move (added)).first;
        recent = { name, &*entry };
        seen = &*entry;
        return &*entry;
    }

    void addChild (juce::XmlElement* child)
    {
        ++result.nodes;
        appendChild (child);
    }

    void appendChild (juce::XmlElement* child)
    {
        if (child == nullptr)
            return;
        auto& parent = open.back();
        *parent.nextChild = child;
        parent.nextChild = &nextElementOf (*child);
    }

    // The run of text so far becomes a text element when it holds more than whitespace.
    void endTextRun()
    {
        if (text.empty())
            return;
        if (options.build && ! open.empty())
        {
            if (isPlainWhitespace (text))
                return text.clear();
            bool counts = false;
            const auto content = stringOf (text.data(), text.size(), counts);
            if (! content)
                return;
            if (counts || containsNonWhitespace (*content))
                addChild (juce::XmlElement::createTextElement (*content));
        }
        else
        {
            if (options.unmended && holdsStandIn (text.data(), text.size()))
                return mendingNeeded();
            ++result.nodes;
        }
        text.clear();
    }

    void start (const char* name, const char** attributes)
    {
        endTextRun();
        if (stopped)
            return; // the text before it needs mending
        if (options.unmended && *attributes != nullptr && ! readsUnmended())
            return mendingNeeded();
        result.deepest = std::max (result.deepest, open.size() + 1);
        if (open.size() + 1 > options.maxNesting)
            return refuse ("it is nested deeper than " + juce::String ((int) kMaxXmlNesting) + " levels");
        auto* tag = isPlaceholder (name) ? placeholderName() : nameOf (name);
        if (tag == nullptr)
            return;
        ++result.nodes;
        juce::XmlElement* element = nullptr;
        if (options.build)
        {
            element = new juce::XmlElement (tag->second.pooled);
            if (open.empty())
                root.reset (element);
            else
                appendChild (element);
        }
        std::optional<AttributeList::Appender> appender;
        if (element != nullptr)
            appender.emplace (attributeListOf (*element));
        auto& layout = tag->second.lastAttributes;
        for (size_t i = 0; attributes[2 * i] != nullptr; ++i)
        {
            const auto** a = attributes + 2 * i;
            if (i == layout.size())
                layout.emplace_back();
            auto& last = layout[i];
            if (isPlaceholder (a[0]))
            {
                // Never found again by where expat keeps it: the same placeholder stands for other names.
                last = {};
                if ((last.name = placeholderName()) == nullptr)
                    return;
            }
            else if (last.at != a[0] || ! isSameName (last.name->first, a[0]))
            {
                last = {};
                if ((last.name = nameOf (a[0])) == nullptr)
                    return;
                last.at = a[0];
            }
            const auto& attributeName = last.name->second;
            ++result.nodes;
            if (appender)
            {
                if (last.value == nullptr || ! last.value->holds (a[1]))
                    if ((last.value = values.of (a[1], options.strictUtf8, options.unmended)) == nullptr)
                        return mendingNeeded();
                const auto& value = last.value->string;
                if (attributeName.binary && declaresMoreBytesThanItHolds (value.toRawUTF8()))
                    return refuse ("its attribute \"" + juce::String::fromUTF8 (last.name->first.c_str()) + "\" declares more bytes than it holds");
                appender->append (new AttributeNode (attributeName.pooled, value));
            }
            else
            {
                const auto valueLength = std::strlen (a[1]);
                if (options.unmended && holdsStandIn (a[1], valueLength))
                    return mendingNeeded();
                if (attributeName.binary && declaresMoreBytesThanItHolds (textOf (a[1], valueLength, options.strictUtf8).toRawUTF8()))
                    return refuse ("its attribute \"" + juce::String::fromUTF8 (last.name->first.c_str()) + "\" declares more bytes than it holds");
            }
        }
        open.push_back ({ element, element != nullptr ? &childListOf (*element) : nullptr });
    }

    void end()
    {
        endTextRun();
        if (stopped)
            return;
        open.pop_back();
        if (! open.empty())
            return;
        done = true;
        stop(); // what follows the document element is not read
    }

    // Expat may still call after being stopped: those calls are not for this tree.
    static TreeBuilder* reading (void* data)
    {
        auto& self = of (data);
        return self.stopped ? nullptr : &self;
    }

    static void XMLCALL onStart (void* data, const XML_Char* name, const XML_Char** attributes)
    {
        if (auto* self = reading (data))
            self->start (name, attributes);
    }

    static void XMLCALL onEnd (void* data, const XML_Char*)
    {
        if (auto* self = reading (data))
            self->end();
    }

    static void XMLCALL onText (void* data, const XML_Char* s, int length)
    {
        if (auto* self = reading (data))
            self->text.append (s, (size_t) length);
    }

    // A CDATA section is a text element of its own, kept even when empty or only whitespace.
    static void XMLCALL onCdataStart (void* data)
    {
        auto* self = reading (data);
        if (self == nullptr)
            return;
        // A section's line ends stay as they stand, which expat would not keep.
        if (self->options.unmended)
            return self->mendingNeeded();
        self->endTextRun();
    }

    static void XMLCALL onCdataEnd (void* data)
    {
        auto* reader = reading (data);
        if (reader == nullptr)
            return;
        auto& self = *reader;
        if (self.options.unmended && holdsStandIn (self.text.data(), self.text.size()))
            return self.mendingNeeded();
        if (self.options.build)
            self.addChild (juce::XmlElement::createTextElement (textOf (self.text.data(), self.text.size(), self.options.strictUtf8)));
        else
            ++self.result.nodes;
        self.text.clear();
    }

    static void XMLCALL onDocumentType (void* data, const XML_Char*, const XML_Char*, const XML_Char*, int hasInternalSubset)
    {
        auto& self = of (data);
        if (! self.options.documentTypeAllowed || hasInternalSubset)
            self.stop();
    }
};
} // namespace

XmlTreeRead readXmlTree (std::string_view text, const XmlTreeOptions& options)
{
    return TreeBuilder (options).run (std::span (&text, 1));
}

XmlTreeRead readXmlTree (std::initializer_list<std::string_view> pieces, const XmlTreeOptions& options)
{
    return TreeBuilder (options).run (std::span (pieces.begin(), pieces.size()));
}

XmlTreeRead readXmlTree (std::span<const std::string_view> pieces, const XmlTreeOptions& options)
{
    return TreeBuilder (options).run (pieces);
}

size_t xmlNestingDepth (const juce::String& text, size_t limit)
{
    XmlTreeOptions options;
    options.maxNesting = limit;
    options.build = false;
    options.documentTypeAllowed = true;
    return readXmlTree (text.toRawUTF8(), options).deepest;
}
