// libFuzzer target: any bytes as an XML text, as it stands and as a reader wraps it (bank files,
// the universe configuration). The reader never recurses, whatever the nesting: no tree it gives
// is deeper than its limit, the depth it measures without building a tree is the depth of the tree
// it builds, and a text nested past the limit is refused with the reason.
#include "framework/text/TextBytes.h"
#include "framework/text/XmlTreeReader.h"
#include "support/XmlTreeDepth.h"

#include <cstdint>

namespace
{
// A limit that short inputs nest past.
constexpr size_t kLimit = 48;

void check (const juce::String& text)
{
    XmlTreeOptions options;
    options.maxNesting = kLimit;
    options.documentTypeAllowed = true; // as the measure takes it
    const auto read = readXmlTree (text.toRawUTF8(), options);
    const auto depth = xmlNestingDepth (text, kLimit);
    if (depth > kLimit + 1 || depth != read.deepest)
        __builtin_trap();
    if (depth > kLimit && (read.root != nullptr || ! read.refusal.startsWith ("it is nested deeper than ")))
        __builtin_trap();
    if (read.root != nullptr && xmlTreeDepth (*read.root) != depth)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const auto text = textFromBytes (reinterpret_cast<const char*> (data), size);
    check (text);
    check ("<ROOT>" + text + "</ROOT>");
    return 0;
}
