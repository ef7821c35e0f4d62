#include "framework/WrappedXml.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
juce::String fromBytes (const std::string& bytes)
{
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}
} // namespace

// Text that is not valid UTF-8 (an older 8-bit file, or bytes cut short) is read one character per
// byte instead of being handed to the parser, which reads past the end of such text.
TEST (WrappedXml, TextThatIsNotUtf8IsReadAsLatin1)
{
    struct Case
    {
        std::string bytes;
        juce::String name;
    };
    const Case cases[] = {
        { "<P name=\"Caf\xC3\xA9\"/>", juce::String::fromUTF8 ("Caf\xC3\xA9") },       // UTF-8 stays as it is
        { "<P name=\"Caf\xE9\"/>", juce::String::fromUTF8 ("Caf\xC3\xA9") },           // Latin-1 e acute
        { "<P name=\"\xF4\xF4\xF4\"/>", juce::String::fromUTF8 ("\xC3\xB4\xC3\xB4\xC3\xB4") }, // lead bytes only
        { "<P name=\"x\xFF\"/>", juce::String::fromUTF8 ("x\xC3\xBF") },               // never a UTF-8 byte
        { "<P name=\"\xE0\xDF\"/>", juce::String::fromUTF8 ("\xC3\xA0\xC3\x9F") },      // a lead byte with a wrong second byte
    };
    for (const auto& c : cases)
    {
        const auto xml = parseXmlText (fromBytes (c.bytes));
        ASSERT_NE (xml, nullptr) << c.bytes;
        EXPECT_EQ (xml->getStringAttribute ("name"), c.name) << c.bytes;
        const auto wrapped = parseWrappedXml (fromBytes (c.bytes));
        ASSERT_NE (wrapped, nullptr);
        ASSERT_NE (wrapped->getFirstChildElement(), nullptr);
        EXPECT_EQ (wrapped->getFirstChildElement()->getStringAttribute ("name"), c.name);
    }
    // A multi-byte sequence cut off by the end of the text.
    const auto cut = parseXmlText (fromBytes ("<P/>\xE2\x82"));
    if (cut != nullptr)
        EXPECT_TRUE (cut->hasTagName ("P"));
}

// Texts the XML parser mishandles (it reads past the end of a text that stops inside a character
// reference, never returns after an instruction followed by text, expands a document type's entities
// without bound) are refused or mended; ordinary texts read as they stand.
TEST (WrappedXml, HazardsAreRefusedAndOrdinaryTextsRead)
{
    const juce::String svgHead = "<?xml version=\"1.0\"?>\n<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" "
                                 "\"http://www.w3.org/Graphics/SVG/1.1/DTD/svg11.dtd\">\n";
    struct Case
    {
        const char* what;
        juce::String text;
        bool ours, foreign;   // whether parseXmlText and parseForeignXmlText read it
    };
    const Case cases[] = {
        { "element", "<A b=\"1\">text</A>", true, true },
        { "declaration", "<?xml version=\"1.0\"?><A/>", true, true },
        { "instruction followed by text", "<A><?pi x?>text</A>", true, true },
        { "hex reference ended", "<A>&#x41;</A>", true, true },
        { "bytes that are not UTF-8", fromBytes ("<A b=\"Caf\xE9\"/>"), true, true },
        { "hex reference at the end", "<A>&#x4", false, false },
        { "hex reference of eight digits at the end", "<A>&#x00000041", false, false },
        { "hex reference before an unfinished instruction", "<A>&#x4<?pi", false, false },
        { "instruction formed where another is taken out, then text", "<A><<?x?>?pi x?>text</A>", true, true },
        { "document type naming its definition", svgHead + "<svg/>", false, true },
        { "document type with entities", "<!DOCTYPE A [<!ENTITY a \"aa\"><!ENTITY b \"&a;&a;\">]><A>&b;</A>", false, false },
        { "document type never closed", "<!DOCTYPE A", false, false },
        { "stray ampersand before an element with a reference the semicolon cuts", "<A>&<B>&#x;</B></A>", true, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (parseXmlText (c.text) != nullptr, c.ours);
        EXPECT_EQ (parseForeignXmlText (c.text) != nullptr, c.foreign);
    }
    // A stray "&" is read as itself; well-formed references keep their meaning.
    const auto stray = parseXmlText ("<A n=\"a & b &amp; &#65;&#x42; &lt;\">x &<B/>&#x;y &c d;</A>");
    ASSERT_NE (stray, nullptr);
    EXPECT_EQ (stray->getStringAttribute ("n"), "a & b & AB <");
    EXPECT_NE (stray->getChildByName ("B"), nullptr);
    EXPECT_EQ (stray->getAllSubText(), "x &&#x;y &c d;");
    const auto wrapped = parseWrappedXml ("&<B>&#x;</B>");
    ASSERT_NE (wrapped, nullptr);
    ASSERT_NE (wrapped->getChildByName ("B"), nullptr);
    EXPECT_EQ (wrapped->getChildByName ("B")->getAllSubText(), "&#x;");

    const auto svg = parseForeignXmlText (svgHead + "<svg width=\"4\"><?pi x?>text</svg>");
    ASSERT_NE (svg, nullptr);
    EXPECT_EQ (svg->getIntAttribute ("width"), 4);
    EXPECT_EQ (svg->getAllSubText(), "text");
}
