#include "framework/text/XmlNesting.h"
#include "services/SettingsJournal.h"
#include "services/SettingsLock.h"
#include "services/ShellFixture.h"
#include "services/UserSettings.h"
#include "support/EarlierXmlReading.h"
#include "support/NoticeText.h"
#include "support/DecimalCommaLocale.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <map>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using UserSettings = ShellFixture;

TEST_F (UserSettings, FileLiesInTheHomeFolderAndIsXml)
{
    EXPECT_EQ (user_settings::options().getDefaultFile(), settingsFile());
    EXPECT_EQ (user_settings::options().millisecondsBeforeSaving, 3000);

    user_settings::open().setValue ("midiCh", 3);
    user_settings::open().setValue ("syncPlugin", true);
    user_settings::open().setValue ("currentShow", "Tour");
    ASSERT_TRUE (user_settings::flush());

    auto xml = juce::parseXML (settingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PROPERTIES");
    std::map<juce::String, juce::String> stored;
    for (auto* v : xml->getChildWithTagNameIterator ("VALUE"))
        stored[v->getStringAttribute ("name")] = v->getStringAttribute ("val");
    EXPECT_EQ (stored["midiCh"], "3");
    EXPECT_EQ (stored["syncPlugin"], "1");
    EXPECT_EQ (stored["currentShow"], "Tour");
}

TEST_F (UserSettings, ChangeWaitsForTheSaveDelay)
{
    user_settings::open().setValue ("mediaWinTip", 1);
    EXPECT_FALSE (settingsFile().exists());
    EXPECT_TRUE (user_settings::open().needsToBeSaved());
    EXPECT_TRUE (user_settings::flush());
    EXPECT_FALSE (user_settings::flush()) << "nothing left to write";

    dropSettings();
    EXPECT_EQ (user_settings::readInt ("mediaWinTip", 0), 1) << "read back by a new settings object";
}

TEST_F (UserSettings, StoredTextsReadAsEachReaderConverts)
{
    writeSettings (R"(<VALUE name="Width" val="640"/>
                      <VALUE name="vis3D" val="2"/>
                      <VALUE name="visOn" val="2"/>
                      <VALUE name="perfPanelMidiDelay" val="15.9"/>
                      <VALUE name="midiCh" val="abc"/>
                      <VALUE name="vsplit" val="0.25x"/>
                      <VALUE name="guiContrast" val="bright"/>
                      <VALUE name="guiColour" val="-13617080"/>)");

    EXPECT_EQ (user_settings::readInt ("width", 1200), 1200) << "keys are case-sensitive";
    EXPECT_EQ (user_settings::readInt ("Width", 1200), 640);
    EXPECT_FALSE (user_settings::readOnlyOne ("vis3D", true));
    EXPECT_TRUE (user_settings::readNonZero ("visOn", false));
    EXPECT_EQ (user_settings::readInt ("perfPanelMidiDelay", 0), 15);
    EXPECT_EQ (user_settings::readInt ("midiCh", 7), 0);
    EXPECT_DOUBLE_EQ (user_settings::readReal ("vsplit", 0.5), 0.25);
    EXPECT_FLOAT_EQ (user_settings::readGuiContrast (1.4f), 1.4f) << "unparsable: built-in kept";
    EXPECT_EQ (user_settings::readGuiColour (0xFF303848u), 0xFF303848u) << "-13617080 is 0xFF303848";

    // Absent keys: kept built-in values and reader defaults.
    EXPECT_TRUE (user_settings::readOnlyOne ("syncPlugin", true));
    EXPECT_FALSE (user_settings::readOnlyOne ("visSmIcons", false));
    EXPECT_TRUE (user_settings::readNonZero ("hideUnused", true));
    EXPECT_EQ (user_settings::readText ("mediaImportDir"), "");
    EXPECT_FLOAT_EQ (user_settings::readGuiContrast (1.4f), 1.4f);
}

TEST (VideoSizeTable, RowsAndClamp)
{
    const std::vector<std::tuple<int, int, int>> cases {
        { -5, 640, 480 }, { 0, 640, 480 }, { 3, 640, 480 }, { 4, 800, 600 }, { 5, 1024, 768 },
        { 6, 1280, 800 }, { 7, 1280, 720 }, { 8, 1920, 1080 }, { 9, 1920, 1080 }, { 1000, 1920, 1080 },
    };
    for (const auto& [row, w, h] : cases)
    {
        EXPECT_EQ (user_settings::videoSize (row).width, w) << "row " << row;
        EXPECT_EQ (user_settings::videoSize (row).height, h) << "row " << row;
    }
}

// Hosts and scripts may switch the C library to a locale whose decimal point is a comma; the
// settings file keeps its points.
TEST_F (UserSettings, ContrastReadsTheSameUnderADecimalCommaLocale)
{
    writeSettings (R"(<VALUE name="guiContrast" val="1.5"/>)");
    const DecimalCommaLocale comma;
    if (! comma.active())
        GTEST_SKIP() << "no locale with a decimal comma is installed";
    EXPECT_FLOAT_EQ (user_settings::readGuiContrast (1.4f), 1.5f);
}

// A universe count outside 1..16 is brought into range and named in a warning: the count decides
// which fixtures of a show can be reached.
TEST (StartupSettings, AUniverseCountOutOfRangeIsNamed)
{
    const struct
    {
        const char* text;
        const char* warning;
    } cases[] = {
        { nullptr, nullptr },
        { "4", nullptr },
        { "0", "The setting numUniverses is \"0\", but it must be 1 to 16: 1 universe is used" },
        { "99", "The setting numUniverses is \"99\", but it must be 1 to 16: 16 universes are used" },
        { "sixteen", "The setting numUniverses is \"sixteen\", but it must be 1 to 16: 1 universe is used" },
    };
    for (const auto& c : cases)
    {
        juce::PropertySet settings;
        if (c.text != nullptr)
            settings.setValue ("numUniverses", c.text);
        const auto read = readStartupSettings (settings);
        EXPECT_EQ (read.warnings, c.warning == nullptr ? juce::StringArray() : juce::StringArray (c.warning)) << (c.text ? c.text : "(absent)");
    }
}

TEST (StartupSettings, ValuesAreBroughtIntoTheirRanges)
{
    struct Case
    {
        const char* key;
        const char* text;
        std::function<int (const StartupSettings&)> field;
        int expected;
    };
    const auto universes = [] (const StartupSettings& s) { return s.numUniverses; };
    const std::vector<Case> cases {
        { "numUniverses", nullptr, universes, 1 },
        { "numUniverses", "4", universes, 4 },
        { "numUniverses", "0", universes, 1 },
        { "numUniverses", "-1", universes, 1 },
        { "numUniverses", "17", universes, 16 },
        { "numUniverses", "1e12", universes, 1 },          // the leading integer
        { "numUniverses", "99999999999", universes, 16 },
        { "numUniverses", "-2147483648", universes, 1 },
        { "numUniverses", "sixteen", universes, 1 },
        { "midiCh", "17", [] (const StartupSettings& s) { return s.midi.channel; }, 16 },
        { "midiCh", "-3", [] (const StartupSettings& s) { return s.midi.channel; }, 0 },
        { "midiBankCh", "0", [] (const StartupSettings& s) { return s.midi.bankCh; }, 1 },
        { "midiPresetCh", "99", [] (const StartupSettings& s) { return s.midi.presetCh; }, 16 },
        { "midiBankLo", "-2147483648", [] (const StartupSettings& s) { return s.midi.bankLo; }, 0 },
        { "midiBankHi", "300", [] (const StartupSettings& s) { return s.midi.bankHi; }, 127 },
        { "midiPresetLo", "12", [] (const StartupSettings& s) { return s.midi.presetLo; }, 12 },
        { "fxEngineRefresh", nullptr, [] (const StartupSettings& s) { return s.fxEngineRefresh; }, 20 },
        { "fxEngineRefresh", "0", [] (const StartupSettings& s) { return s.fxEngineRefresh; }, 1 },
        { "vis3D", "2", [] (const StartupSettings& s) { return (int) s.vis3D; }, 0 },
        { "visSmIcons", "1", [] (const StartupSettings& s) { return (int) s.visSmIcons; }, 1 },
    };
    for (const auto& c : cases)
    {
        juce::PropertySet settings;
        if (c.text != nullptr)
            settings.setValue (c.key, c.text);
        EXPECT_EQ (c.field (readStartupSettings (settings)), c.expected) << c.key << " = " << (c.text ? c.text : "(absent)");
    }
}

// A settings file that the properties reader would loop on, expand without bound or not read at all
// is moved aside with its bytes, the defaults apply, and saving later leaves the moved file alone.
TEST_F (UserSettings, UnreadableFileIsSetAsideWhole)
{
    const std::string unreadable[] = {
        R"(<!DOCTYPE p [<!ENTITY a "&a;&a;">]><PROPERTIES><VALUE name="x" val="&a;"/></PROPERTIES>)",
        std::string ("PROP\x01\x00\x00\x00", 8),
        "not a settings file",
        R"(<OTHER><VALUE name="numUniverses" val="4"/></OTHER>)",
        "<PROPERTIES>" + std::string ((size_t) user_settings::kMaxFileBytes, ' ') + "</PROPERTIES>",
        // A value whose element holds text beside elements: the reader's writer crashes on it.
        R"(<PROPERTIES><VALUE name="a"><X>t<Y><Z/></Y></X></VALUE></PROPERTIES>)",
        // A character reference cut by a zero byte: the reader steps past the end of its bytes.
        std::string ("<PROPERTIES><VALUE name=\"a\" val=\"1\"/>&#x9\0<VALUE/></PROPERTIES>", 63),
        // Elements never closed, and a value never closed, by the text's end.
        "<PROPERTIES><VALUE name=\"a\"><X>" + std::string (100000, 'x'),
        R"(<PROPERTIES><VALUE name="numUniverses" val="4/></PROPERTIES>)",
    };
    // The files of the settings folder, the saves' lock file aside.
    const auto filesBesideTheLock = [this] {
        return settingsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles)
               - (SettingsLock::lockFileFor (settingsFile()).existsAsFile() ? 1 : 0);
    };
    for (const auto& text : unreadable)
    {
        SCOPED_TRACE (text.substr (0, 60));
        dropSettings();
        settingsFile().getParentDirectory().deleteRecursively();
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
        const juce::MemoryBlock bytes (text.data(), text.size());
        ASSERT_TRUE (settingsFile().replaceWithData (bytes.getData(), bytes.getSize()));

        EXPECT_EQ (user_settings::readInt ("numUniverses", 1), 1);
        const auto aside = settingsFile().getSiblingFile ("Pellaro.settings.bak");
        juce::MemoryBlock kept;
        ASSERT_TRUE (aside.loadFileAsData (kept));
        EXPECT_EQ (kept, bytes);

        user_settings::open().setValue ("midiCh", 3);
        ASSERT_TRUE (user_settings::flush());
        juce::MemoryBlock keptAfterSave;
        ASSERT_TRUE (aside.loadFileAsData (keptAfterSave));
        EXPECT_EQ (keptAfterSave, bytes);
        EXPECT_EQ (filesBesideTheLock(), 2);
    }

    // A readable file stays where it is, and a second unreadable one does not replace the first.
    const auto first = settingsFile().getSiblingFile ("Pellaro.settings.bak");
    const auto firstSize = first.getSize();
    writeSettings (R"(<VALUE name="numUniverses" val="4"/>)");
    dropSettings();
    EXPECT_EQ (user_settings::readInt ("numUniverses", 1), 4);
    dropSettings();
    ASSERT_TRUE (settingsFile().replaceWithText ("damaged again"));
    EXPECT_EQ (user_settings::readInt ("numUniverses", 1), 1);
    EXPECT_EQ (first.getSize(), firstSize);
    EXPECT_EQ (settingsFile().getSiblingFile ("Pellaro.settings.bak.1").loadFileAsString(), "damaged again");
    EXPECT_EQ (filesBesideTheLock(), 2);
}

// A settings file edited by hand reads as every other XML file of ours: bytes that are not UTF-8 as
// Latin-1 (under a declaration naming it too), an "&" that starts no reference as itself ("R&D"),
// instructions anywhere dropped, what JUCE's parser took beyond XML as it took it.
TEST_F (UserSettings, AFileEditedByHandReadsAsTheOtherFiles)
{
    const struct
    {
        const char* what;
        std::string text;
        std::map<juce::String, juce::String> values;
    } cases[] = {
        { "Latin-1 under a declaration", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<PROPERTIES><VALUE name=\"currentShow\" val=\"Caf\xe9\"/></PROPERTIES>",
          { { "currentShow", juce::String::fromUTF8 ("Caf\xc3\xa9") } } },
        { "Latin-1 between elements", "<PROPERTIES>\xe0\xc3\xa9\xbe<VALUE name=\"vis3D\" val=\"1\"/></PROPERTIES>", { { "vis3D", "1" } } },
        { "an overlong form, read as Latin-1", "<PROPERTIES><VALUE name=\"a\" val=\"\xc0\xaf\"/></PROPERTIES>",
          { { "a", juce::String::fromUTF8 ("\xc3\x80\xc2\xaf") } } },
        { "stray ampersands", R"(<PROPERTIES><VALUE name="currentShow" val="R&D"/><VALUE name="a" val="x & y;"/></PROPERTIES>)",
          { { "currentShow", "R&D" }, { "a", "x & y;" } } },
        { "an instruction among the values", R"(<?xml version="1.0"?><PROPERTIES><?pi?>text<VALUE name="numUniverses" val="4"/></PROPERTIES>)",
          { { "numUniverses", "4" } } },
        { "slips JUCE's parser read", "<PROPERTIES><!-- ---- MIDI ---- --><VALUE name=\"midiCh\" val=\"3\" val=\"4\"/></properties>",
          { { "midiCh", "3" } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        dropSettings();
        settingsFile().getParentDirectory().deleteRecursively();
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (settingsFile().replaceWithData (c.text.data(), c.text.size()));
        std::map<juce::String, juce::String> read;
        const auto& all = user_settings::open().getAllProperties();
        for (int i = 0; i < all.size(); ++i)
            read[all.getAllKeys()[i]] = all.getAllValues()[i];
        EXPECT_EQ (read, c.values);
        // As JUCE's properties reader took them from JUCE's parser's tree.
        const auto tree = earlier_xml::read (fileBytesAsText (juce::MemoryBlock (c.text.data(), c.text.size())), XmlForm::document);
        ASSERT_NE (tree, nullptr);
        std::map<juce::String, juce::String> jucesValues;
        for (auto* value : tree->getChildWithTagNameIterator ("VALUE"))
            jucesValues[value->getStringAttribute ("name")] = value->getStringAttribute ("val");
        EXPECT_EQ (read, jucesValues);
        EXPECT_TRUE (user_settings::fileNotice().isEmpty()) << user_settings::fileNotice();
        EXPECT_FALSE (settingsFile().getSiblingFile ("Pellaro.settings.bak").exists());
    }
}

// The notice on a settings file set aside stands for the sets made after the one that set it aside
// (an instance the host made and ended first), whether that one saved anything (a start writes the
// media folder) or not, until an editor has shown it; it is never one of the values.
TEST_F (UserSettings, TheNoticeOnAFileSetAsideStandsUntilAnEditorShowedIt)
{
    ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
    ASSERT_TRUE (settingsFile().replaceWithText ("<PROPERTIES><VALUE name=\"midiCh\" val=\"3\""));
    const auto aside = settingsFile().getFullPathName() + ".bak";
    // Each set is made as a start makes it, then asked for the notice.
    const auto notice = [] { return user_settings::open(), user_settings::fileNotice(); };
    const auto first = notice();
    EXPECT_TRUE (first.contains ("could not be read (line 1, column 41: the text ends inside the tag <VALUE>)")) << first;

    // Ended without a save: the next set names the copy, and why it is not read.
    dropSettings();
    const auto missing = notice();
    EXPECT_TRUE (missing.contains (settingsFile().getFullPathName() + " is missing, only the copy set aside as " + aside
                                   + " is there (it could not be read: line 1, column 41: the text ends inside the tag <VALUE>)"))
        << missing;

    // Ended after a save: the next set tells the same notice, kept in the file.
    user_settings::open().setValue ("mediaFolder", "/media");
    dropSettings();
    EXPECT_EQ (notice(), missing);
    EXPECT_FALSE (user_settings::open().containsKey (SettingsFile::kNoticeKey));
    EXPECT_EQ (user_settings::readText ("mediaFolder"), "/media");

    // Shown: it stands no more, in this set or the next, and the file forgets it.
    user_settings::fileNoticeShown();
    EXPECT_EQ (user_settings::fileNotice(), juce::String());
    dropSettings();
    EXPECT_EQ (notice(), juce::String());
    EXPECT_FALSE (settingsFile().loadFileAsString().contains (SettingsFile::kNoticeKey));
    EXPECT_EQ (user_settings::readText ("mediaFolder"), "/media");
}

// A settings file nested as deep as a file may be reads; one nested deeper (the properties reader
// recurses once per level: 100,000 levels end its thread's stack) is set aside whole like any file
// that cannot be read, and the message names it and why.
TEST_F (UserSettings, FileNestedDeeperThanTheBoundIsSetAside)
{
    const int bound = (int) kMaxXmlNesting;
    for (const int levels : { bound, bound + 1, 100000 })
    {
        SCOPED_TRACE (levels);
        dropSettings();
        settingsFile().getParentDirectory().deleteRecursively();
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
        std::string open, close;
        for (int i = 1; i < levels; ++i)
            open += "<n>", close += "</n>";
        const auto text = "<PROPERTIES><VALUE name=\"numUniverses\" val=\"4\"/>" + open + close + "</PROPERTIES>";
        ASSERT_TRUE (settingsFile().replaceWithText (text));

        testing::internal::CaptureStdout();
        const int universes = user_settings::readInt ("numUniverses", 1);
        const auto told = testing::internal::GetCapturedStdout();
        const bool reads = levels <= bound;
        EXPECT_EQ (universes, reads ? 4 : 1);
        const auto aside = settingsFile().getSiblingFile ("Pellaro.settings.bak");
        EXPECT_EQ (aside.existsAsFile(), ! reads);
        if (! reads)
        {
            EXPECT_EQ (aside.loadFileAsString().toStdString(), text);
            EXPECT_TRUE (std::regex_search (told, std::regex ("could not be read \\(line 1, column [0-9]+: it is nested deeper than 256 levels\\): "
                                                               + regexQuoted (settingsFile().getFullPathName()) + " is kept as "
                                                               + regexQuoted (aside.getFullPathName()))))
                << told;
        }
    }
}

namespace
{
// Shapes of a settings file that cannot be read, each numUniverses 4 where it could say so.
struct UnreadableSettings
{
    const char* what;
    std::function<void (const juce::File&)> make;
};

std::vector<UnreadableSettings> unreadableSettings()
{
    const auto write = [] (std::string text) {
        return [text] (const juce::File& f) { ASSERT_TRUE (f.replaceWithData (text.data(), text.size())); };
    };
    std::string open, close;
    for (int i = 0; i < 100000; ++i)
        open += "<n>", close += "</n>";
    juce::MemoryOutputStream compressed;
    compressed.write ("CPRP", 4);
    {
        juce::GZIPCompressorOutputStream zipped (compressed, 9);
        zipped.writeInt (1);
        zipped.writeString ("numUniverses");
        zipped.writeString ("4");
    }
    const auto values = R"(<VALUE name="numUniverses" val="4"/>)";
    return {
        { "nested 100,000 deep", write (std::string ("<PROPERTIES>") + values + open + close + "</PROPERTIES>") },
        { "a pipe", [] (const juce::File& f) { ASSERT_EQ (::mkfifo (f.getFullPathName().toRawUTF8(), 0600), 0); } },
        { "100,000 elements never closed", write (std::string ("<PROPERTIES>") + values + "<VALUE name=\"a\">" + open) },
        { "4 MB, over the bound", write (std::string ("<PROPERTIES>") + values + std::string (4 << 20, ' ') + "</PROPERTIES>") },
        { "JUCE's compressed binary form",
          write (std::string (static_cast<const char*> (compressed.getData()), compressed.getDataSize())) },
    };
}

// The bytes of a file, or "pipe" for a pipe (never opened).
std::string contentsOf (const juce::File& f)
{
    struct stat st {};
    if (::lstat (f.getFullPathName().toRawUTF8(), &st) == 0 && S_ISFIFO (st.st_mode))
        return "pipe";
    juce::MemoryBlock bytes;
    f.loadFileAsData (bytes);
    return std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
}
} // namespace

// A settings file that cannot be read, beside 1,000 copies set aside before (every name a copy may
// take is taken), is neither read nor written: the defaults apply in memory, nothing blocks, and the
// status text says where the file is and why nothing is saved. A later change, its save and the
// close leave the file byte for byte as it was.
TEST_F (UserSettings, AFileThatCanNeitherBeReadNorSetAsideStaysAsItWas)
{
    for (const auto& c : unreadableSettings())
    {
        SCOPED_TRACE (c.what);
        dropSettings();
        const auto folder = settingsFile().getParentDirectory();
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        for (int n = 0; n < 1000; ++n)
            ASSERT_TRUE (folder.getChildFile ("Pellaro.settings.bak" + (n == 0 ? juce::String() : "." + juce::String (n))).create());
        c.make (settingsFile());
        const auto before = contentsOf (settingsFile());

        {
            const Watchdog watchdog (std::string ("reading the settings: ") + c.what);
            EXPECT_EQ (user_settings::readInt ("numUniverses", 1), 1);
        }
        const auto notice = user_settings::fileNotice();
        EXPECT_TRUE (notice.contains (settingsFile().getFullPathName() + " could not be set aside (1000 copies set aside earlier take every name"))
            << notice;
        EXPECT_TRUE (notice.contains ("no change of a setting is saved")) << notice;
        EXPECT_FALSE (user_settings::open().isWritable());

        user_settings::open().setValue ("midiCh", 3);
        EXPECT_FALSE (user_settings::flush());
        EXPECT_EQ (user_settings::readInt ("midiCh", 0), 3) << "the change holds in memory";
        dropSettings();
        EXPECT_EQ (contentsOf (settingsFile()), before);
        EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1001);
    }
}

// Where the folder cannot be written, a file that cannot be read stays as it was as well.
TEST_F (UserSettings, AFileInAFolderThatCannotBeWrittenStaysAsItWas)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser renames in a read-only folder";
    writeSettings (R"(<VALUE name="numUniverses" val="4"/><n>)");
    const auto folder = settingsFile().getParentDirectory();
    const auto before = contentsOf (settingsFile());
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0500), 0);
    EXPECT_EQ (user_settings::readInt ("numUniverses", 1), 1);
    const auto notice = user_settings::fileNotice();
    EXPECT_TRUE (notice.contains (settingsFile().getFullPathName() + " could not be set aside (it cannot be renamed")) << notice;
    user_settings::open().setValue ("midiCh", 3);
    EXPECT_FALSE (user_settings::flush());
    dropSettings();
    ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
    EXPECT_EQ (contentsOf (settingsFile()), before);
}

// The file the settings write is JUCE's properties document, and JUCE's properties reader takes it
// as ours does; a file JUCE wrote (values that are XML kept as elements) reads as JUCE reads it.
TEST_F (UserSettings, FilesReadAndWrittenAsJucesPropertiesFiles)
{
    user_settings::open().setValue ("currentShow", "Tour & \"Co\" <1>\r\nü");
    user_settings::open().setValue ("midiCh", 3);
    user_settings::open().setValue ("asXml", "<a b=\"1\"><c/></a>");
    ASSERT_TRUE (user_settings::flush());
    juce::PropertiesFile::Options options = user_settings::options();
    options.doNotSave = true;
    {
        juce::PropertiesFile juces (settingsFile(), options);
        EXPECT_EQ (juces.getAllProperties(), user_settings::open().getAllProperties());
    }

    dropSettings();
    settingsFile().deleteFile();
    options.doNotSave = false;
    {
        juce::PropertiesFile juces (settingsFile(), options);
        juces.setValue ("currentShow", "Tour & \"Co\" <1>");
        juces.setValue ("asXml", "<a b=\"1\"><c/></a>");
        ASSERT_TRUE (juces.save());
    }
    EXPECT_TRUE (settingsFile().loadFileAsString().contains ("<VALUE name=\"asXml\">")) << "JUCE keeps XML as an element";
    EXPECT_EQ (user_settings::readText ("currentShow"), "Tour & \"Co\" <1>");
    EXPECT_EQ (user_settings::readText ("asXml"), "<a b=\"1\"><c/></a>");
}

namespace
{
std::map<juce::String, juce::String> storedValues (const juce::File& file)
{
    juce::MemoryBlock bytes;
    EXPECT_TRUE (file.loadFileAsData (bytes));
    const auto read = readSettingsText (bytes);
    EXPECT_TRUE (read.readable);
    return read.values;
}
} // namespace

// The two bundles (or two processes) each keep a set of the one file: a save applies only its own
// changes, set and removed keys, to the file as it is, and never waits for a save under way.
TEST_F (UserSettings, TwoSetsOfOneFileKeepBothTheirChanges)
{
    writeSettings (R"(<VALUE name="numUniverses" val="4"/><VALUE name="midiCh" val="2"/>)");
    SettingsFile vst3 (settingsFile(), -1, false);
    SettingsFile vst2 (settingsFile(), -1, false);

    vst3.setValue ("midiBankCh", 7);
    vst2.setValue ("presetLearnCc", 21);
    ASSERT_TRUE (vst3.save());
    ASSERT_TRUE (vst2.save());
    using Values = std::map<juce::String, juce::String>;
    EXPECT_EQ (storedValues (settingsFile()), (Values { { "numUniverses", "4" }, { "midiCh", "2" }, { "midiBankCh", "7" }, { "presetLearnCc", "21" } }));
    EXPECT_EQ (vst2.getValue ("midiBankCh"), "7") << "the other's change is taken in";

    vst3.removeValue ("midiCh");
    vst2.setValue ("width", 900);
    ASSERT_TRUE (vst2.save());
    ASSERT_TRUE (vst3.save());
    EXPECT_EQ (storedValues (settingsFile()), (Values { { "numUniverses", "4" }, { "midiBankCh", "7" }, { "presetLearnCc", "21" }, { "width", "900" } }));

    // A save that finds another under way (another process holds the lock) writes nothing and comes
    // back; once the lock is free, it goes through.
    const auto lockPath = SettingsLock::lockFileFor (settingsFile()).getFullPathName();
    const int other = ::open (lockPath.toRawUTF8(), O_RDWR | O_CLOEXEC);
    ASSERT_GE (other, 0);
    ASSERT_EQ (::flock (other, LOCK_EX | LOCK_NB), 0);
    const auto before = contentsOf (settingsFile());
    vst2.setValue ("height", 650);
    EXPECT_FALSE (vst2.save());
    EXPECT_TRUE (vst2.needsToBeSaved());
    EXPECT_EQ (contentsOf (settingsFile()), before);
    ::close (other);
    EXPECT_TRUE (vst2.saveIfNeeded());
    EXPECT_EQ (storedValues (settingsFile())["height"], "650");

    // A file damaged since it was read is set aside with its bytes, and the set's values go anew.
    ASSERT_TRUE (settingsFile().replaceWithText ("garbage"));
    vst3.setValue ("midiCh", 5);
    ASSERT_TRUE (vst3.save());
    EXPECT_EQ (settingsFile().getSiblingFile ("Pellaro.settings.bak").loadFileAsString(), "garbage");
    EXPECT_EQ (storedValues (settingsFile()), (Values { { "numUniverses", "4" }, { "midiBankCh", "7" }, { "presetLearnCc", "21" },
                                                        { "width", "900" }, { "midiCh", "5" } }));
}

// A settings file kept as a link (as dotfile managers keep them) is written through: the link
// stays, and the file it names gets the change.
TEST_F (UserSettings, ALinkedFileStaysALinkAndItsTargetGetsTheChange)
{
    const auto managed = home.getChildFile ("dotfiles/Pellaro.settings");
    ASSERT_TRUE (managed.getParentDirectory().createDirectory());
    ASSERT_TRUE (managed.replaceWithText (R"(<?xml version="1.0"?><PROPERTIES><VALUE name="numUniverses" val="4"/></PROPERTIES>)"));
    ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
    ASSERT_EQ (::symlink ("../dotfiles/Pellaro.settings", settingsFile().getFullPathName().toRawUTF8()), 0);

    EXPECT_EQ (user_settings::readInt ("numUniverses", 1), 4);
    user_settings::open().setValue ("midiBankCh", 7);
    ASSERT_TRUE (user_settings::flush());
    struct stat st {};
    ASSERT_EQ (::lstat (settingsFile().getFullPathName().toRawUTF8(), &st), 0);
    EXPECT_TRUE (S_ISLNK (st.st_mode));
    const auto stored = storedValues (managed);
    EXPECT_EQ (stored.at ("midiBankCh"), "7");
    EXPECT_EQ (stored.at ("numUniverses"), "4");
    EXPECT_EQ (managed.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1) << "no temporary file left";
}

namespace
{
struct stat lstatOf (const juce::File& f)
{
    struct stat st {};
    EXPECT_EQ (::lstat (f.getFullPathName().toRawUTF8(), &st), 0) << f.getFullPathName();
    return st;
}

// The notice on the settings file, as an editor shows it (and so marks it shown).
juce::String takeFileNotice()
{
    const auto notice = user_settings::fileNotice();
    user_settings::fileNoticeShown();
    return notice;
}

std::string linkText (const juce::File& f)
{
    char to[4096];
    const auto n = ::readlink (f.getFullPathName().toRawUTF8(), to, sizeof to);
    return n > 0 ? std::string (to, (size_t) n) : std::string();
}
} // namespace

// A save keeps the file as its user keeps it: its permissions, its owner and group, and its other
// names (a hard link goes on naming the saved file).
TEST_F (UserSettings, ASaveKeepsTheFilesModeOwnerAndLinks)
{
    struct Case
    {
        const char* what;
        mode_t mode;
        bool hardLink;
        uid_t owner; // -1: this user's
        gid_t group; // -1: this user's
    };
    const auto mine = (uid_t) -1;
    const auto myGroup = (gid_t) -1;
    std::vector<Case> cases { { "0600", 0600, false, mine, myGroup },
                              { "0600 with a hard link", 0600, true, mine, myGroup },
                              { "0640 with a hard link", 0640, true, mine, myGroup } };
    if (::geteuid() == 0)
    {
        // The superuser saving a file another account keeps (a system's settings, a user's via sudo).
        cases.push_back ({ "another account's, group-readable", 0640, false, 61191, 61190 });
        cases.push_back ({ "another account's with a hard link", 0600, true, 61191, 61191 });
    }
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        dropSettings();
        settingsFile().getParentDirectory().deleteRecursively();
        writeSettings (R"(<VALUE name="numUniverses" val="4"/>)");
        const auto path = settingsFile().getFullPathName();
        ASSERT_EQ (::chmod (path.toRawUTF8(), c.mode), 0);
        ASSERT_EQ (::chown (path.toRawUTF8(), c.owner, c.group), 0);
        const auto copy = home.getChildFile ("backup/Pellaro.settings");
        if (c.hardLink)
        {
            ASSERT_TRUE (copy.getParentDirectory().createDirectory());
            ASSERT_EQ (::link (path.toRawUTF8(), copy.getFullPathName().toRawUTF8()), 0);
        }
        const auto before = lstatOf (settingsFile());

        user_settings::open().setValue ("midiBankCh", 7);
        ASSERT_TRUE (user_settings::flush()) << user_settings::open().saveProblem();
        const auto after = lstatOf (settingsFile());
        EXPECT_EQ (after.st_mode & 07777, c.mode);
        EXPECT_EQ (after.st_uid, before.st_uid);
        EXPECT_EQ (after.st_gid, before.st_gid);
        EXPECT_EQ (after.st_nlink, before.st_nlink);
        EXPECT_EQ (storedValues (settingsFile()).at ("midiBankCh"), "7");
        if (c.hardLink)
        {
            EXPECT_EQ (after.st_ino, before.st_ino);
            EXPECT_EQ (storedValues (copy).at ("midiBankCh"), "7");
            EXPECT_EQ (storedValues (copy).at ("numUniverses"), "4");
        }
        EXPECT_EQ (settingsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*.sav*"), 0)
            << "no journal left";
        copy.getParentDirectory().deleteRecursively();
    }
}

// A save written into the file in place that was cut short (its program ended) is finished from its
// journal at the next start: the file, and every name of it, holds the whole save. So is one an
// earlier version left, whose journal has no record of the file it went over, where the file does
// not read; where it reads, it may be an edit made since, and stands, the journal kept beside it.
TEST_F (UserSettings, ASaveCutShortInPlaceIsFinishedAtTheNextStart)
{
    const std::string saved = R"(<?xml version="1.0"?><PROPERTIES><VALUE name="numUniverses" val="6"/></PROPERTIES>)";
    struct Case
    {
        const char* what;
        bool record;
        std::string start; // what the save wrote over the file's first bytes
        int universes;     // what the next start reads
    };
    for (const auto& c : { Case { "its journal records the file", true, R"(<?xml version="1.0"?><PROPERTIES><VALUE name="numUni)", 6 },
                           Case { "an earlier version's journal, the file cut in a tag", false, R"(<?xml version="1.0"?><PROPERTIES><VALUE name="numUniverses" val="6")", 6 },
                           Case { "an earlier version's journal, the file as it was", false, "", 4 } })
    {
        SCOPED_TRACE (c.what);
        dropSettings();
        settingsFile().getParentDirectory().deleteRecursively();
        writeSettings (R"(<VALUE name="numUniverses" val="4"/>)");
        const auto copy = home.getChildFile ("Pellaro.settings copy");
        copy.deleteFile();
        ASSERT_EQ (::link (settingsFile().getFullPathName().toRawUTF8(), copy.getFullPathName().toRawUTF8()), 0);
        const auto journal = settingsFile().getSiblingFile (".Pellaro.settings.saving");
        const auto before = settingsFile().loadFileAsString().toStdString();
        const auto bytes = c.record ? settings_journal::make ({ saved.data(), saved.size() }, { before.data(), before.size() }, lstatOf (settingsFile()).st_ino)
                                    : juce::MemoryBlock (saved.data(), saved.size());
        ASSERT_TRUE (journal.replaceWithData (bytes.getData(), bytes.getSize()));
        // Cut short: the start of the new bytes over the old ones.
        const int fd = ::open (settingsFile().getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);
        ASSERT_GE (fd, 0);
        ASSERT_EQ (::pwrite (fd, c.start.data(), c.start.size(), 0), (ssize_t) c.start.size());
        ::close (fd);
        const auto cut = settingsFile().loadFileAsString();

        EXPECT_EQ (user_settings::readInt ("numUniverses", 1), c.universes);
        EXPECT_FALSE (journal.exists());
        EXPECT_FALSE (settingsFile().getSiblingFile ("Pellaro.settings.bak").exists());
        const auto kept = settingsFile().getSiblingFile ("Pellaro.settings.unsaved");
        if (c.universes == 6)
        {
            EXPECT_EQ (takeFileNotice(), "");
            EXPECT_EQ (storedValues (copy).at ("numUniverses"), "6");
            EXPECT_FALSE (kept.exists());
        }
        else
        {
            EXPECT_TRUE (takeFileNotice().contains (kept.getFullPathName()));
            EXPECT_EQ (copy.loadFileAsString(), cut) << "the file stands";
            EXPECT_EQ (kept.loadFileAsString().toStdString(), saved);
        }
    }
}

// A settings link that leads to no file yet (a dotfile manager's first run, or its file removed to
// start afresh), through one link or two, stays a link, and the first save makes the file it names.
// A link to a damaged file stays a link too: the file it leads to is set aside beside it.
TEST_F (UserSettings, ALinkToASettingsFileNotThereYetGetsTheFileMadeThroughIt)
{
    const auto managed = home.getChildFile ("dotfiles/Pellaro.settings");
    const auto between = home.getChildFile ("dotfiles/current");
    for (const bool twoLinks : { false, true })
    {
        SCOPED_TRACE (twoLinks ? "two links" : "one link");
        dropSettings();
        home.getChildFile ("dotfiles").deleteRecursively();
        settingsFile().getParentDirectory().deleteRecursively();
        ASSERT_TRUE (managed.getParentDirectory().createDirectory());
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
        if (twoLinks)
            ASSERT_EQ (::symlink ("Pellaro.settings", between.getFullPathName().toRawUTF8()), 0);
        const std::string leadsTo = twoLinks ? "../dotfiles/current" : "../dotfiles/Pellaro.settings";
        ASSERT_EQ (::symlink (leadsTo.c_str(), settingsFile().getFullPathName().toRawUTF8()), 0);

        EXPECT_EQ (user_settings::readInt ("numUniverses", 1), 1);
        EXPECT_EQ (takeFileNotice(), "");
        user_settings::open().setValue ("midiBankCh", 7);
        ASSERT_TRUE (user_settings::flush()) << user_settings::open().saveProblem();
        EXPECT_EQ (linkText (settingsFile()), leadsTo);
        EXPECT_EQ (storedValues (managed).at ("midiBankCh"), "7");
        EXPECT_EQ (settingsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*.bak*"), 0);
    }

    dropSettings();
    ASSERT_TRUE (managed.replaceWithText ("damaged"));
    EXPECT_EQ (user_settings::readInt ("midiBankCh", 15), 15);
    EXPECT_TRUE (takeFileNotice().contains (managed.getFullPathName() + " is kept as "
                                                           + managed.getSiblingFile ("Pellaro.settings.bak").getFullPathName()));
    EXPECT_EQ (managed.getSiblingFile ("Pellaro.settings.bak").loadFileAsString(), "damaged");
    user_settings::open().setValue ("midiBankCh", 8);
    ASSERT_TRUE (user_settings::flush()) << user_settings::open().saveProblem();
    EXPECT_EQ (linkText (settingsFile()), "../dotfiles/current");
    EXPECT_EQ (storedValues (managed).at ("midiBankCh"), "8");
}

// What a save may not write is left as it is and told, at every save, until it can be written: a
// link that loops or leads into a folder that is not there (also told at the start), and a file
// that is read-only, for everyone or through a link. Once mended, the next save goes through, and
// the link stays a link.
TEST_F (UserSettings, ALinkThatLeadsNowhereOrAReadOnlyFileIsKeptAndTold)
{
    const auto dotfiles = home.getChildFile ("dotfiles");
    const auto managed = dotfiles.getChildFile ("Pellaro.settings");
    struct Case
    {
        const char* what;
        std::function<void()> make, mend;
        juce::String told;       // after "The settings are not saved: "
        juce::String toldAtLoad; // empty: nothing is told before a save
    };
    const auto path = settingsFile().getFullPathName();
    const auto other = settingsFile().getSiblingFile ("other");
    const auto link = [] (const juce::File& at, const char* to) { ASSERT_EQ (::symlink (to, at.getFullPathName().toRawUTF8()), 0); };
    const auto writable = [managed] { ASSERT_EQ (::chmod (managed.getFullPathName().toRawUTF8(), 0644), 0); };
    // Mended: the link made anew, leading to the managed file.
    const auto leadToTheManagedFile = [&] (const juce::File& at) {
        at.deleteFile();
        link (at, "../dotfiles/Pellaro.settings");
        writable();
    };
    const Case cases[] = {
        { "a link to itself", [&] { link (settingsFile(), "Pellaro.settings"); },
          [&] { leadToTheManagedFile (settingsFile()); }, path + " is a link that loops",
          "The settings file " + path + " is a link that loops" },
        { "two links that lead to each other",
          [&] {
              link (settingsFile(), "other");
              link (other, "Pellaro.settings");
          },
          [&] { leadToTheManagedFile (other); }, path + " is a link that loops", "The settings file " + path + " is a link that loops" },
        { "a link into a folder that is not there",
          [&] {
              dotfiles.deleteRecursively();
              link (settingsFile(), "../dotfiles/Pellaro.settings");
          },
          [&] { dotfiles.createDirectory(); }, path + " is a link into the folder " + dotfiles.getFullPathName() + ", which is not there",
          "The settings file " + path + " is a link into the folder " + dotfiles.getFullPathName() },
        { "a read-only file", [&] { ASSERT_TRUE (managed.moveFileTo (settingsFile())); },
          [&] { ::chmod (path.toRawUTF8(), 0644); }, path + " is read-only", {} },
        { "a read-only file through a link", [&] { link (settingsFile(), "../dotfiles/Pellaro.settings"); }, writable,
          managed.getFullPathName() + " is read-only", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        dropSettings();
        settingsFile().getParentDirectory().deleteRecursively();
        dotfiles.deleteRecursively();
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (dotfiles.createDirectory());
        ASSERT_TRUE (managed.replaceWithText (R"(<PROPERTIES><VALUE name="numUniverses" val="4"/></PROPERTIES>)"));
        ASSERT_EQ (::chmod (managed.getFullPathName().toRawUTF8(), 0444), 0);
        c.make();
        const auto linkBefore = linkText (settingsFile());
        const auto bytesBefore = contentsOf (managed.existsAsFile() ? managed : settingsFile());

        EXPECT_EQ (user_settings::readInt ("numUniverses", 1), c.toldAtLoad.isEmpty() ? 4 : 1);
        const auto notice = takeFileNotice();
        EXPECT_TRUE (c.toldAtLoad.isEmpty() ? notice.isEmpty() : notice.startsWith (c.toldAtLoad)) << notice;
        juce::StringArray told;
        user_settings::open().onSaveProblem = [&told] (const juce::String& why) { told.add (why); };
        for (const int value : { 3, 4 })
        {
            user_settings::open().setValue ("midiCh", value);
            EXPECT_FALSE (user_settings::flush());
            EXPECT_TRUE (user_settings::open().saveProblem().startsWith ("The settings are not saved: " + c.told))
                << user_settings::open().saveProblem();
        }
        EXPECT_EQ (told.size(), 1) << "told once, and held until a save goes through";
        EXPECT_EQ (linkText (settingsFile()), linkBefore);
        EXPECT_EQ (contentsOf (managed.existsAsFile() ? managed : settingsFile()), bytesBefore);
        EXPECT_EQ (settingsFile().getParentDirectory().getNumberOfChildFiles (juce::File::findFiles, "*.bak*"), 0);

        c.mend();
        user_settings::open().setValue ("midiCh", 5);
        EXPECT_TRUE (user_settings::flush()) << user_settings::open().saveProblem();
        EXPECT_TRUE (user_settings::open().saveProblem().isEmpty());
        EXPECT_EQ (linkText (settingsFile()).empty(), linkBefore.empty());
        EXPECT_EQ (storedValues (settingsFile()).at ("midiCh"), "5");
        user_settings::open().onSaveProblem = nullptr;
    }
}

// The writer never writes what its reader refuses: a change that would take the file past the
// bound is not saved, the file keeps its last good bytes and the user is told; a save that fits
// goes through again. A folder that cannot be written is told likewise.
TEST_F (UserSettings, ASaveIsRefusedRatherThanWritePastTheBoundOrIntoAFolderItCannot)
{
    const juce::String head = R"(<VALUE name="numUniverses" val="4"/><VALUE name="notes" val=")";
    const auto padding = user_settings::kMaxFileBytes - 200 - head.length();
    writeSettings (head + juce::String::repeatedString ("x", (int) padding) + "\"/>");
    const auto before = contentsOf (settingsFile());
    ASSERT_LE ((juce::int64) before.size(), user_settings::kMaxFileBytes);
    juce::StringArray told;
    user_settings::open().onSaveProblem = [&told] (const juce::String& why) { told.add (why); };

    user_settings::open().setValue ("mediaFolder", juce::String::repeatedString ("/media", 50));
    EXPECT_FALSE (user_settings::flush());
    EXPECT_EQ (contentsOf (settingsFile()), before);
    ASSERT_EQ (told.size(), 1);
    EXPECT_TRUE (told[0].contains ("more than the 1048576 the plug-in reads back")) << told[0];
    EXPECT_EQ (user_settings::open().saveProblem(), told[0]);
    user_settings::open().onSaveProblem = nullptr;

    user_settings::open().removeValue ("notes");
    EXPECT_TRUE (user_settings::flush());
    EXPECT_TRUE (user_settings::open().saveProblem().isEmpty());
    dropSettings();
    EXPECT_EQ (user_settings::readInt ("numUniverses", 1), 4);
    EXPECT_EQ (user_settings::readText ("mediaFolder").length(), 300);

    // A folder the settings cannot be saved in: a file stands where it goes (as any user meets it),
    // or it may not be written to (a user other than the superuser).
    const auto folder = settingsFile().getParentDirectory();
    const auto tries = [&] (int value, const char* why) {
        told.clear();
        user_settings::open().onSaveProblem = [&told] (const juce::String& text) { told.add (text); };
        user_settings::open().setValue ("midiCh", value);
        EXPECT_FALSE (user_settings::flush());
        user_settings::open().onSaveProblem = nullptr;
        ASSERT_EQ (told.size(), 1);
        EXPECT_TRUE (told[0].contains (why)) << told[0];
        EXPECT_EQ (user_settings::open().saveProblem(), told[0]);
    };
    const auto kept = folder.getSiblingFile ("kept settings");
    ASSERT_TRUE (folder.moveFileTo (kept));
    ASSERT_TRUE (folder.replaceWithText ("a file"));
    tries (3, (" the folder " + folder.getFullPathName() + " cannot be made").toRawUTF8());
    ASSERT_TRUE (folder.deleteFile());
    ASSERT_TRUE (kept.moveFileTo (folder));
    if (::geteuid() == 0)
        return; // the superuser writes in a read-only folder
    ASSERT_EQ (::chmod (folder.getFullPathName().toRawUTF8(), 0500), 0);
    tries (4, (settingsFile().getFullPathName() + " cannot be written (its folder may not be written to)").toRawUTF8());
    ::chmod (folder.getFullPathName().toRawUTF8(), 0700);
}
