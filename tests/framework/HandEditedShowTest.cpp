// A show's files as people edit them by hand, or as an interrupted copy leaves them: what JUCE's
// parser read reads as it did; a preset that cannot be read is named and keeps its place and
// crossfade in its bank's file; a name the writer can only write as a reference reads back.
#include "framework/files/BoundedRead.h"
#include "framework/presets/PresetControl.h"
#include "support/EarlierXmlReading.h"
#include "support/NoticeText.h"
#include "support/PresetFakes.h"

#include <gtest/gtest.h>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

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

// Whatever keeps a preset file from being read, it costs only itself: the load names the file and
// why, keeps its bytes, and keeps its place and crossfade in the bank file, so that it comes back
// there once mended. Meanwhile one number picks a preset at every place, by MIDI note, by program
// change and by the host's "Preset" value (whose text names the place): the place not read picks
// nothing, and each later place its own preset.
TEST_F (HandEditedShow, APresetThatCannotBeReadForAnyReasonKeepsItsPlaceAndEveryPlaceItsPreset)
{
    writePreset ("A0", 0.1f, 0.0f);
    writePreset ("A1", 0.2f, 0.0f);
    writePreset ("A2", 0.3f, 0.0f);
    const auto a0 = bank.getChildFile ("A0.prt");
    const auto whole = a0.loadFileAsString();
    const auto bankFile = bank.getChildFile ("bank.xml");
    juce::MemoryBlock noise (600);
    juce::Random random (122);
    for (size_t i = 0; i < noise.getSize(); ++i)
        noise[i] = (char) (0x80 + random.nextInt (0x80)); // no zero, and no UTF-8 text

    enum class Put { text, folder, pipe, linkToNothing };
    const auto bytesOf = [] (const juce::String& text) { return juce::MemoryBlock (text.toRawUTF8(), text.getNumBytesAsUTF8()); };
    const std::string zeroEarly = std::string ("<?xml", 5) + '\0' + whole.toStdString();
    const std::vector<std::tuple<const char*, Put, juce::MemoryBlock, juce::String>> cases {
        { "text above the declaration", Put::text, bytesOf ("Preset A0, tuned for the Monday show\r\n" + whole),
          "text stands before its XML declaration: \"Preset A0, tuned for the Monday show\"" },
        { "a stray letter", Put::text, bytesOf ("x" + whole), "text stands before its XML declaration: \"x\"" },
        { "another program's, by algoname", Put::text, bytesOf (whole.replace ("algoname=\"Pellaro\"", "algoname=\"Lumen Desk\"")),
          "it is the preset of another program: its algoname is \"Lumen Desk\"" },
        { "another program's, by root element", Put::text, bytesOf (whole.replace ("HarnwickPreset", "LumenPreset")),
          "it is no preset of this program: its root element is <LumenPreset>" },
        { "another program's, in the line layout", Put::text, bytesOf ("2\nCrossfade\n1.5\nA\nLevel\n1\nA\nLumen Desk\n"),
          "it is the preset of another program in the old line layout: its algorithm is \"Lumen Desk\"" },
        { "plain text", Put::text, bytesOf ("Lights for the Monday show:\nwarm wash, then blue.\n"),
          "it is neither XML nor a preset in the old line layout: it begins \"Lights for the Monday show:\"" },
        { "random bytes", Put::text, noise, "it is not UTF-8 text" },
        { "empty", Put::text, {}, "it is empty" },
        { "a zero byte early", Put::text, juce::MemoryBlock (zeroEarly.data(), zeroEarly.size()), "a zero byte ends its text after 5 characters" },
        { "a folder", Put::folder, {}, "it is a folder, not a file" },
        { "a pipe", Put::pipe, {}, "it is not a plain file" },
        { "a link that leads nowhere", Put::linkToNothing, {}, "it is a link that leads nowhere" },
    };
    const auto pick = [&] (const char* route, int place) -> std::string {
        root.currentPreset = nullptr;
        if (route == std::string ("note"))
            pc->processMidiMessage (0x9F, (uint8_t) place, 100, 0, false);
        else if (route == std::string ("program"))
            pc->processMidiMessage (0xC0, (uint8_t) place, 0, 0, false);
        else
            pc->presetParam->setVal (pc->presetParam->valueOfIndex (place), obsValueChanged);
        root.backgroundTasks();
        return root.currentPreset != nullptr ? root.currentPreset->name : "nothing";
    };
    for (const auto& [shape, put, bytes, why] : cases)
    {
        SCOPED_TRACE (shape);
        a0.deleteRecursively();
        ASSERT_TRUE (bankFile.replaceWithText ("<CmPresetBank><Order><Preset name=\"A0\" crossfade=\"4.0\"/><Preset name=\"A1\" crossfade=\"0.5\"/>"
                                               "<Preset name=\"A2\" crossfade=\"1.5\"/></Order><BankOrder val=\"0\"/></CmPresetBank>"));
        if (put == Put::text) // (JUCE removes a file replaced with no bytes)
            ASSERT_TRUE (bytes.isEmpty() ? a0.create().wasOk() : a0.replaceWithData (bytes.getData(), bytes.getSize()));
        else if (put == Put::folder)
            ASSERT_TRUE (a0.createDirectory());
        else if (put == Put::pipe)
            ASSERT_EQ (::mkfifo (a0.getFullPathName().toRawUTF8(), 0600), 0);
        else
            ASSERT_EQ (::symlink ("gone.prt", a0.getFullPathName().toRawUTF8()), 0);

        open();
        EXPECT_TRUE (told().contains (a0.getFullPathName() + " was not read: " + why)) << told();
        EXPECT_TRUE (told().contains ("keeps its place in its bank")) << told();
        if (put == Put::text)
        {
            juce::MemoryBlock kept;
            a0.loadFileAsData (kept);
            EXPECT_TRUE (a0.existsAsFile());
            // (MemoryBlock's own == hands memcmp no pointer where both are empty)
            const auto asBytes = [] (const juce::MemoryBlock& b) {
                return b.isEmpty() ? std::string() : std::string (static_cast<const char*> (b.getData()), b.getSize());
            };
            EXPECT_EQ (asBytes (kept), asBytes (bytes)) << "its bytes are kept";
        }
        const auto order = parseWrappedXml (bankFile.loadFileAsString());
        ASSERT_NE (order, nullptr);
        juce::StringArray written;
        for (auto* p : order->getChildByName ("CmPresetBank")->getChildByName ("Order")->getChildIterator())
            written.add (p->getStringAttribute ("name") + "=" + p->getStringAttribute ("crossfade"));
        EXPECT_EQ (written, juce::StringArray ({ "A0=4.0", "A1=0.5", "A2=1.5" }));

        for (const char* route : { "host", "note", "program" })
        {
            SCOPED_TRACE (route);
            EXPECT_EQ (pick (route, 2), "A2");
            EXPECT_EQ (pick (route, 1), "A1");
            EXPECT_EQ (pick (route, 0), "nothing") << "A0's place picks nothing while A0 cannot be read";
        }
        for (int place = 0; place < 3; ++place)
        {
            pc->presetParam->setVal (pc->presetParam->valueOfIndex (place), obsSilent);
            EXPECT_EQ (pc->presetParam->getDispVal (false), "A" + juce::String (place)) << "the host's text names the place";
        }

        // Mended, it comes back at its place with its crossfade, and its note picks it.
        a0.deleteRecursively();
        ::unlink (a0.getFullPathName().toRawUTF8());
        ASSERT_TRUE (a0.replaceWithText (whole));
        open();
        EXPECT_EQ (listed(), (std::vector<std::string> { "A0", "A1", "A2" }));
        ASSERT_NE (preset ("A0"), nullptr);
        EXPECT_FLOAT_EQ (crossfadeOf (preset ("A0")), 4.0f);
        EXPECT_EQ (root.filesNotRead.texts(), juce::StringArray());
        EXPECT_EQ (pick ("note", 0), "A0");
    }
}

// A preset in the old line layout, as the program wrote it before presets were XML (a controller
// byte of 0xFF stands for none), reads as it always did: listed at its place, its values applied,
// nothing named.
TEST_F (HandEditedShow, APresetInTheOldLineLayoutStillReads)
{
    writePreset ("A1", 0.2f, 0.0f);
    const std::string old ("2\nCrossfade\n1.5\n\xff\nLevel\n0.75\nA\nLUMOR\n");
    ASSERT_TRUE (bank.getChildFile ("A0.prt").replaceWithData (old.data(), old.size()));
    ASSERT_TRUE (bank.getChildFile ("bank.xml").replaceWithText ("<CmPresetBank><Order><Preset name=\"A0\" crossfade=\"2.0\"/>"
                                                                 "<Preset name=\"A1\"/></Order><BankOrder val=\"0\"/></CmPresetBank>"));
    open();
    EXPECT_EQ (listed(), (std::vector<std::string> { "A0", "A1" }));
    EXPECT_EQ (root.filesNotRead.texts(), juce::StringArray());
    ASSERT_NE (preset ("A0"), nullptr);
    EXPECT_FLOAT_EQ (preset ("A0")->findParam ("Level")->value, 0.75f);
    pc->processMidiMessage (0x9F, 0, 100, 0, false);
    root.backgroundTasks();
    ASSERT_NE (root.currentPreset, nullptr);
    EXPECT_EQ (root.currentPreset->name, "A0");
    EXPECT_FLOAT_EQ (level->getUnmodulatedVal(), 0.75f);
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
