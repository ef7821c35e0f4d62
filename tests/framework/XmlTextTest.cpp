#include "framework/WrappedXml.h"

#include <gtest/gtest.h>

// Texts the XML parser mishandles (it reads past the end of a text that stops inside a character
// reference, never returns after an instruction followed by text, expands a document type's entities
// without bound) are refused or mended; ordinary texts read as they stand.
TEST (XmlText, HazardsAreRefusedAndOrdinaryTextsRead)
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
        { "hex reference at the end", "<A>&#x4", false, false },
        { "hex reference of eight digits at the end", "<A>&#x00000041", false, false },
        { "document type naming its definition", svgHead + "<svg/>", false, true },
        { "document type with entities", "<!DOCTYPE A [<!ENTITY a \"aa\"><!ENTITY b \"&a;&a;\">]><A>&b;</A>", false, false },
        { "document type never closed", "<!DOCTYPE A", false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        EXPECT_EQ (parseXmlText (c.text) != nullptr, c.ours);
        EXPECT_EQ (parseForeignXmlText (c.text) != nullptr, c.foreign);
    }
    const auto svg = parseForeignXmlText (svgHead + "<svg width=\"4\"><?pi x?>text</svg>");
    ASSERT_NE (svg, nullptr);
    EXPECT_EQ (svg->getIntAttribute ("width"), 4);
    EXPECT_EQ (svg->getAllSubText(), "text");
}
