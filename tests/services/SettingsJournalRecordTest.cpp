#include "services/SettingsFile.h"
#include "services/SettingsJournal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <tuple>
#include <string>
#include <vector>

// The journal of a save in place, byte for byte: what it records of the file it goes over, and how
// a file found at the next start is told apart: as the save found it or left it, or changed since.
namespace
{
using settings_journal::FileState;

juce::MemoryBlock block (const std::string& s)
{
    return { s.data(), s.size() };
}

std::string text (const juce::MemoryBlock& b)
{
    return { static_cast<const char*> (b.getData()), b.getSize() };
}

std::string settingsText (const std::vector<std::pair<std::string, std::string>>& values)
{
    juce::StringPairArray pairs (false);
    for (const auto& [key, value] : values)
        pairs.set (key, value);
    return settingsFileText (pairs).toStdString();
}

// Every file a save in place can leave of over while it writes settings into it: the new bytes up
// to each point, the old ones after, then the file cut to the new length.
std::vector<std::string> filesTheSaveLeaves (const std::string& over, const std::string& settings)
{
    std::vector<std::string> files;
    for (size_t k = 0; k <= settings.size(); ++k)
        files.push_back (settings.substr (0, k) + (k < over.size() ? over.substr (k) : std::string()));
    files.push_back (settings);
    return files;
}

const std::string before = settingsText ({ { "midiBankCh", "3" }, { "numUniverses", "4" }, { "width", "1200" } });
const std::string after = settingsText ({ { "mediaFolder", "/shows/media/" }, { "midiBankCh", "3" }, { "numUniverses", "4" } });
constexpr uint64_t inode = 4242;
} // namespace

// The journal reads as the settings it holds (its record an XML comment after them), and gives back
// the new bytes and the old ones exactly, however the two differ.
TEST (SettingsJournalRecord, TheJournalReadsAsSettingsAndGivesBackBothFiles)
{
    const auto journal = settings_journal::make (block (after), block (before), inode);
    const auto read = readSettingsText (journal);
    ASSERT_TRUE (read.readable) << read.why;
    EXPECT_EQ (read.values.at ("mediaFolder"), "/shows/media/");

    std::mt19937 random (7);
    const auto noise = [&random] (size_t n) {
        std::string s;
        for (size_t i = 0; i < n; ++i)
            s += (char) (random() % 256);
        return s;
    };
    const std::vector<std::pair<std::string, std::string>> pairs {
        { after, before }, { before, after }, { after, after }, { after, "" }, { "", "" }, { "aa", "aaa" }, { "aaa", "aa" },
        { "abcabc", "abc" }, { "x" + after, after }, { after, after + "-->" }, { noise (5000), noise (7000) },
        { after, after.substr (0, 10) + noise (3000) + after.substr (10) },
    };
    for (const auto& [settings, over] : pairs)
    {
        SCOPED_TRACE (std::to_string (settings.size()) + " bytes over " + std::to_string (over.size()));
        const auto contents = settings_journal::read (settings_journal::make (block (settings), block (over), inode));
        ASSERT_TRUE (contents.hasRecord);
        EXPECT_EQ (text (contents.settings), settings);
        EXPECT_EQ (text (contents.over), over);
        EXPECT_EQ (contents.overInode, inode);
    }
}

// A journal without a record (an earlier version's) or with one that does not add up is all
// settings, and no record: it cannot tell a file it went over from one changed since.
TEST (SettingsJournalRecord, AJournalWithoutAWholeRecordIsAllSettings)
{
    const auto journal = text (settings_journal::make (block (after), block (before), inode));
    const auto record = journal.substr (after.size());
    std::vector<std::string> damaged { after, journal.substr (0, journal.size() - 3), after + record.substr (0, 40) + " -->\r\n" };
    for (const auto& [field, other] : std::vector<std::pair<std::string, std::string>> {
             { "over-hash=", "over-hash=0" }, { "settings=", "settings=1" }, { "same-start=", "same-start=9" }, { "over-bytes=", "over-bytes=1" } })
    {
        auto changed = journal;
        changed.replace (changed.find (field), field.size(), other);
        damaged.push_back (changed);
    }
    damaged.push_back ("x" + journal);
    // Parts of the file that together run past its end (their sum wraps around 64 bits).
    const auto middle = juce::Base64::toBase64 (before.data(), before.size()).toStdString();
    damaged.push_back (after + "<!-- Pellaro settings journal: settings=" + std::to_string (after.size()) + " over-inode=1 over-bytes="
                       + std::to_string (before.size()) + " over-hash=0000000000000000 same-start=9223372036854775808"
                       + " same-tail=9223372036854775808 over-middle=" + middle + " -->\r\n");
    for (const auto& bytes : damaged)
    {
        SCOPED_TRACE (bytes.substr (after.size() > bytes.size() ? 0 : after.size()));
        const auto contents = settings_journal::read (block (bytes));
        EXPECT_FALSE (contents.hasRecord);
        EXPECT_EQ (text (contents.settings), bytes);
    }
}

// The file as the save found it, as it left it at any point, or whole: no change. Anything else
// (edited, replaced by another file, truncated, grown, emptied) is a change, whichever bytes it holds.
TEST (SettingsJournalRecord, OnlyAFileAsTheSaveFoundOrLeftItIsNoChange)
{
    for (const auto& [settings, over] : std::vector<std::pair<std::string, std::string>> { { after, before }, { before, after } })
    {
        SCOPED_TRACE (settings.size() > over.size() ? "the save grows the file" : "the save shrinks the file");
        const auto journal = settings_journal::read (settings_journal::make (block (settings), block (over), inode));
        const auto state = [&journal] (const std::string& file, uint64_t at = inode) {
            return settings_journal::stateOf (journal, block (file), at, readSettingsText (block (file)).readable);
        };
        EXPECT_EQ (state (over), FileState::asBefore);
        EXPECT_EQ (state (settings), FileState::whole);
        EXPECT_EQ (state (settings, inode + 1), FileState::whole) << "whatever holds the new bytes holds the save";
        for (const auto& left : filesTheSaveLeaves (over, settings))
            if (left != over && left != settings)
                EXPECT_EQ (state (left), FileState::inPart) << left;

        auto edited = over;
        edited.replace (edited.find ("val=\"3\""), 7, "val=\"9\"");
        // Written in part past where the two first differ, then edited further on.
        const auto past = (size_t) (std::mismatch (over.begin(), over.end(), settings.begin(), settings.end()).first - over.begin()) + 5;
        ASSERT_LT (past, edited.find ("val=\"9\""));
        auto added = over;
        added.insert (added.find ("</PROPERTIES>"), "  <VALUE name=\"midiCh\" val=\"2\"/>\r\n");
        for (const auto& [what, file, at] : std::vector<std::tuple<std::string, std::string, uint64_t>> {
                 { "edited by hand", edited, inode },
                 { "a setting added by hand", added, inode },
                 { "replaced by another file with the same bytes", over, inode + 1 },
                 { "replaced by another file with the edit", edited, inode + 1 },
                 { "emptied", "", inode },
                 { "cut short", over.substr (0, over.size() / 2), inode },
                 { "grown past the new bytes", settings + " ", inode },
                 { "written in part, then edited", settings.substr (0, past) + edited.substr (past), inode } })
            EXPECT_EQ (state (file, at), FileState::changed) << what;
    }

    // An earlier version's journal: a file that reads as settings may be an edit, one that does not
    // is taken as its save cut short.
    const auto legacy = settings_journal::read (block (after));
    EXPECT_EQ (settings_journal::stateOf (legacy, block (after), 1, true), FileState::whole);
    EXPECT_EQ (settings_journal::stateOf (legacy, block (before), inode, true), FileState::changed);
    EXPECT_EQ (settings_journal::stateOf (legacy, block (after.substr (0, 20) + before.substr (20)), inode, false), FileState::inPart);
}
