#include "framework/text/XmlTreeReader.h"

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
// checks); its nodes are the ones the element deletes.
namespace
{
template <auto Member>
struct AttributeListAccess
{
    friend auto& attributeListOf (juce::XmlElement& e) { return e.*Member; }
};
template struct AttributeListAccess<&juce::XmlElement::attributes>;
auto& attributeListOf (juce::XmlElement& e);

using AttributeList = std::remove_reference_t<decltype (attributeListOf (std::declval<juce::XmlElement&>()))>;
using AttributeNode = std::remove_reference_t<decltype (*std::declval<AttributeList&>().get())>;
} // namespace

void appendHeldXmlCharacter (std::string& out, juce::juce_wchar c)
{
    jassert ((c > 0 && c < 0x40) || (c >= 0xE000 && c < 0xE040));
    if (c >= 0xE000)
        out += kHeldXmlCharacterPrefix, out += '\x80'; // the character itself follows
    out += kHeldXmlCharacterPrefix;
    out += (char) (0x80 | (c & 0x3F));
}

namespace
{
juce::String textOf (const char* s, size_t length)
{
    const std::string_view text (s, length);
    if (text.find (kHeldXmlCharacterPrefix) == std::string_view::npos)
        return juce::String::fromUTF8 (s, (int) length);
    std::string restored;
    restored.reserve (length);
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
        if ((unsigned char) text[i + 2] >= 0xC0 || (c == 0 && i + 6 > length))
            restored.append (text.substr (i, 3)), i += 3; // no stand-in: as it is
        else if (c == 0)
            restored.append (text.substr (i + 3, 3)), i += 6; // a private character of the text's own
        else
            restored += (char) c, i += 3;
    }
    return juce::String::fromUTF8 (restored.data(), (int) restored.size());
}

// Values repeat ("-1", "0.5", "true"): a short one met before shares the string made for it (JUCE's
// strings are shared and never changed in place), which spares a copy and an allocation per
// attribute. A slot holds the last value of its hash.
class RecentValues
{
public:
    juce::String of (const char* s, size_t length)
    {
        if (length == 0 || length > kLongest)
            return textOf (s, length);
        uint32_t hash = 2166136261u;
        for (size_t i = 0; i < length; ++i)
            hash = (hash ^ (unsigned char) s[i]) * 16777619u;
        auto& slot = slots[(hash ^ (hash >> 16)) % slots.size()];
        if (slot.length != length || std::memcmp (slot.bytes.data(), s, length) != 0)
        {
            std::memcpy (slot.bytes.data(), s, length);
            slot.length = (uint8_t) length;
            slot.value = textOf (s, length);
        }
        return slot.value;
    }

private:
    static constexpr size_t kLongest = 16;
    struct Slot
    {
        std::array<char, kLongest> bytes {};
        uint8_t length = 0;
        juce::String value;
    };
    std::array<Slot, 256> slots {};
};

// Only spaces, tabs and line ends: the usual run between two tags, dropped without being made a string.
bool isPlainWhitespace (std::string_view bytes)
{
    return std::all_of (bytes.begin(), bytes.end(), [] (char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; });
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

// One read: expat's callbacks build the tree, level by level, with each element's children held
// until its end tag and then put in place from the last (prepending is at once).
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

    ~TreeBuilder()
    {
        XML_ParserFree (parser);
        for (auto& level : open)
        {
            for (auto* child : level.children)
                delete child;
            delete level.element;
        }
    }

    TreeBuilder (const TreeBuilder&) = delete;
    TreeBuilder& operator= (const TreeBuilder&) = delete;

    XmlTreeRead run (std::initializer_list<std::string_view> pieces)
    {
        auto status = XML_STATUS_OK;
        size_t left = pieces.size();
        for (const auto piece : pieces)
        {
            if (piece.size() > (size_t) INT_MAX)
                return std::move (result);
            status = XML_Parse (parser, piece.data(), (int) piece.size(), --left == 0 ? XML_TRUE : XML_FALSE);
            if (status != XML_STATUS_OK)
                break;
        }
        const bool stoppedAfterRoot = status == XML_STATUS_ERROR && XML_GetErrorCode (parser) == XML_ERROR_ABORTED && done;
        result.wellFormed = result.refusal.isEmpty() && (status == XML_STATUS_OK || stoppedAfterRoot) && done;
        if (result.wellFormed)
            result.root = std::move (root);
        result.names = names.size();
        return std::move (result);
    }

private:
    struct Level
    {
        juce::XmlElement* element = nullptr;
        std::vector<juce::XmlElement*> children;
    };

    const XmlTreeOptions& options;
    XML_Parser parser;
    XmlTreeRead result;
    using Names = std::unordered_map<std::string, juce::Identifier, NameHash, std::equal_to<>>;
    Names names; // node-based: entries stay where they are
    struct RecentName
    {
        const char* at = nullptr;
        const Names::value_type* name = nullptr;
    };
    std::array<RecentName, 64> recentNames {};
    std::array<const Names::value_type*, 256> namesSeen {};
    RecentValues values;
    std::vector<Level> open;
    std::unique_ptr<juce::XmlElement> root;
    std::string text;
    bool done = false;    // the document element has ended
    bool stopped = false; // nothing more is read: refused, or done

    static TreeBuilder& of (void* data) { return *static_cast<TreeBuilder*> (data); }

    void refuse (const juce::String& why)
    {
        if (result.refusal.isEmpty())
            result.refusal = why;
        stop();
    }

    void stop()
    {
        stopped = true;
        XML_StopParser (parser, XML_FALSE);
    }

    // The name's pooled identifier, or null once the text has more names than the bound.
    const juce::Identifier* nameOf (const char* name)
    {
        // Expat hands most names from storage of its own that stays put: a name met at the same
        // place as before is found without hashing it, once it reads the same.
        auto& recent = recentNames[((uintptr_t) name >> 3) % recentNames.size()];
        if (recent.at == name && std::strcmp (recent.name->first.c_str(), name) == 0)
            return &recent.name->second;
        // Else by its bytes, with a hash cheaper than the map's: a tag's attribute names come from
        // storage that moves.
        uint32_t hash = 2166136261u;
        size_t length = 0;
        for (; name[length] != 0; ++length)
            hash = (hash ^ (unsigned char) name[length]) * 16777619u;
        const std::string_view key (name, length);
        auto*& seen = namesSeen[(hash ^ (hash >> 16)) % namesSeen.size()];
        if (seen != nullptr && seen->first == key)
        {
            recent = { name, seen };
            return &seen->second;
        }
        if (const auto found = names.find (key); found != names.end())
        {
            recent = { name, &*found };
            seen = &*found;
            return &found->second;
        }
        if (names.size() >= kMaxXmlNames)
        {
            refuse ("it uses more than " + juce::String ((int) kMaxXmlNames) + " different element and attribute names");
            return nullptr;
        }
        const auto added = names.emplace (std::string (key), options.build ? juce::Identifier (juce::String::fromUTF8 (name)) : juce::Identifier());
        recent = { name, &*added.first };
        seen = &*added.first;
        return &added.first->second;
    }

    void addChild (juce::XmlElement* child)
    {
        ++result.nodes;
        if (child != nullptr)
            open.back().children.push_back (child);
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
            const auto content = textOf (text.data(), text.size());
            if (containsNonWhitespace (content))
                addChild (juce::XmlElement::createTextElement (content));
        }
        else
        {
            ++result.nodes;
        }
        text.clear();
    }

    void start (const char* name, const char** attributes)
    {
        endTextRun();
        result.deepest = std::max (result.deepest, open.size() + 1);
        if (open.size() + 1 > options.maxNesting)
            return refuse ("it is nested deeper than " + juce::String ((int) kMaxXmlNesting) + " levels");
        const auto* tag = nameOf (name);
        if (tag == nullptr)
            return;
        ++result.nodes;
        std::unique_ptr<juce::XmlElement> element (options.build ? new juce::XmlElement (*tag) : nullptr);
        std::optional<AttributeList::Appender> appender;
        if (element != nullptr)
            appender.emplace (attributeListOf (*element));
        for (auto** a = attributes; *a != nullptr; a += 2)
        {
            const auto* attributeName = nameOf (a[0]);
            if (attributeName == nullptr)
                return;
            ++result.nodes;
            const auto valueLength = std::strlen (a[1]);
            if (std::strncmp (a[0], "base64:", 7) == 0 && declaresMoreBytesThanItHolds (textOf (a[1], valueLength).toRawUTF8()))
                return refuse ("its attribute \"" + juce::String::fromUTF8 (a[0]) + "\" declares more bytes than it holds");
            if (appender)
                appender->append (new AttributeNode (*attributeName, values.of (a[1], valueLength)));
        }
        open.push_back ({ element.release(), {} });
    }

    void end()
    {
        endTextRun();
        auto level = std::move (open.back());
        open.pop_back();
        std::unique_ptr<juce::XmlElement> element (level.element);
        if (element != nullptr)
            for (auto it = level.children.rbegin(); it != level.children.rend(); ++it)
                element->prependChildElement (*it);
        if (! open.empty())
            return open.back().children.push_back (element.release());
        root = std::move (element);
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
        if (auto* self = reading (data))
            self->endTextRun();
    }

    static void XMLCALL onCdataEnd (void* data)
    {
        auto* reader = reading (data);
        if (reader == nullptr)
            return;
        auto& self = *reader;
        if (self.options.build)
            self.addChild (juce::XmlElement::createTextElement (textOf (self.text.data(), self.text.size())));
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
    return TreeBuilder (options).run ({ text });
}

XmlTreeRead readXmlTree (std::initializer_list<std::string_view> pieces, const XmlTreeOptions& options)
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
