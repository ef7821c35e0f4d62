// libFuzzer target: any bytes as an XML text, measured for its nesting the way every reader of ours
// measures a text before it hands it to JUCE's recursive XML parser. The measure ends, and where it
// says the parser returns within its limit the parser does (without reading past the text: the
// sanitizers watch), and the tree it builds, if any, is exactly as deep as measured. Both the text
// as it stands and the text as a reader wraps it (bank files, the universe configuration).
#include "framework/text/TextBytes.h"
#include "framework/text/XmlNesting.h"
#include "support/XmlTreeDepth.h"

#include <cstdint>

namespace
{
// A limit low enough that the parser's recursion stays shallow under the sanitizers and that short
// inputs nest past it.
constexpr size_t kLimit = 48;

void check (const juce::String& text)
{
    const auto depth = xmlNestingDepth (text, kLimit);
    if (depth > kLimit + 1)
        __builtin_trap();
    if (depth > kLimit)
        return;
    const auto parsed = juce::XmlDocument::parse (text);
    if (parsed != nullptr && xmlTreeDepth (*parsed) != depth)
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
