#include "framework/text/WrappedXml.h"
#include "framework/text/XmlNesting.h"
#include "support/XmlTreeDepth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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

namespace
{
// Elements nested levels deep.
juce::String nested (int levels, const std::string& tag = "a")
{
    std::string open, close;
    for (int i = 0; i < levels; ++i)
    {
        open += "<" + tag + ">";
        close += "</" + tag + ">";
    }
    return juce::String (open + close);
}
} // namespace

// The depth of a well-formed document: tags inside comments, CDATA and references do not count.
TEST (XmlNesting, CountsLevelsOfADocument)
{
    constexpr size_t limit = 8;
    const std::pair<juce::String, size_t> cases[] = {
        { "", 0 },
        { "<a/>", 1 },
        { "<a><b/><c><d/></c><e/></a>", 3 },
        { "<?xml version=\"1.0\"?><!-- <x><x> --><!DOCTYPE a><a><b/></a>", 2 },
        { "<a><!-- <b><b><b> --><b/></a>", 2 },
        { "<a><![CDATA[<b><b></b>]]><b><c/></b></a>", 3 },
        { "<a>&lt;b&gt;&#60;b>&#x3c;b><b/></a>", 2 },
        { nested ((int) limit), limit },
        { nested ((int) limit + 1), limit + 1 },
        { nested (100000), limit + 1 },
    };
    for (const auto& [text, depth] : cases)
    {
        EXPECT_EQ (xmlNestingDepth (text, limit), depth) << text;
        if (depth <= limit && text.isNotEmpty())
            EXPECT_EQ (xmlTreeDepth (*juce::parseXML (text)), depth) << text;
    }
}

// No reader of ours hands the parser a text nested deeper than the bound: at the bound it reads,
// one level over it and far over it (where the parser would end the thread's stack) it is refused
// with a reason, for each form.
TEST (XmlNesting, ReadersParseUpToTheBoundAndRefuseDeeper)
{
    const auto bound = (int) kMaxXmlNesting;
    for (const int levels : { bound, bound + 1, 100000 })
    {
        SCOPED_TRACE (levels);
        const auto text = nested (levels);
        const bool reads = levels <= bound;
        EXPECT_EQ (parseXmlText (text) != nullptr, reads);
        EXPECT_EQ (parseForeignXmlText (text) != nullptr, reads);
        const auto wrapped = parseWrappedXml (text);
        EXPECT_EQ (wrapped != nullptr, reads);
        if (wrapped != nullptr)
            EXPECT_EQ (xmlTreeDepth (*wrapped), (size_t) levels + 1);
        for (const auto form : { XmlForm::document, XmlForm::wrapped })
            EXPECT_EQ (xmlFileReadRefusal (text, form), reads ? "" : "it is nested deeper than 256 levels");
    }
    // Siblings are not levels: a wrapped file of many elements side by side reads.
    std::string many;
    for (int i = 0; i < 10000; ++i)
        many += nested (3).toStdString();
    EXPECT_EQ (xmlFileReadRefusal (juce::String (many), XmlForm::wrapped), "");
    ASSERT_NE (parseWrappedXml (juce::String (many)), nullptr);
}

namespace
{
std::string opened (int levels)
{
    std::string text;
    for (int i = 0; i < levels; ++i)
        text += "<a>";
    return text;
}

// One element with that many attributes named "<prefix>0", "<prefix>1" ...
std::string manyNames (size_t count, const char* prefix = "b")
{
    std::string text = "<a";
    for (size_t i = 0; i < count; ++i)
        text += " " + std::string (prefix) + std::to_string (i) + "=\"\"";
    return text + "/>";
}
} // namespace

// Shapes on which JUCE's parser searched the rest of the text again at every level it left are
// read in one pass: they are not well-formed, and read as nothing. A text
// of more different names than the bound, or a "base64:" value declaring more bytes than it holds,
// is refused with the reason. Just inside each bound the text reads.
TEST (XmlReading, HostileShapesAreReadInOnePassOrRefusedWithTheReason)
{
    const std::string megabyte (1 << 20, 'x');
    struct Case
    {
        const char* what;
        std::string text;
        const char* why;
    };
    const Case cases[] = {
        { "a \"</\" never closed inside 255 levels", opened (255) + "</" + megabyte, "" },
        { "comments never closed, one more at each of 255 levels", opened (255) + [] {
              std::string comments;
              for (int i = 0; i < 255; ++i)
                  comments += "<!--";
              return comments;
          }() + megabyte,
          "" },
        { "an element of more new names than the bound", [] {
              std::string elements = "<a>";
              for (size_t i = 0; i < kMaxXmlNames; ++i)
                  elements += "<t" + std::to_string (i) + "/>";
              return elements + "</a>";
          }(),
          "it uses more than 10000 different element and attribute names" },
        { "one attribute name more than the bound", manyNames (kMaxXmlNames + 1),
          "it uses more than 10000 different element and attribute names" },
        { "twice the bound of new attribute names in one tag", manyNames (2 * kMaxXmlNames) + megabyte,
          "it uses more than 10000 different element and attribute names" },
        { "a binary value declaring a gigabyte", "<a base64:x=\"1000000000.AAAA\"/>",
          "its attribute \"base64:x\" declares more bytes than it holds" },
        { "a binary value declaring a negative size", "<a base64:x=\"-1.AAAA\"/>",
          "its attribute \"base64:x\" declares more bytes than it holds" },
        { "a binary value whose size a reference spells", "<a base64:x=\"&#57;9.AAAA\"/>",
          "its attribute \"base64:x\" declares more bytes than it holds" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const juce::String text (c.text);
        EXPECT_EQ (xmlFileReadRefusal (text, XmlForm::document), c.why);
        EXPECT_EQ (parseXmlText (text), nullptr);
        EXPECT_EQ (xmlFileReadRefusal (text, XmlForm::wrapped), c.why);
        EXPECT_EQ (parseWrappedXml (text), nullptr);
    }

    // One name given again and again is one name: a tag of as many attributes as the bound of names
    // reads, every attribute kept, as JUCE's parser kept them; one more is refused.
    std::string repeated = "<a";
    for (size_t i = 0; i < kMaxXmlNames; ++i)
        repeated += " b=\"" + std::to_string (i) + "\"";
    for (const auto form : { XmlForm::document, XmlForm::wrapped })
    {
        auto tree = readXmlFileText (juce::String (repeated + "/>"), form).root;
        ASSERT_NE (tree, nullptr);
        auto* a = form == XmlForm::wrapped ? tree->getFirstChildElement() : tree.get();
        EXPECT_EQ (a->getNumAttributes(), (int) kMaxXmlNames);
        EXPECT_EQ (a->getAttributeName ((int) kMaxXmlNames - 1), "b");
        EXPECT_EQ (a->getAttributeValue ((int) kMaxXmlNames - 1), juce::String (kMaxXmlNames - 1));
        EXPECT_EQ (xmlFileReadRefusal (juce::String (repeated + " b=\"\"/>"), form), "it gives the element <a> more than 10000 attributes");
    }

    // Just inside: as many names as the bound, a binary value of its own size.
    EXPECT_EQ (xmlFileReadRefusal (juce::String (manyNames (kMaxXmlNames - 1)), XmlForm::document), "") << "with the element's own";
    EXPECT_NE (parseXmlText (juce::String (manyNames (kMaxXmlNames - 1))), nullptr);
    EXPECT_EQ (xmlFileReadRefusal (juce::String (manyNames (kMaxXmlNames - 2, "base64:")), XmlForm::wrapped), "")
        << "binary names without a size";
    const auto binary = parseXmlText ("<a base64:x=\"3.AAAA\"/>");
    ASSERT_NE (binary, nullptr);
    EXPECT_EQ (binary->getStringAttribute ("base64:x"), "3.AAAA");
}
