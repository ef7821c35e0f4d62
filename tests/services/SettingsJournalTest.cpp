#include "services/SettingsJournal.h"
#include "services/SettingsLock.h"
#include "services/ShellFixture.h"
#include "services/UserSettings.h"
#include "support/SmallFileSystem.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

// A settings file that keeps what a new file could not (here a second name) is written in place,
// through its journal. Whatever stops such a save (a full disk, its program ending, another program
// saving at the same moment), every setting stays, in the file or in its journal.
using SettingsJournal = ShellFixture;

namespace journal_tests
{
using Values = std::map<juce::String, juce::String>;

std::string bytesOf (const juce::File& f)
{
    juce::MemoryBlock bytes;
    f.loadFileAsData (bytes);
    return bytes.toString().toStdString();
}

void writeBytes (const juce::File& f, const std::string& bytes)
{
    ASSERT_TRUE (f.replaceWithData (bytes.data(), bytes.size())) << f.getFullPathName();
}

std::string textOf (const Values& values)
{
    juce::StringPairArray pairs (false);
    for (const auto& [key, value] : values)
        pairs.set (key, value);
    return settingsFileText (pairs).toStdString();
}

Values valuesOf (juce::PropertySet& settings)
{
    Values values;
    const auto& all = settings.getAllProperties();
    for (int i = 0; i < all.size(); ++i)
        values[all.getAllKeys()[i]] = all.getAllValues()[i];
    return values;
}

// A user's settings of some 300 keys whose file is 120 bytes short of a whole number of blocks.
Values manyKeys (int blockSize)
{
    Values values { { "numUniverses", "4" }, { "midiBankCh", "3" }, { "notes", "" } };
    for (int i = 0; i < 298; ++i)
        values["key" + juce::String (i).paddedLeft ('0', 3)] = "value " + juce::String (i * 7919);
    const auto size = (int) textOf (values).size();
    const auto wanted = (size / blockSize + 1) * blockSize - 120;
    values["notes"] = juce::String::repeatedString ("n", wanted - size);
    return values;
}

int blocksFor (size_t bytes, int blockSize)
{
    return (int) ((bytes + (size_t) blockSize - 1) / (size_t) blockSize);
}

mode_t modeOf (const juce::File& f)
{
    struct stat st {};
    return ::lstat (f.getFullPathName().toRawUTF8(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// The names in a folder, sorted.
juce::StringArray namesIn (const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& entry : std::filesystem::directory_iterator (folder.getFullPathName().toStdString()))
        names.add (entry.path().filename().string());
    names.sort (false);
    return names;
}

// The lines the plug-in printed on standard output.
juce::StringArray printedLines (const std::string& out)
{
    juce::StringArray lines;
    lines.addLines (juce::String (out));
    lines.removeEmptyStrings();
    return lines;
}

// Another program's save of the settings under way: it holds their lock until it ends.
struct OtherProgramsSave
{
    explicit OtherProgramsSave (const juce::File& settingsFile)
        : fd (::open (SettingsLock::lockFileFor (settingsFile).getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC, 0600))
    {
        EXPECT_EQ (::flock (fd, LOCK_EX | LOCK_NB), 0);
    }
    ~OtherProgramsSave() { end(); }
    void end()
    {
        if (fd >= 0)
            ::close (fd);
        fd = -1;
    }
    int fd;
};
} // namespace journal_tests

using namespace journal_tests;

// A 0600 settings file with a second name, on a disk about to fill up, through a session (a save at
// its start and one later, each growing the file past its blocks), its close, a start with the disk
// still full and a start once there is room again, for every free space around the file's size: no
// setting the file held is lost, its second name goes on naming it, and where a change could not
// be saved the user is told. A save whose journal fits waits in it, told, until there is room.
TEST_F (SettingsJournal, AFullDiskNeverCostsASettingOfAFileWrittenInPlace)
{
    SmallFileSystem disk (home, 48);
    if (! disk.mounted())
        GTEST_SKIP() << disk.why();
    const int block = disk.blockSize();
    const auto original = manyKeys (block);
    const auto originalBlocks = blocksFor (textOf (original).size(), block);
    const auto twin = home.getChildFile ("backup/Pellaro.settings");
    const auto journal = settingsFile().getSiblingFile (".Pellaro.settings.saving");
    const Values changes { { "mediaFolder", juce::String::repeatedString ("/media/shows", 30) }, { "width", "1000" } };
    auto changed = original;
    for (const auto& [key, value] : changes)
        changed[key] = value;
    const auto grownBlocks = blocksFor (textOf (changed).size(), block);
    ASSERT_EQ (grownBlocks, originalBlocks + 1);

    for (int free = 0; free <= 2 * grownBlocks + 1; ++free)
    {
        SCOPED_TRACE ("free blocks " + std::to_string (free));
        dropSettings();
        disk.freeAll();
        settingsFile().getParentDirectory().deleteRecursively();
        twin.getParentDirectory().deleteRecursively();
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (twin.getParentDirectory().createDirectory());
        writeBytes (settingsFile(), textOf (original));
        ASSERT_EQ (::chmod (settingsFile().getFullPathName().toRawUTF8(), 0600), 0);
        ASSERT_EQ (::link (settingsFile().getFullPathName().toRawUTF8(), twin.getFullPathName().toRawUTF8()), 0);
        disk.leaveFree (free);
        ASSERT_EQ (disk.freeBlocks(), free);

        juce::StringArray told;
        testing::internal::CaptureStdout();
        {
            auto& settings = user_settings::open();
            EXPECT_EQ (valuesOf (settings), original);
            settings.onSaveProblem = [&told] (const juce::String& why) { told.add (why); };
            for (const auto& [key, value] : changes)
            {
                settings.setValue (key, value);
                user_settings::flush();
                if (journal.exists())
                    EXPECT_EQ (modeOf (journal), 0600u);
            }
            settings.onSaveProblem = nullptr;
        }
        dropSettings();
        // Each notice says one thing: where the latest settings wait, or that changes are not saved.
        auto printed = printedLines (testing::internal::GetCapturedStdout());
        printed.addArray (told);
        for (const auto& line : printed)
            EXPECT_FALSE (line.containsIgnoreCase ("not saved") && line.contains ("are kept in")) << line;

        for (const bool room : { false, true })
        {
            SCOPED_TRACE (room ? "a start once there is room" : "a start with the disk still full");
            if (room)
                disk.freeAll();
            const auto read = valuesOf (user_settings::open());
            for (const auto& [key, value] : original)
            {
                const auto now = read.find (key);
                ASSERT_NE (now, read.end()) << key;
                if (! changes.contains (key))
                    EXPECT_EQ (now->second, value) << key;
            }
            if (told.isEmpty())
                EXPECT_EQ (read, changed) << "every change saved, as nothing else was told";
            if (free >= grownBlocks)
                EXPECT_EQ (read.at ("mediaFolder"), changes.at ("mediaFolder")) << "the first save fits in the journal";
            if (journal.exists())
            {
                EXPECT_FALSE (room) << "put in place once there is room";
                EXPECT_EQ (modeOf (journal), 0600u);
                EXPECT_TRUE (user_settings::open().saveProblem().contains (journal.getFullPathName()))
                    << "told while the save waits: " << user_settings::open().saveProblem();
            }
            EXPECT_EQ (namesIn (settingsFile().getParentDirectory()).joinIntoString (" "),
                       journal.exists() ? ".Pellaro.settings.lock .Pellaro.settings.saving Pellaro.settings" : ".Pellaro.settings.lock Pellaro.settings")
                << "nothing set aside, no file of a save left";
            dropSettings();
        }
        EXPECT_EQ (modeOf (settingsFile()), 0600u);
        EXPECT_EQ (bytesOf (twin), bytesOf (settingsFile())) << "the second name names the file";
    }
}

namespace journal_tests
{
// Writes the start of bytes over the file itself (as a save in place does), its other names too.
void overwrite (const juce::File& f, const std::string& bytes, size_t count)
{
    const int fd = ::open (f.getFullPathName().toRawUTF8(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE (fd, 0);
    EXPECT_EQ (::pwrite (fd, bytes.data(), count, 0), (ssize_t) count);
    ::close (fd);
}

// The journal a save writes before it writes saved into the file in place: saved, and the record of
// the file as it is.
void writeJournal (const juce::File& journal, const std::string& saved, const juce::File& file)
{
    const auto before = bytesOf (file);
    struct stat st {};
    ASSERT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &st), 0);
    const auto bytes = settings_journal::make ({ saved.data(), saved.size() }, { before.data(), before.size() }, st.st_ino);
    ASSERT_TRUE (journal.replaceWithData (bytes.getData(), bytes.getSize()));
}

Values storedIn (const juce::File& f)
{
    const auto bytes = bytesOf (f);
    const auto read = readSettingsText (juce::MemoryBlock (bytes.data(), bytes.size()));
    EXPECT_TRUE (read.readable) << f.getFullPathName();
    return Values (read.values.begin(), read.values.end());
}
} // namespace journal_tests

// A start while another program is in the middle of a save in place (it holds the settings' lock;
// its journal is whole, the file half written) reads every setting through the journal and sets
// nothing aside; once that program has ended without finishing, the next save puts the journal in
// place first.
TEST_F (SettingsJournal, AStartDuringAnotherProgramsSaveInPlaceReadsItThroughItsJournal)
{
    const auto old = manyKeys (4096);
    auto saved = old;
    saved["midiCh"] = "5";
    saved["mediaFolder"] = "/shows/media/";
    const auto savedText = textOf (saved);
    const auto journal = settingsFile().getSiblingFile (".Pellaro.settings.saving");
    const auto twin = home.getChildFile ("Pellaro.settings twin");
    ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
    writeBytes (settingsFile(), textOf (old));
    ASSERT_EQ (::link (settingsFile().getFullPathName().toRawUTF8(), twin.getFullPathName().toRawUTF8()), 0);

    OtherProgramsSave other (settingsFile());
    writeJournal (journal, savedText, settingsFile());
    overwrite (settingsFile(), savedText, savedText.size() / 2);
    const auto torn = bytesOf (settingsFile());

    EXPECT_EQ (valuesOf (user_settings::open()), saved);
    EXPECT_EQ (user_settings::fileNotice(), "");
    EXPECT_EQ (bytesOf (settingsFile()), torn) << "the file is the other program's to finish";
    user_settings::open().setValue ("width", 1000);
    EXPECT_FALSE (user_settings::flush()) << "a save waits for the other";

    other.end();
    ASSERT_TRUE (user_settings::flush()) << user_settings::open().saveProblem();
    saved["width"] = "1000";
    EXPECT_EQ (storedIn (settingsFile()), saved);
    EXPECT_EQ (bytesOf (twin), bytesOf (settingsFile()));
    EXPECT_EQ (namesIn (settingsFile().getParentDirectory()).joinIntoString (" "), ".Pellaro.settings.lock Pellaro.settings");
}

// A save in place cut short at any step (its program ended): the next start reads the last whole
// settings (the journal's once it is whole, the file's before), sets nothing aside and removes what
// the save left; the file holds them once there is room, and until then the journal stays, told.
// With room at that start, and with the disk full (where a small disk can be mounted).
TEST_F (SettingsJournal, ASaveCutShortAtAnyStepLosesNothingAtTheNextStart)
{
    SmallFileSystem disk (home, 48);
    const auto old = manyKeys (4096);
    auto grown = old;
    grown["mediaFolder"] = juce::String::repeatedString ("/media/shows", 30);
    auto shrunk = old;
    shrunk.erase ("notes");
    const auto oldText = textOf (old);
    const auto grownText = textOf (grown);
    const auto shrunkText = textOf (shrunk);
    ASSERT_GT (blocksFor (grownText.size(), 4096), blocksFor (oldText.size(), 4096));
    const auto folder = settingsFile().getParentDirectory();
    const auto journal = folder.getChildFile (".Pellaro.settings.saving");
    const auto twin = home.getChildFile ("Pellaro.settings twin");

    struct Step
    {
        std::string what;
        const std::string* saved; // what the save wrote; null: its journal never became whole
        size_t inFile;            // how much of it went into the file
    };
    const std::vector<Step> steps {
        { "while it wrote its journal", nullptr, 0 },
        { "after its journal, before the file", &grownText, 0 },
        { "after the file's first byte", &grownText, 1 },
        { "half way through the file", &grownText, grownText.size() / 2 },
        { "before the file's last byte", &grownText, grownText.size() - 1 },
        { "before the file was cut to its new length", &shrunkText, shrunkText.size() },
        { "before its journal went", &grownText, grownText.size() },
    };
    for (const bool diskFull : { false, true })
    {
        if (diskFull && ! disk.mounted())
        {
            std::printf ("[ note     ] not with a full disk: %s\n", disk.why().c_str());
            break;
        }
        for (const auto& step : steps)
        {
            SCOPED_TRACE (step.what + (diskFull ? ", the disk full at the next start" : ""));
            dropSettings();
            if (disk.mounted())
                disk.freeAll();
            folder.deleteRecursively();
            twin.deleteFile();
            ASSERT_TRUE (folder.createDirectory());
            writeBytes (settingsFile(), oldText);
            ASSERT_EQ (::chmod (settingsFile().getFullPathName().toRawUTF8(), 0600), 0);
            ASSERT_EQ (::link (settingsFile().getFullPathName().toRawUTF8(), twin.getFullPathName().toRawUTF8()), 0);
            // What the save left: its lock file, and its journal or the temporary files of one.
            ASSERT_TRUE (SettingsLock::lockFileFor (settingsFile()).create());
            if (step.saved == nullptr)
            {
                writeBytes (folder.getChildFile ("..Pellaro.settings.saving.temp-3fa9c07d"), grownText.substr (0, 1000));
                writeBytes (folder.getChildFile (".Pellaro.settings.temp-90ab1c2d3e4f5061"), grownText);
            }
            else
            {
                writeJournal (journal, *step.saved, settingsFile());
                ASSERT_EQ (::chmod (journal.getFullPathName().toRawUTF8(), 0600), 0);
                overwrite (settingsFile(), *step.saved, step.inFile);
            }
            const auto& expected = step.saved != nullptr ? *step.saved : oldText;
            const auto& expectedValues = step.saved == nullptr ? old : step.saved == &shrunkText ? shrunk : grown;
            if (diskFull)
                disk.leaveFree (0);

            EXPECT_EQ (valuesOf (user_settings::open()), expectedValues);
            EXPECT_EQ (user_settings::fileNotice(), "");
            const auto left = namesIn (folder).joinIntoString (" ");
            if (journal.exists())
            {
                EXPECT_TRUE (diskFull) << "a start with room puts the journal in place";
                EXPECT_TRUE (user_settings::open().saveProblem().contains (journal.getFullPathName())) << user_settings::open().saveProblem();
                EXPECT_EQ (left, ".Pellaro.settings.lock .Pellaro.settings.saving Pellaro.settings");
                dropSettings();
                disk.freeAll();
                EXPECT_EQ (valuesOf (user_settings::open()), expectedValues);
            }
            else
                EXPECT_EQ (left, ".Pellaro.settings.lock Pellaro.settings");
            EXPECT_FALSE (journal.exists());
            EXPECT_EQ (bytesOf (settingsFile()), expected);
            EXPECT_EQ (bytesOf (twin), expected);
            EXPECT_EQ (modeOf (settingsFile()), 0600u);
        }
    }
}

namespace journal_tests
{
// What a settings link may lead to that is no plain file, made at a path; false where this user may
// not make it.
struct NotAFile
{
    const char* what;
    std::function<bool (const std::string&)> make;
    const char* told; // in the status text
};

bool makeDevice (const std::string& path, dev_t device)
{
    return ::mknod (path.c_str(), S_IFCHR | 0666, device) == 0;
}

// A link to each: nothing is read or saved, the status text says why, and what it leads to stays as
// it was, with nothing made beside it or beside the link.
void linkToEach (const juce::File& settingsFile, const juce::File& nodes, const std::vector<NotAFile>& cases)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        delete appProperties;
        appProperties = nullptr;
        std::filesystem::remove_all (nodes.getFullPathName().toStdString());
        settingsFile.getParentDirectory().deleteRecursively();
        ASSERT_TRUE (nodes.createDirectory());
        ASSERT_TRUE (settingsFile.getParentDirectory().createDirectory());
        const auto node = nodes.getChildFile ("settings").getFullPathName().toStdString();
        ASSERT_TRUE (c.make (node));
        ASSERT_EQ (::symlink (node.c_str(), settingsFile.getFullPathName().toRawUTF8()), 0);
        struct stat before {};
        ASSERT_EQ (::lstat (node.c_str(), &before), 0);
        const bool keepsNone = juce::String (c.told).contains ("null device");

        juce::StringArray told;
        {
            auto& settings = user_settings::open();
            EXPECT_EQ (settings.getAllProperties().size(), 0);
            const auto notice = user_settings::fileNotice();
            EXPECT_TRUE (notice.contains (c.told)) << notice;
            user_settings::fileNoticeShown();
            EXPECT_EQ (user_settings::fileNotice(), "") << "said once";
            settings.onSaveProblem = [&told] (const juce::String& why) { told.add (why); };
            for (const int value : { 3, 4 })
            {
                settings.setValue ("midiCh", value);
                EXPECT_FALSE (user_settings::flush());
            }
            settings.onSaveProblem = nullptr;
            if (keepsNone)
                EXPECT_TRUE (told.isEmpty() && settings.saveProblem().isEmpty()) << "keeping none was said at the start";
            else
            {
                ASSERT_EQ (told.size(), 1) << told.joinIntoString ("\n");
                EXPECT_TRUE (told[0].contains (c.told)) << told[0];
                EXPECT_EQ (settings.saveProblem(), told[0]) << "it stands on the status line";
            }
        }
        delete appProperties;
        appProperties = nullptr;

        struct stat after {};
        ASSERT_EQ (::lstat (node.c_str(), &after), 0);
        EXPECT_EQ (after.st_ino, before.st_ino);
        EXPECT_EQ (after.st_mode, before.st_mode);
        EXPECT_EQ (after.st_rdev, before.st_rdev);
        EXPECT_EQ (after.st_size, before.st_size);
        EXPECT_EQ (namesIn (nodes).joinIntoString (" "), "settings");
        EXPECT_EQ (juce::File (node).getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);
        auto besideTheLink = namesIn (settingsFile.getParentDirectory());
        besideTheLink.removeString (".Pellaro.settings.lock");
        EXPECT_EQ (besideTheLink.joinIntoString (" "), "Pellaro.settings");
        EXPECT_EQ (settingsFile.getLinkedTarget().getFullPathName().toStdString(), node);
    }
}
} // namespace journal_tests

// A settings link to a pipe, a socket or a folder.
TEST_F (SettingsJournal, ALinkToAPipeASocketOrAFolderIsLeftAsItIs)
{
    linkToEach (settingsFile(), root.getChildFile ("nodes"),
                { { "a pipe", [] (const std::string& path) { return ::mkfifo (path.c_str(), 0600) == 0; }, "which is a pipe, not a plain file" },
                  { "a socket",
                    [] (const std::string& path) {
                        const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                        sockaddr_un address {};
                        address.sun_family = AF_UNIX;
                        path.copy (address.sun_path, sizeof address.sun_path - 1);
                        const bool bound = fd >= 0 && ::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof address) == 0;
                        ::close (fd);
                        return bound;
                    },
                    "which is a socket, not a plain file" },
                  { "a folder", [] (const std::string& path) { return juce::File (path).createDirectory().wasOk(); },
                    "which is a folder, not a plain file" } });
}

// A settings link to a device, as the superuser runs the plug-in (in a container, a studio set-up):
// a device made for the test in a folder of its own, like the zero device and like the null device.
TEST_F (SettingsJournal, ALinkToADeviceIsLeftAsItIs)
{
    const auto probe = root.getChildFile ("probe").getFullPathName().toStdString();
    if (! makeDevice (probe, makedev (1, 5)))
        GTEST_SKIP() << "no device can be made here (it takes the superuser's rights): " << std::strerror (errno);
    linkToEach (settingsFile(), root.getChildFile ("nodes"),
                { { "like the zero device", [] (const std::string& path) { return makeDevice (path, makedev (1, 5)); },
                    "which is a device, not a plain file" },
                  { "like the null device", [] (const std::string& path) { return makeDevice (path, makedev (1, 3)); },
                    "leads to the null device" } });
}

namespace journal_tests
{
// The settings of a 0600 file with a second name (so written in place), a change of them that the
// disk has room for in the journal but not in the file, the session closed: the save waits in the
// journal. Returns the settings that wait.
Values leaveASaveWaiting (const juce::File& settingsFile, const juce::File& twin, SmallFileSystem& disk, const Values& original)
{
    const auto journal = settingsFile.getSiblingFile (".Pellaro.settings.saving");
    disk.freeAll();
    settingsFile.getParentDirectory().deleteRecursively();
    twin.getParentDirectory().deleteRecursively();
    EXPECT_TRUE (settingsFile.getParentDirectory().createDirectory());
    EXPECT_TRUE (twin.getParentDirectory().createDirectory());
    writeBytes (settingsFile, textOf (original));
    EXPECT_EQ (::chmod (settingsFile.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_EQ (::link (settingsFile.getFullPathName().toRawUTF8(), twin.getFullPathName().toRawUTF8()), 0);
    auto waiting = original;
    waiting["mediaFolder"] = juce::String::repeatedString ("/media/shows", 30);
    // Room for the journal, none for the file to grow.
    struct stat st {};
    EXPECT_EQ (::lstat (settingsFile.getFullPathName().toRawUTF8(), &st), 0);
    const auto journalBytes = settings_journal::make (juce::MemoryBlock (textOf (waiting).data(), textOf (waiting).size()),
                                                      juce::MemoryBlock (textOf (original).data(), textOf (original).size()), st.st_ino);
    EXPECT_GT (blocksFor (textOf (waiting).size(), disk.blockSize()), blocksFor (textOf (original).size(), disk.blockSize()));
    disk.leaveFree (blocksFor (journalBytes.getSize(), disk.blockSize()));
    user_settings::open().setValue ("mediaFolder", waiting["mediaFolder"]);
    EXPECT_FALSE (user_settings::flush());
    EXPECT_TRUE (journal.existsAsFile()) << "the save waits";
    EXPECT_TRUE (user_settings::open().saveProblem().contains (journal.getFullPathName())) << user_settings::open().saveProblem();
    return waiting;
}

// Writes the bytes into the file itself, as an editor that keeps a file's other names does.
void editInPlace (const juce::File& f, const std::string& bytes)
{
    const int fd = ::open (f.getFullPathName().toRawUTF8(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    ASSERT_GE (fd, 0);
    EXPECT_EQ (::write (fd, bytes.data(), bytes.size()), (ssize_t) bytes.size());
    ::close (fd);
}

} // namespace journal_tests

// A user's settings on a small disk of the test's own, in a 0600 file with a second name.
struct SettingsSaveWaiting : ShellFixture
{
    void SetUp() override
    {
        ShellFixture::SetUp();
        disk.emplace (home, 64);
        if (! disk->mounted())
            GTEST_SKIP() << disk->why();
        original = manyKeys (disk->blockSize());
        twin = home.getChildFile ("backup/Pellaro.settings");
        kept = settingsFile().getSiblingFile ("Pellaro.settings.unsaved");
    }

    void TearDown() override
    {
        dropSettings();
        disk.reset();
        ShellFixture::TearDown();
    }

    std::optional<SmallFileSystem> disk;
    Values original;
    juce::File twin, kept;
};

// While a save of a file written in place waits on a full disk, the file is changed in any way (a
// hand edit in place, a sync tool's copy renamed over it, emptied, cut short, made a link to a
// dotfile copy, removed); then the disk has room again. At the next start the file stands as it was
// changed, the save that waited is kept whole beside it as Pellaro.settings.unsaved, and the user is
// told both names once (standard output, and the status line until an editor showed it). Nothing is
// written over the file, and no whole copy goes.
TEST_F (SettingsSaveWaiting, AFileChangedWhileASaveWaitsStandsAndTheSaveIsKeptBesideIt)
{
    const auto dotfile = home.getChildFile ("dotfiles/Pellaro.settings");
    const auto journal = settingsFile().getSiblingFile (".Pellaro.settings.saving");
    auto edited = original;
    edited["midiBankCh"] = "9";
    const auto path = settingsFile().getFullPathName().toStdString();

    struct Change
    {
        std::string what;
        std::function<void()> make;
        Values stands;            // what the start reads
        juce::String changedFile; // named as changed
        juce::String told;        // how
        bool twinFollows = false; // the change was made to the file itself, which its other name names
    };
    const std::vector<Change> changes {
        { "edited by hand in place", [&] { editInPlace (settingsFile(), textOf (edited)); }, edited, settingsFile().getFullPathName(), "was changed", true },
        { "replaced by a sync tool's copy",
          [&] {
              const auto copy = settingsFile().getSiblingFile ("synced");
              writeBytes (copy, textOf (edited));
              ASSERT_EQ (::rename (copy.getFullPathName().toRawUTF8(), path.c_str()), 0);
          },
          edited, settingsFile().getFullPathName(), "was changed" },
        { "emptied", [&] { ASSERT_EQ (::truncate (path.c_str(), 0), 0); }, {}, settingsFile().getFullPathName(), "was changed", true },
        { "made a link to a dotfile copy",
          [&] {
              ASSERT_TRUE (dotfile.getParentDirectory().createDirectory());
              writeBytes (dotfile, textOf (edited));
              ASSERT_EQ (::unlink (path.c_str()), 0);
              ASSERT_EQ (::symlink (dotfile.getFullPathName().toRawUTF8(), path.c_str()), 0);
          },
          edited, dotfile.getFullPathName(), "was changed" },
        { "removed", [&] { ASSERT_EQ (::unlink (path.c_str()), 0); }, {}, settingsFile().getFullPathName(), "was removed" },
    };
    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.what);
        dropSettings();
        dotfile.getParentDirectory().deleteRecursively();
        const auto waiting = leaveASaveWaiting (settingsFile(), twin, *disk, original);
        dropSettings();
        disk->freeAll();
        change.make();

        testing::internal::CaptureStdout();
        const auto read = valuesOf (user_settings::open());
        const auto out = testing::internal::GetCapturedStdout();
        EXPECT_EQ (read, change.stands) << "the file stands as it was changed";
        EXPECT_FALSE (journal.exists());
        ASSERT_TRUE (kept.existsAsFile());
        EXPECT_EQ (storedIn (kept), waiting) << "the save that waited is kept whole";
        EXPECT_EQ (modeOf (kept), 0600u);
        const auto expected = "The settings file " + change.changedFile + " " + change.told
                              + " while a save of the settings waited to go into it: it stands as it is, and the settings of that save are kept as "
                              + kept.getFullPathName();
        EXPECT_EQ (user_settings::fileNotice(), expected);
        EXPECT_EQ (printedLines (out).joinIntoString ("\n"), "Pellaro: " + expected + ".") << "told once";
        if (change.what != "removed")
            EXPECT_EQ (storedIn (change.changedFile == dotfile.getFullPathName() ? dotfile : settingsFile()), change.stands);
        if (change.twinFollows)
            EXPECT_EQ (bytesOf (twin), bytesOf (settingsFile()));
        else
            EXPECT_EQ (storedIn (twin), original) << "the other name still holds what it held";

        // Told until an editor has shown it, also by a start after an instance that ended before
        // one did; then not again, and the kept settings stay.
        dropSettings();
        EXPECT_EQ (valuesOf (user_settings::open()), change.stands);
        EXPECT_EQ (user_settings::fileNotice(), expected);
        user_settings::fileNoticeShown();
        dropSettings();
        EXPECT_EQ (valuesOf (user_settings::open()), change.stands);
        EXPECT_EQ (user_settings::fileNotice(), "");
        EXPECT_EQ (storedIn (kept), waiting);
        dropSettings();
        kept.deleteFile();
    }
}

// The same seen by the running plug-in: while its save waits, the disk gets room and the file is
// edited by hand. Its next save leaves the edit standing with its own later change added, keeps the
// save that waited beside the file, and says so once on the status line.
TEST_F (SettingsSaveWaiting, AFileEditedWhileTheSaveWaitsStandsAtTheNextSave)
{
    const auto waiting = leaveASaveWaiting (settingsFile(), twin, *disk, original);
    juce::StringArray told;
    auto& settings = user_settings::open();
    settings.onSaveProblem = [&told] (const juce::String& why) { told.add (why); };
    disk->freeAll();
    auto edited = original;
    edited["midiBankCh"] = "9";
    editInPlace (settingsFile(), textOf (edited));

    settings.setValue ("width", 1000);
    ASSERT_TRUE (user_settings::flush()) << settings.saveProblem();
    settings.onSaveProblem = nullptr;
    edited["width"] = "1000";
    EXPECT_EQ (storedIn (settingsFile()), edited);
    EXPECT_EQ (storedIn (twin), edited) << "written in place";
    EXPECT_EQ (storedIn (kept), waiting);
    ASSERT_EQ (told.size(), 1) << told.joinIntoString ("\n");
    EXPECT_TRUE (told[0].contains (settingsFile().getFullPathName()) && told[0].contains (kept.getFullPathName())) << told[0];
    EXPECT_EQ (valuesOf (settings), edited);
    EXPECT_EQ (namesIn (settingsFile().getParentDirectory()).joinIntoString (" "),
               ".Pellaro.settings.lock Pellaro.settings Pellaro.settings.unsaved");
}
