// The XML reader gives the trees JUCE's own parser gave for every file this system ships, keeps
// as a fixture, or writes, and for every text it read beyond XML: the earlier way of reading
// (support/EarlierXmlReading.h) lives on here as the reference.
#include "framework/files/BoundedRead.h"
#include "framework/presets/PresetFile.h"
#include "framework/text/WrappedXml.h"
#include "framework/text/XmlNesting.h"
#include "support/EarlierXmlReading.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Both forms: where the earlier way read the text, the reader now gives the same tree (but where
// it differs on purpose). Returns how many trees were compared.
int expectSameTrees (const juce::String& text, const juce::String& what)
{
    int compared = 0;
    for (const auto form : { XmlForm::document, XmlForm::wrapped })
    {
        juce::String lastError;
        const auto before = earlier_xml::read (text, form, &lastError);
        if (before == nullptr)
            continue;
        const auto now = readXmlFileText (text, form);
        if (earlier_xml::readerDiffersOnPurpose (text, now, lastError))
            continue;
        EXPECT_NE (now.root, nullptr) << what << (form == XmlForm::wrapped ? " wrapped: " : ": ") << xmlReadFailure (now);
        if (now.root == nullptr)
            continue;
        EXPECT_TRUE (now.root->isEquivalentTo (before.get(), false))
            << what << (form == XmlForm::wrapped ? " wrapped" : "") << "\nnow:    " << now.root->toString().toStdString()
            << "\nbefore: " << before->toString().toStdString();
        ++compared;
    }
    return compared;
}

juce::String asFileText (const std::string& bytes)
{
    return fileBytesAsText (juce::MemoryBlock (bytes.data(), bytes.size()));
}
} // namespace

TEST (XmlReadersAgree, EveryShippedFileAndFixtureReadsAsBefore)
{
    int files = 0, trees = 0;
    for (const char* folder : { "tests/fixtures", "resources" })
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File (PELLARO_SOURCE_DIR).getChildFile (folder), true, "*",
                                                                juce::File::findFiles))
        {
            juce::MemoryBlock bytes;
            if (! entry.getFile().loadFileAsData (bytes) || ! juce::String (fileBytesAsText (bytes)).containsChar ('<'))
                continue;
            ++files;
            trees += expectSameTrees (fileBytesAsText (bytes), entry.getFile().getFullPathName());
        }
    EXPECT_GE (files, 8);
    EXPECT_GE (trees, 8);
}

// Values and texts of every character JUCE's writer escapes, written as the presets, bank files and
// the universe configuration are (CR LF, long lines broken), and as a host's state chunk (a
// trailing NUL), in UTF-8 with and without its mark and in UTF-16 either way round with its mark.
TEST (XmlReadersAgree, WhatTheWriterWritesReadsAsBefore)
{
    juce::String every;
    for (juce::juce_wchar c = 1; c < 128; ++c)
        every += juce::String::charToString (c);
    every += juce::String::charToString (0xFFFE) + juce::String::charToString (0xFFFF); // written as references XML has no character for
    every += juce::String::fromUTF8 ("caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5 \xF4\x8F\xBF\xBD \xEE\x80\x80\xEE\x80\x81\xEE\x80\xA6\xEE\x80\xBF\xEE\x81\x80"
                                     " ]]> &amp; &#10; &nbsp;");

    juce::XmlElement root ("HarnwickPreset");
    root.setAttribute ("name", every);
    root.setAttribute ("tabs", "\t\r\n  \r \n");
    auto* params = root.createNewChildElement ("Params");
    for (int i = 0; i < 300; ++i)
        params->createNewChildElement ("Param")->setAttribute ("nm", juce::String (i) + every.substring (i % 100, i % 100 + 5));
    root.createNewChildElement ("Script")->addTextElement (every + "\r\nline two\rline three\n"); // read with LF line ends
    root.createNewChildElement ("Space")->addTextElement (" \r\n\t ");
    auto* mixed = root.createNewChildElement ("Mixed");
    mixed->addTextElement ("before ");
    mixed->createNewChildElement ("b")->setAttribute ("v", "<&>\"'");
    mixed->addTextElement (" after");

    const auto written = xmlDocumentText (root, true);
    const auto utf8 = written.toStdString();
    std::vector<std::pair<const char*, std::string>> files = {
        { "UTF-8", utf8 },
        { "UTF-8 with its mark", "\xEF\xBB\xBF" + utf8 },
        { "a state chunk", utf8 + std::string (1, '\0') },
        { "without the declaration, LF only", xmlDocumentText (root, false).replace ("\r\n", "\n").toStdString() },
    };
    for (const bool bigEndian : { false, true })
    {
        std::string utf16 = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
        const auto* units = written.toUTF16().getAddress();
        for (size_t i = 0; units[i] != 0; ++i)
        {
            const char high = (char) (units[i] >> 8), low = (char) (units[i] & 0xFF);
            utf16 += bigEndian ? std::string { high, low } : std::string { low, high };
        }
        files.push_back ({ bigEndian ? "UTF-16 big-endian" : "UTF-16 little-endian", utf16 });
    }
    for (const auto& [what, bytes] : files)
    {
        const auto text = asFileText (bytes);
        EXPECT_EQ (expectSameTrees (text, what), 2) << what;
        const auto now = parseXmlText (text);
        ASSERT_NE (now, nullptr) << what;
        EXPECT_EQ (now->getStringAttribute ("name"), every) << what;
        EXPECT_EQ (now->getStringAttribute ("tabs"), "\t\r\n  \r \n") << what;
        EXPECT_EQ (now->getChildByName ("Params")->getNumChildElements(), 300) << what;
    }
}

// Comments inside text, CDATA, entities of any case, unknown names, character references of every
// kind, stray ampersands, processing instructions anywhere: hand-made texts read as before.
TEST (XmlReadersAgree, HandMadeTextsReadAsBefore)
{
    const char* texts[] = {
        "<a>one <!-- a comment --> run &amp; <![CDATA[ kept <as> it &amp; is ]]> then\r\n text <b/>  <!-- --> </a>",
        "<a v='&AMP;&Lt;&gt;&QUOT;&apos;' w=\"&nbsp;&copy;\">&Amp;&unknown;&#65;&#x42;&#X43;&#0;x&#27;&#x1F;</a>",
        "<a v=\"tab\there\nline\r\nend\" w='&#9;&#10;&#13;'>x</a>",
        "<a>&#32;&#10;<b/>&#32;x&#32;</a>",
        "<a v=\"&#xE000;&#57345;&#xE026;\xEE\x80\xA6\">&#xE03F;\xEE\x80\x80&#xE040;</a>",
        "<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<!-- first -->\n<a><?pi inside?>text<?pi?></a>\n<?after?>",
        "  \r\n<a x=\"1\"   y = '2' >\r\n  <b  />\r\n</a >  ",
        "<a>trailing</a><b>what follows is not read</b>",
        "<a xmlns:p=\"urn:x\"><p:b p:c=\"1\"/></a>",
        "<a><![CDATA[]]><![CDATA[  ]]></a>",
    };
    for (const char* text : texts)
        EXPECT_GE (expectSameTrees (juce::String::fromUTF8 (text), text), 1) << text;
}

// Most texts reach expat as they stand, the rest mended: every text reads exactly as the mended
// reading reads it (the same tree or none, the same refusal, names and nodes), both forms. Among
// them what expat would read as it stands but differently: a tab or line end inside a value (a
// space to expat, which also changes what a "base64:" value holds), a private character of the
// text's own or from a reference (the reader's stand-ins), a line end in a CDATA section; and
// names beyond ASCII, or like the mending's placeholders.
TEST (XmlReadersAgree, TextsReadAsTheyStandOrMendedGiveTheSame)
{
    std::string deep = "<a v='\t'>";
    for (int i = 0; i < 300; ++i)
        deep += "<n>";
    std::string manyValues = "<a";
    for (size_t i = 0; i <= kMaxXmlNames; ++i)
        manyValues += " a" + std::to_string (i) + "=\"\"";
    const std::string texts[] = {
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<a x=\"1\" y='2'>\r\n  <b c=\"&lt;&amp;&gt;&quot;&apos;&#65;&#x42;\"/>text &lt; more\r\n</a>\r\n",
        "<a v=\"tab\there\" w='line\nend' x=\"cr\r\nlf\">t</a>",
        "<a\r\n  v=\"1\"\r\n\tw='2'\r\n/>",
        "<a base64:x=\"15.\r\n\r\n\r\n\r\n\r\n\r\n\r\n\"/>",
        "<a base64:x=\"9.\t\t\t\t\t\t\t\t\"/>",
        "<a v=\"\xEE\x80\x81\" w=\"x\xEE\x80\x80y\">\xEE\x80\xBF</a>",
        "<a v=\"a value longer than sixteen bytes \xEE\x80\x81\"/>",
        "<a v=\"&#xE001;\" w=\"&#57345;\">&#xE03F;<![CDATA[\xEE\x80\x81]]></a>",
        "<a>one > two</a>",
        "<a>one ]]> two</a>",
        "<a>&</a>",
        "<a v='&AMP;&unknown;'>&#0;&#27;\x01</a>",
        "<a v='<' w='&#X41;'/>",
        "<a><?pi?>x<?pi?>y</a><?after?>",
        "<a><<?x?>?pi x?>text</a>",
        "<a>text<?unclosed",
        "<a><![CDATA[one\r\ntwo]]></a>",
        "<caf\xc3\xa9 \xc3\xa9t\xc3\xa9=\"1\"><\xe4\xb8\x80/></caf\xc3\xa9>",
        "<a><_. _.0=\"1\"/><b v=\"1\" v=\"2\"/></a>",
        "<a base64:\xc3\x8by=\"4000000000.A\"/>",
        deep,
        manyValues + "/>",
        manyValues + " b=\"\" b=\"\"/>",
    };
    for (const auto& text : texts)
        for (const auto form : { XmlForm::document, XmlForm::wrapped })
        {
            SCOPED_TRACE (text.substr (0, 80) + (form == XmlForm::wrapped ? " (wrapped)" : ""));
            const auto string = juce::String::fromUTF8 (text.data(), (int) text.size());
            const auto now = readXmlFileText (string, form), mended = readMendedXmlFileText (string, form);
            EXPECT_EQ (now.refusal, mended.refusal);
            EXPECT_EQ (xmlFileReadRefusal (string, form), mended.refusal);
            EXPECT_EQ (now.wellFormed, mended.wellFormed);
            EXPECT_EQ (now.names, mended.names);
            EXPECT_EQ (now.nodes, mended.nodes);
            ASSERT_EQ (now.root == nullptr, mended.root == nullptr);
            if (now.root != nullptr)
                EXPECT_TRUE (now.root->isEquivalentTo (mended.root.get(), false))
                    << "now:    " << now.root->toString().toStdString() << "\nmended: " << mended.root->toString().toStdString();
        }
}

// What JUCE's parser read that XML does not allow reads as it read it, both forms: each text here
// was refused by the reader before, or read to another tree.
TEST (XmlReadersAgree, WhatJucesParserReadBeyondXmlReadsToItsTree)
{
    const struct
    {
        const char* what;
        std::string text;
    } texts[] = {
        { "an end tag in other letter case", "<DmxOuts><DmxOut isArtnet=\"1\"/></dmxouts>" },
        { "end tags of other elements", "<a><b>x</c></d>" },
        { "an attribute given twice: the first counts", "<a v=\"1\" w='3' v=\"2\"/>" },
        { "\"--\" in a comment", "<a><!-- ---- MIDI ---- -->x<!-- - -- --->y</a>" },
        { "comments inside a tag", "<a<!-- c --> x<!-- c -->=<!-- c -->\"1\" <!-- -- -->y=\"2\"<!---->/>" },
        { "names starting with a digit, \"-\" or \".\"", "<1a -x=\"1\" .y=\"2\" 9=\"3\"><2b/></1a>" },
        { "names of the reader's own placeholders", "<_. _.0=\"a\" _.0=\"b\" _.1=\"c\"><_.x/></_.>" },
        { "references to U+FFFE, U+FFFF, a surrogate, past U+10FFFF",
          "<a v=\"&#65534;&#65535;&#xD800;&#x110000;&#4294967295;\">&#65535;&#xDFFF;&#x10FFFF;&#x110000;&#2097152;</a>" },
        { "references of too many digits", "<a v=\"&#1234567890123;&#x123456789;\">&#00000000000065;&#x0000000041;</a>" },
        { "a slip forgotten after an unknown entity", "<a><b !x/>&nbsp;</a>" },
        { "a slip forgotten after a reference of too many digits", "<a><b x y=\"1\"/>&#x0000000041;</a>" },
        { "a plain \"&\" in a tag, then an unknown entity", "<a><b x&y=\"1\"/>&q;</a>" },
        { "a gap after \"<\", a value holding \"<\" and line ends", "<a>< b v=\"<\r\n\t>\"/></a>" },
        { "attributes without a space, a value without quotes", "<a x=\"1\"y='2'><b z=3>text</b></a>" },
        { "CDATA sections keep their line ends", "<a><![CDATA[one\r\ntwo &amp; <b>\r]]>x\r\ny</a>" },
        { "characters XML cannot hold, as they stand", "<a v=\"\x01\x1f\xef\xbf\xbf\">\x02\xef\xbf\xbe<![CDATA[\x03\xee\x80\x81]]></a>" },
        { "vertical tabs and form feeds as spaces", "<a\vx=\"1\"\fy=\"2\"\v/>" },
    };
    for (const auto& [what, bytes] : texts)
    {
        SCOPED_TRACE (what);
        const auto text = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
        EXPECT_EQ (expectSameTrees (text, what), 2);
        EXPECT_NE (readMendedXmlFileText (text, XmlForm::wrapped).root, nullptr);
    }
}

// A text that still cannot be read says where (line and column, in characters) and why.
TEST (XmlReadersAgree, ATextThatCannotBeReadSaysWhereAndWhy)
{
    const auto deep = [] (const std::string& before) {
        std::string text = before;
        for (int i = 0; i < 300; ++i)
            text += "<a>";
        return std::pair { text, "line 1, column " + std::to_string (before.size() + 256 * 3 + 1) + ": it is nested deeper than 256 levels" };
    };
    const auto [plainDeep, plainDeepWhy] = deep ("");
    const auto [mendedDeep, mendedDeepWhy] = deep ("<b v=\"&\"/>");
    const struct
    {
        std::string text;
        XmlForm form;
        std::string why;
    } cases[] = {
        { "<a>\n  <b>\n</a>", XmlForm::document,
          "line 3, column 5: the text ends inside <a> (line 1), which has no end tag; end tags close the elements open in turn, "
          "whatever they name: </a> (line 3) closes <b> (line 2)" },
        { "<CmPresetBank>\r\n<Order>\r\n</CmPresetBank>", XmlForm::wrapped,
          "line 3, column 16: the text ends inside <CmPresetBank> (line 1), which has no end tag; end tags close the elements open in "
          "turn, whatever they name: </CmPresetBank> (line 3) closes <Order> (line 2)" },
        { "<a>\n<!-- never closed", XmlForm::wrapped, "line 2, column 1: a comment starts here and is never closed (no \"-->\" follows)" },
        { "<a v=\"1>\n</a>", XmlForm::document, "line 1, column 6: the value of \"v\" in <a> has no closing quote" },
        { "<a x y=\"1\"/>", XmlForm::document, "line 1, column 4: the attribute \"x\" of <a> has no \"=\" and value" },
        { "<r>\xe9\xe9<b !/></r>", XmlForm::wrapped, "line 1, column 9: <b> holds \"!\" where an attribute, \"/>\" or \">\" belongs" },
        { "<a><=/></a>", XmlForm::document, "line 1, column 5: \"<\" is followed by \"=/\" where an element's name belongs" },
        { "<a><![CDATA[x</a>", XmlForm::document, "line 1, column 4: a CDATA section starts here and is never closed (no \"]]>\" follows)" },
        { "<?xml version=\"1.0\"?>\n<HarnwickPreset name=\"x\"", XmlForm::document, "line 2, column 25: the text ends inside the tag <HarnwickPreset>" },
        { "<CmPresetBank><Order><Preset name=\"One\"", XmlForm::wrapped, "line 1, column 40: the text ends inside the tag <Preset>" },
        { "<a></a", XmlForm::document, "line 1, column 4: the text ends inside the end tag \"</a\"" },
        { "<a x=\"", XmlForm::document, "line 1, column 7: the text ends inside the tag <a>" },
        { "<a></a", XmlForm::wrapped, "line 1, column 4: an end tag starts here and is never closed (no \">\" follows)" },
        { "<?xml version=\"1.0\"?>\r\n<!DOCTYPE a>\r\n<a/>", XmlForm::document,
          "line 2, column 1: it holds a document type declaration (\"<!DOCTYPE\"), which the plug-in does not read" },
        { "plain text", XmlForm::document, "it holds no element: it is not XML" },
        { " \r\n", XmlForm::document, "it is empty" },
        { plainDeep, XmlForm::wrapped, plainDeepWhy },
        { mendedDeep, XmlForm::wrapped, mendedDeepWhy },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text.substr (0, 60));
        const auto text = fileBytesAsText (juce::MemoryBlock (c.text.data(), c.text.size()));
        const auto read = readXmlFileText (text, c.form);
        EXPECT_EQ (read.root, nullptr);
        EXPECT_EQ (xmlReadFailure (read).toStdString(), c.why);
        EXPECT_EQ (xmlReadFailure (readMendedXmlFileText (text, c.form)).toStdString(), c.why) << "mended first";
    }
}
