// A show's files as people edit them by hand, or as an interrupted copy leaves them: what JUCE's
// parser read reads as it did; a preset that cannot be read is named and keeps its place and
// crossfade in its bank's file; a name the writer can only write as a reference reads back.
#include "framework/files/BoundedRead.h"
#include "framework/presets/PresetControl.h"
#include "support/EarlierXmlReading.h"
#include "support/NoticeText.h"
#include "support/PresetFakes.h"

#include <gtest/gtest.h>

namespace
{
struct HandEditedShow : ::testing::Test
{
    HandEditedShow() : savedInstallDir (installDir)
    {
        installDir = publicDir.dir.getFullPathName();
        root.product = "Pellaro";
        level = host->add ("Level", 0, 1, 0.5f);
        pc = new PresetControl (PresetControl::kModuleId, "Preset Controller", 44100.0, &root);
        root.registerModule (pc);
        manager.rootModule = &root;
        manager.presetControl = pc;
        manager.showNames = { "Live" };
        bank.createDirectory();
        root.presetsFolder = show.getFullPathName().toStdString();
    }
    ~HandEditedShow() override { installDir = savedInstallDir; }

    // A preset file as the program writes it: the level, and the crossfade.
    void writePreset (const juce::String& name, float value, float crossfade)
    {
        level->setVal (value, obsValueChanged);
        for (auto* p : root.params)
            if (p->name == "Crossfade")
                p->setVal (crossfade, obsValueChanged);
        CmPreset p (name.toStdString());
        p.algorithmName = "Pellaro";
        ASSERT_TRUE (root.savePreset (&p, bank.getChildFile (name + ".prt").getFullPathName().toStdString()));
    }

    void open()
    {
        bool failed = false;
        manager.loadShow ("Live", failed, true);
    }

    std::vector<std::string> listed() const { return manager.getPresets ("Live Bank"); }

    const CmPreset* preset (const std::string& name) const
    {
        for (auto* p : root.allPresets)
            if (p->name == name)
                return p;
        return nullptr;
    }

    static float crossfadeOf (const CmPreset* p) { return p->findParam ("Crossfade") != nullptr ? p->findParam ("Crossfade")->value : -1.0f; }

    juce::String told() const { return root.errorParam != nullptr ? root.errorParam->text : juce::String(); }

    juce::String savedInstallDir;
    TempFolder publicDir;
    juce::File show = publicDir.dir.getChildFile ("Shows/Live");
    juce::File bank = show.getChildFile ("Live Bank");
    CompoundModule root { "Pellaro", 44100, nullptr, true };
    PresetHostModule* host = new PresetHostModule (&root);
    ADspParam* level = nullptr;
    PresetControl* pc = nullptr;
    ShowManager manager;
};

// The tree the reader gives a file of the show equals JUCE's parser's.
void expectTreeAsJucesParserGaveIt (const juce::File& file, XmlForm form)
{
    auto read = readBoundedFile (file, form == XmlForm::wrapped ? file_kinds::bankFile : file_kinds::preset);
    const auto text = read.text();
    const auto now = readXmlOfFile (read, file, form == XmlForm::wrapped ? file_kinds::bankFile : file_kinds::preset, form).root;
    const auto before = earlier_xml::read (text, form);
    ASSERT_NE (before, nullptr) << file.getFileName();
    ASSERT_NE (now, nullptr) << file.getFileName();
    EXPECT_TRUE (now->isEquivalentTo (before.get(), false)) << now->toString() << "\n" << before->toString();
}
} // namespace

// A bank file and a preset edited by hand with what JUCE's parser read and XML does not allow: a
// comment holding "--", end tags in other letter case or of another element, an attribute given
// twice (the first counts). Both read, to JUCE's parser's trees, and the load names nothing.
TEST_F (HandEditedShow, ABankFileAndAPresetWithSlipsJucesParserReadReadAsItDid)
{
    writePreset ("Intro", 0.25f, 1.0f);
    writePreset ("Verse", 0.5f, 0.0f);
    const auto verse = bank.getChildFile ("Verse.prt");
    auto text = verse.loadFileAsString();
    ASSERT_TRUE (text.contains ("</Params>"));
    text = text.replace ("<Params>", "<!-- ---- edited by hand ---- -->\r\n  <Params>")
               .replace ("</Params>", "</params>")
               .replace ("nm=\"Level\" v=\"0.5\"", "nm=\"Level\" v=\"0.75\" v=\"0.5\"");
    ASSERT_TRUE (verse.replaceWithText (text));
    ASSERT_TRUE (bank.getChildFile ("bank.xml").replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                                                                 "<CmPresetBank>\r\n  <!-- ---- order ---- -->\r\n  <Order>\r\n"
                                                                 "    <Preset name=\"Verse\" crossfade=\"2.5\" crossfade=\"9\"/>\r\n"
                                                                 "    <Preset name=\"Intro\" crossfade=\"1.5\"></preset>\r\n  </order>\r\n"
                                                                 "  <Tempo val=\"128.0\"/>\r\n  <BankOrder val=\"0\"/>\r\n</cmpresetbank>\r\n"));
    expectTreeAsJucesParserGaveIt (verse, XmlForm::document);
    expectTreeAsJucesParserGaveIt (bank.getChildFile ("bank.xml"), XmlForm::wrapped);

    open();
    EXPECT_EQ (listed(), (std::vector<std::string> { "Verse", "Intro" }));
    ASSERT_NE (preset ("Verse"), nullptr);
    EXPECT_FLOAT_EQ (crossfadeOf (preset ("Verse")), 2.5f);
    EXPECT_FLOAT_EQ (preset ("Verse")->findParam ("Level")->value, 0.75f);
    EXPECT_FLOAT_EQ (crossfadeOf (preset ("Intro")), 1.5f);
    EXPECT_EQ (root.presetBanks.front()->bankTempo, 128.0);
    EXPECT_EQ (root.filesNotRead.texts(), juce::StringArray());
    EXPECT_FALSE (bank.getChildFile ("bank.xml.bak").exists());
}

// A preset an interrupted copy cut short is named with where and why; its file stays as it is, and
// its place and crossfade stay in the bank file, which the load writes, so that it comes back there
// once mended. Meanwhile the MIDI preset notes of the others still pick them, and its own picks
// nothing.
TEST_F (HandEditedShow, APresetCutShortIsNamedAndKeepsItsPlaceAndCrossfade)
{
    writePreset ("A", 0.1f, 0.0f);
    writePreset ("B", 0.2f, 0.0f);
    writePreset ("C", 0.3f, 0.0f);
    const auto whole = bank.getChildFile ("B.prt").loadFileAsString();
    const auto cut = whole.substring (0, whole.indexOf ("</Params>") + 4);
    ASSERT_TRUE (bank.getChildFile ("B.prt").replaceWithText (cut));
    ASSERT_TRUE (bank.getChildFile ("bank.xml").replaceWithText ("<CmPresetBank><Order><Preset name=\"C\" crossfade=\"1.0\"/>"
                                                                 "<Preset name=\"B\" crossfade=\"2.5\"/><Preset name=\"A\" crossfade=\"0.5\"/>"
                                                                 "</Order><Tempo val=\"120.0\"/><BankOrder val=\"0\"/></CmPresetBank>"));

    open();
    EXPECT_EQ (listed(), (std::vector<std::string> { "C", "A" }));
    EXPECT_TRUE (namesPlaceAndReason (told(), bank.getChildFile ("B.prt").getFullPathName(), "the text ends inside the end tag \"</Pa\""))
        << told();
    EXPECT_TRUE (told().contains ("keeps its place in its bank")) << told();
    EXPECT_EQ (bank.getChildFile ("B.prt").loadFileAsString(), cut) << "its bytes are kept";
    const auto order = parseWrappedXml (bank.getChildFile ("bank.xml").loadFileAsString());
    ASSERT_NE (order, nullptr);
    juce::StringArray written;
    for (auto* p : order->getChildByName ("CmPresetBank")->getChildByName ("Order")->getChildIterator())
        written.add (p->getStringAttribute ("name") + "=" + p->getStringAttribute ("crossfade"));
    EXPECT_EQ (written, juce::StringArray ({ "C=1.0", "B=2.5", "A=0.5" }));

    // Notes by place: C, then B's place, then A.
    pc->processMidiMessage (0x9F, 2, 100, 0, false);
    root.backgroundTasks();
    ASSERT_NE (root.currentPreset, nullptr);
    EXPECT_EQ (root.currentPreset->name, "A");
    pc->processMidiMessage (0x9F, 1, 100, 0, false);
    root.backgroundTasks();
    EXPECT_EQ (root.currentPreset->name, "A") << "B's note picks nothing while B cannot be read";
    pc->processMidiMessage (0xC0, 0, 0, 0, false);
    root.backgroundTasks();
    EXPECT_EQ (root.currentPreset->name, "C");

    // Mended, it comes back at its place with its crossfade.
    ASSERT_TRUE (bank.getChildFile ("B.prt").replaceWithText (whole));
    open();
    EXPECT_EQ (listed(), (std::vector<std::string> { "C", "B", "A" }));
    ASSERT_NE (preset ("B"), nullptr);
    EXPECT_FLOAT_EQ (crossfadeOf (preset ("B")), 2.5f);
    EXPECT_EQ (root.filesNotRead.texts(), juce::StringArray()) << "the load that read it names nothing";
}

// A preset file whose name holds U+FFFF (and one U+FFFE) goes into the bank file as a character
// reference; the next load reads that bank file, in the same order, and sets nothing aside.
TEST_F (HandEditedShow, ANameHoldingUFFFFIsWrittenSoThatTheNextLoadReadsIt)
{
    const auto odd = juce::String::fromUTF8 ("Intro\xef\xbf\xbf\xef\xbf\xbe");
    writePreset (odd, 0.25f, 0.0f);
    writePreset ("Verse", 0.5f, 0.0f);
    ASSERT_TRUE (bank.getChildFile ("bank.xml").replaceWithText ("<CmPresetBank><Order><Preset name=\"Verse\"/></Order>"
                                                                 "<BankOrder val=\"0\"/></CmPresetBank>"));
    open();
    const std::vector<std::string> order { "Verse", odd.toStdString() };
    EXPECT_EQ (listed(), order);
    EXPECT_TRUE (bank.getChildFile ("bank.xml").loadFileAsString().contains ("Intro&#65535;&#65534;"));
    for (int load = 0; load < 2; ++load)
    {
        open();
        EXPECT_EQ (listed(), order);
        EXPECT_EQ (root.filesNotRead.texts(), juce::StringArray());
        EXPECT_FALSE (bank.getChildFile ("bank.xml.bak").exists());
    }
}
