// libFuzzer target: any bytes as the text of an XML file, read by the readers every file of ours
// goes through (a whole document, and wrapped as bank files and the universe configuration are),
// beside the way they were read before (support/EarlierXmlReading.h: JUCE's parser, given the text
// as the program prepared it). Wherever the earlier way read the text, the reader gives its tree,
// but where it differs on purpose; the reader's refusals are only the bounds it names, and a text
// not read says where and why; the tree it builds never holds more nodes than the text it gives
// expat has bytes; and it reads the text exactly as it does when it mends every text first.
// JUCE's parser recurses once per level: it is given only texts of few enough elements.
#include "framework/text/TextBytes.h"
#include "framework/text/WrappedXml.h"
#include "support/EarlierXmlReading.h"

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace
{
void check (const juce::String& text, XmlForm form)
{
    const auto now = readXmlFileText (text, form);
    if (now.refusal.isNotEmpty() && now.root != nullptr)
        __builtin_trap();
    if (now.refusal.isNotEmpty() && ! now.refusal.startsWith ("it is nested deeper than ")
        && ! now.refusal.startsWith ("it uses more than ") && ! now.refusal.startsWith ("its attribute \"base64:")
        && ! now.refusal.startsWith ("it gives the element "))
        __builtin_trap();
    if (now.root == nullptr && xmlReadFailure (now).isEmpty())
        __builtin_trap();
    if (now.nodes > (size_t) xmlTextForParser (text, form).getNumBytesAsUTF8())
        __builtin_trap();
    // Read as it stands or mended, whichever the reader chose: the same as always mended.
    const auto mended = readMendedXmlFileText (text, form);
    if (now.refusal != mended.refusal || now.slip != mended.slip || now.nodes != mended.nodes || now.names != mended.names
        || (now.root == nullptr) != (mended.root == nullptr) || (now.root != nullptr && ! now.root->isEquivalentTo (mended.root.get(), false)))
        __builtin_trap();
    const std::string_view bytes (text.toRawUTF8());
    if (std::count (bytes.begin(), bytes.end(), '<') > 200 || now.refusal.isNotEmpty())
        return;
    juce::String lastError;
    const auto before = earlier_xml::read (text, form, &lastError);
    if (before == nullptr || earlier_xml::readerDiffersOnPurpose (text, now, lastError))
        return;
    if (now.root == nullptr || ! now.root->isEquivalentTo (before.get(), false))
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
