/*
 * Checks how settings travel between the settings object and its XML file, and how each reader
 * converts stored text. ShellFixture gives each settings test a fresh home folder and no settings
 * object, so what one test stores cannot reach the next. The tests go both ways: they set values
 * and flush them to the file, or write the file first and then read. The last test checks the
 * video size table and needs no fixture.
 */
#include "plugin/core/UserSettings.h"
#include "plugin/ShellFixture.h"

#include <gtest/gtest.h>

using UserSettings = ShellFixture;

TEST_F (UserSettings, FileLiesInTheHomeFolderAndIsXml)
{
    EXPECT_EQ (user_settings::options().getDefaultFile(), settingsFile());
    EXPECT_EQ (user_settings::options().millisecondsBeforeSaving, 3000);

    user_settings::open().setValue ("midiCh", 3);
    user_settings::open().setValue ("syncPlugin", true);
    user_settings::open().setValue ("currentShow", "Tour");
    // Without the flush the file would wait for the save delay, and the parse below would find
    // nothing.
    ASSERT_TRUE (user_settings::flush());

    auto xml = juce::parseXML (settingsFile());
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "PROPERTIES");
    std::map<juce::String, juce::String> stored;
    for (auto* v : xml->getChildWithTagNameIterator ("VALUE"))
        stored[v->getStringAttribute ("name")] = v->getStringAttribute ("val");
    EXPECT_EQ (stored["midiCh"], "3");
    // A bool is stored as 1, not as a word.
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

    // Drops the object that still holds the value in memory, so the read has to come from the
    // file.
    dropSettings();
    EXPECT_EQ (user_settings::readInt ("mediaWinTip", 0), 1) << "read back by a new settings object";
}

TEST_F (UserSettings, StoredTextsReadAsEachReaderConverts)
{
    // Written before the first read, while no settings object exists that could have loaded an
    // older state.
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
    // Both keys hold 2, which is not one but is nonzero. Each default is the opposite of the
    // expected result, so falling back to it would fail the check.
    EXPECT_FALSE (user_settings::readOnlyOne ("vis3D", true));
    EXPECT_TRUE (user_settings::readNonZero ("visOn", false));
    // Number readers take the leading part: 15.9 is cut to 15, abc gives 0 and not the default 7,
    // and 0.25x gives 0.25.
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
    // Rows below 4 share the smallest size and rows above 8 repeat the largest, so a stored number
    // outside the table still gives a size.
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
