// libFuzzer target: any bytes as the text of an XML file, read by the readers every file of ours
// goes through (a whole document, and wrapped as bank files and the universe configuration are),
// beside the way they were read before: JUCE's parser, given the text with its processing
// instructions taken out. Where the text is of the kind both ways read alike (no comment, CDATA,
// declaration or instruction, every "&" a known entity or a reference of at most 7 digits: JUCE's
// parser forgets an error it met once it meets an unknown name; few enough elements for JUCE's
// recursion), whatever both read gives the same tree; the reader's refusals are only the
// ones it names; the tree it builds never holds more nodes than its text has bytes; and it reads the
// text exactly as it does when it mends every text first.
#include "framework/text/TextBytes.h"
#include "framework/text/WrappedXml.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

namespace
{
bool bothWaysReadAlike (std::string_view bytes)
{
    if (bytes.find ("<!") != std::string_view::npos || bytes.find ("<?") != std::string_view::npos
        || std::count (bytes.begin(), bytes.end(), '<') > 200 || hasStrayAmpersand (bytes))
        return false;
    for (size_t at = bytes.find ('&'); at != std::string_view::npos; at = bytes.find ('&', at + 1))
    {
        const auto name = bytes.substr (at + 1, bytes.find (';', at) - at - 1);
        std::string lower (name);
        for (auto& c : lower)
            c = (char) std::tolower ((unsigned char) c);
        const bool known = lower == "amp" || lower == "quot" || lower == "apos" || lower == "lt" || lower == "gt";
        if (name.starts_with ('#') ? name.size() > 9 /* "#x" and 7 digits */ : ! known)
            return false;
    }
    return true;
}

void check (const juce::String& text, XmlForm form)
{
    const auto now = readXmlFileText (text, form);
    if (now.refusal.isNotEmpty() && now.root != nullptr)
        __builtin_trap();
    if (now.refusal.isNotEmpty() && ! now.refusal.startsWith ("it is nested deeper than ")
        && ! now.refusal.startsWith ("it uses more than ") && ! now.refusal.startsWith ("its attribute \"base64:"))
        __builtin_trap();
    if (now.nodes > (size_t) xmlTextForParser (text, form).getNumBytesAsUTF8())
        __builtin_trap();
    // Read as it stands or mended, whichever the reader chose: the same as always mended.
    const auto mended = readMendedXmlFileText (text, form);
    if (now.refusal != mended.refusal || now.nodes != mended.nodes || now.names != mended.names || (now.root == nullptr) != (mended.root == nullptr)
        || (now.root != nullptr && ! now.root->isEquivalentTo (mended.root.get(), false)))
        __builtin_trap();
    if (now.root == nullptr || ! bothWaysReadAlike (text.toRawUTF8()))
        return;
    const auto before = juce::parseXML (form == XmlForm::wrapped ? "<ROOT>" + text + "</ROOT>" : text);
    if (before != nullptr && ! now.root->isEquivalentTo (before.get(), false))
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = textFromBytes (reinterpret_cast<const char*> (data), size);
    check (text, XmlForm::document);
    check (text, XmlForm::wrapped);
    return 0;
}
