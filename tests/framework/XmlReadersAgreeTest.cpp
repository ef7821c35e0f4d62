// The XML reader gives the trees JUCE's own parser gave for every file this system ships, keeps
// as a fixture, or writes: the earlier way of reading (JUCE's parser, given the text with its
// processing instructions taken out) lives on here as the reference.
#include "framework/files/BoundedRead.h"
#include "framework/presets/PresetFile.h"
#include "framework/text/WrappedXml.h"
#include "framework/text/XmlNesting.h"
#include "support/Fixtures.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
juce::String withoutInstructions (const juce::String& text)
{
    juce::String rest = text, kept;
    for (int at = rest.indexOf ("<?"); at >= 0; at = rest.indexOf ("<?"))
    {
        kept += rest.substring (0, at);
        const int end = rest.indexOf (at, "?>");
        rest = end < 0 ? juce::String() : rest.substring (end + 2);
    }
    return kept + rest;
}

std::unique_ptr<juce::XmlElement> readTheEarlierWay (const juce::String& text, XmlForm form)
{
    const auto body = withoutInstructions (text);
    return juce::parseXML (form == XmlForm::wrapped ? "<ROOT>" + body + "</ROOT>" : body);
}

std::unique_ptr<juce::XmlElement> readNow (const juce::String& text, XmlForm form)
{
    return form == XmlForm::wrapped ? parseWrappedXml (text) : parseXmlText (text);
}

// Both ways, both forms: where the earlier way read the text, the reader now gives the same tree.
// Returns how many trees were compared.
int expectSameTrees (const juce::String& text, const juce::String& what)
{
    int compared = 0;
    for (const auto form : { XmlForm::document, XmlForm::wrapped })
    {
        const auto before = readTheEarlierWay (text, form);
        if (before == nullptr)
            continue;
        const auto now = readNow (text, form);
        EXPECT_NE (now, nullptr) << what << (form == XmlForm::wrapped ? " wrapped" : "");
        if (now == nullptr)
            continue;
        EXPECT_TRUE (now->isEquivalentTo (before.get(), false))
            << what << (form == XmlForm::wrapped ? " wrapped" : "") << "\nnow:    " << now->toString().toStdString()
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
        "<a>one <!-- a comment --> run &amp; <![CDATA[ kept <as> it & is ]]> then\r\n text <b/>  <!-- --> </a>",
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
// text's own or from a reference (the reader's stand-ins).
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
