// libFuzzer target: any bytes as the text of an XML file, read by the readers every file of ours
// goes through (a whole document, and wrapped as bank files and the universe configuration are),
// beside the way they read before their work was bounded: the text as mended for JUCE's parser,
// measured only for its nesting, then parsed. Whatever both read gives the same tree; what only the
// earlier way read is refused now for the work the parser would repeat, its attribute names or a
// binary value's declared size, never for anything else; and what is read now costs the parser no
// more repeated searching than the bound.
#include "framework/text/TextBytes.h"
#include "framework/text/WrappedXml.h"
#include "framework/text/XmlNesting.h"

#include <cstdint>

namespace
{
void check (const juce::String& text, XmlForm form)
{
    const size_t wrappers = form == XmlForm::wrapped ? 1 : 0;
    const auto prepared = xmlTextForParser (text, form);
    std::unique_ptr<juce::XmlElement> before;
    if (prepared.isNotEmpty() && xmlNestingDepth (prepared, kMaxXmlNesting + wrappers) <= kMaxXmlNesting + wrappers)
        before = juce::parseXML (prepared);
    const auto now = form == XmlForm::wrapped ? parseWrappedXml (text) : parseXmlText (text);
    if (now != nullptr && (before == nullptr || ! now->isEquivalentTo (before.get(), false)))
        __builtin_trap();
    const auto why = xmlFileReadRefusal (text, form);
    if (before != nullptr && now == nullptr
        && ! (why.startsWith ("it has a ") || why.startsWith ("it uses more than ") || why.startsWith ("its attribute \"base64:")))
        __builtin_trap();
    if (now != nullptr && xmlReadCost (prepared, kMaxXmlNesting + wrappers).searchedAgain > prepared.getNumBytesAsUTF8() + kXmlSearchAllowance)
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
