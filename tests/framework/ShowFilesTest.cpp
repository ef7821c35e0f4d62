// What a show folder holds is not always what it seems: pipes, devices, links out of the public
// folder, loops, huge files. A show with such files opens and closes, keeps the rest of its
// presets, writes nothing outside the public folder and names each file it refused.
#include "framework/files/BoundedRead.h"
#include "framework/presets/PresetControl.h"
#include "framework/files/SafeFiles.h"
#include "framework/text/XmlNesting.h"
#include "support/NoticeText.h"
#include "support/PresetFakes.h"
#include "support/Watchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <thread>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Every entry below a folder with its bytes (links as their targets' names), for a before-and-after
// comparison that follows no link.
std::map<std::string, std::string> entriesBelow (const juce::File& folder)
{
    std::map<std::string, std::string> entries;
    for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
    {
        const auto path = f.getFullPathName().toStdString();
        std::string content;
        struct stat st {};
        ::lstat (path.c_str(), &st);
        if (S_ISLNK (st.st_mode))
            content = "-> " + f.getLinkedTarget().getFullPathName().toStdString();
        else if (S_ISREG (st.st_mode))
        {
            juce::MemoryBlock bytes;
            f.loadFileAsData (bytes);
            content = bytes.toString().toStdString();
        }
        entries[f.getRelativePathFrom (folder).toStdString()] = content;
    }
    return entries;
}

void makeLink (const juce::File& at, const std::string& to)
{
    ASSERT_EQ (::symlink (to.c_str(), at.getFullPathName().toRawUTF8()), 0) << at.getFullPathName();
}

void pipeAt (const juce::File& at)
{
    ASSERT_EQ (::mkfifo (at.getFullPathName().toRawUTF8(), 0600), 0) << at.getFullPathName();
}

// A file of the given size that takes no room and no time to make.
void sparseFile (const juce::File& at, long long size)
{
    std::FILE* f = std::fopen (at.getFullPathName().toRawUTF8(), "wb");
    ASSERT_NE (f, nullptr);
    ASSERT_EQ (::ftruncate (::fileno (f), size), 0);
    std::fclose (f);
}

// A public folder and a folder outside it, with the public folder installed for the test.
struct PublicAndOutside : ::testing::Test
{
    PublicAndOutside()
    {
        savedInstallDir = installDir;
        installDir = publicDir.dir.getFullPathName();
        outside.dir.getChildFile ("bank.xml").replaceWithText ("<CmPresetBank>outside</CmPresetBank>");
        outside.dir.getChildFile ("Secret.prt").replaceWithText ("outside the public folder");
    }
    ~PublicAndOutside() override { installDir = savedInstallDir; }

    juce::String savedInstallDir;
    TempFolder publicDir, outside;
};
} // namespace

TEST_F (PublicAndOutside, ReadsOnlyPlainFilesWithinTheirBoundAndInsideThePublicFolder)
{
    const auto in = publicDir.dir.getChildFile ("Files");
    in.createDirectory();
    in.getChildFile ("plain.prt").replaceWithText ("values");
    in.getChildFile ("Folder.prt").createDirectory();
    sparseFile (in.getChildFile ("big.prt"), (long long) file_kinds::preset.maxBytes + 1);
    sparseFile (in.getChildFile ("bound.prt"), (long long) file_kinds::preset.maxBytes);
    pipeAt (in.getChildFile ("pipe.prt"));
    makeLink (in.getChildFile ("zero.prt"), "/dev/zero");
    makeLink (in.getChildFile ("shadow.prt"), "/etc/shadow");
    makeLink (in.getChildFile ("root.prt"), "/root/.profile");
    makeLink (in.getChildFile ("outside.prt"), outside.path ("Secret.prt"));
    makeLink (in.getChildFile ("inside.prt"), "plain.prt");
    makeLink (in.getChildFile ("loop1.prt"), "loop2.prt");
    makeLink (in.getChildFile ("loop2.prt"), "loop1.prt");
    makeLink (in.getChildFile ("nowhere.prt"), "missing.prt");
    // Outside the public folder links are followed, but only to plain files.
    makeLink (outside.dir.getChildFile ("zero.prt"), "/dev/zero");
    // Its size says 4096 bytes, its text is shorter: the file changed between the two looks.
    const juce::File shorterThanItsSize ("/sys/kernel/mm/transparent_hugepage/enabled");
    makeLink (outside.dir.getChildFile ("sysfs.prt"), shorterThanItsSize.getFullPathName().toStdString());

    using O = BoundedRead::Outcome;
    const struct
    {
        juce::File file;
        O outcome;
        const char* because; // in the message
        bool streams = outcome == BoundedRead::Outcome::read; // a streaming reader gets it (no bound)
    } cases[] = {
        { in.getChildFile ("plain.prt"), O::read, "" },
        { in.getChildFile ("inside.prt"), O::read, "" },
        { in.getChildFile ("bound.prt"), O::read, "" },
        { in.getChildFile ("absent.prt"), O::missing, "" },
        { in.getChildFile ("big.prt"), O::refused, "16 MB a preset may hold", true },
        { in.getChildFile ("pipe.prt"), O::refused, "not a plain file" },
        { in.getChildFile ("Folder.prt"), O::refused, "a folder" },
        { in.getChildFile ("zero.prt"), O::refused, "outside the public folder" },
        { in.getChildFile ("shadow.prt"), O::refused, "outside the public folder" },
        { in.getChildFile ("root.prt"), O::refused, "" }, // outside, or out of reach
        { in.getChildFile ("outside.prt"), O::refused, "outside the public folder" },
        { in.getChildFile ("loop1.prt"), O::refused, "loops" },
        { in.getChildFile ("nowhere.prt"), O::refused, "leads nowhere" },
        { outside.dir.getChildFile ("zero.prt"), O::refused, "not a plain file" },
        { outside.dir.getChildFile ("sysfs.prt"), O::refused, shorterThanItsSize.existsAsFile() ? "changed size" : "nowhere",
          shorterThanItsSize.existsAsFile() },
        { outside.dir.getChildFile ("Secret.prt"), O::read, "" },
    };
    for (const auto& c : cases)
    {
        const auto name = c.file.getFullPathName();
        std::optional<BoundedRead> read;
        bool streams = false;
        {
            const Watchdog watchdog ("reading " + name.toStdString());
            read = readBoundedFile (c.file, file_kinds::preset);
            streams = PlainFile (c.file, "video").opened();
        }
        EXPECT_EQ (read->outcome, c.outcome) << name << ": " << read->message;
        EXPECT_EQ (streams, c.streams) << name;
        EXPECT_LE (read->bytes.getSize(), file_kinds::preset.maxBytes) << name;
        if (c.outcome == O::refused)
        {
            EXPECT_TRUE (read->message.contains (name)) << read->message;
            EXPECT_TRUE (read->message.contains (c.because)) << read->message;
            EXPECT_EQ (read->bytes.getSize(), 0u) << name;
        }
    }
}

// The first preset of a new user goes into a bank folder of a public folder not made yet: nothing on
// the way can lead outside, so it may be written; a bank folder that is a link to outside may not.
TEST_F (PublicAndOutside, FoldersStillToBeMadeInsideThePublicFolderMayBeWritten)
{
    const auto savedPublic = installDir;
    installDir = publicDir.dir.getChildFile ("Not yet").getFullPathName();
    EXPECT_EQ (folderWriteRefusal (juce::File (installDir).getChildFile ("Presets/Bank 1")), "");
    installDir = savedPublic;
    EXPECT_EQ (folderWriteRefusal (publicDir.dir.getChildFile ("Presets/Bank 1")), "");
    makeLink (publicDir.dir.getChildFile ("Away"), outside.path());
    EXPECT_NE (folderWriteRefusal (publicDir.dir.getChildFile ("Away/Bank 1")), "");
}

// A show file written again (a preset saved, a bank file rewritten) keeps the permissions and the
// group its user gave it, as a show shared with a group keeps them; a new one is made as before.
TEST_F (PublicAndOutside, AFileWrittenAgainKeepsItsPermissionsAndGroup)
{
    const auto preset = publicDir.dir.getChildFile ("Kept.prt");
    ASSERT_TRUE (preset.replaceWithText ("old"));
    const auto path = preset.getFullPathName().toRawUTF8();
    // Root may give the file any group; another user one of its own.
    const gid_t group = ::geteuid() == 0 ? 61190 : ::getegid();
    ASSERT_EQ (::chown (path, (uid_t) -1, group), 0);
    ASSERT_EQ (::chmod (path, 0660), 0);

    ASSERT_TRUE (writeFileAtomically (preset, "new", 3));
    struct stat st {};
    ASSERT_EQ (::stat (path, &st), 0);
    EXPECT_EQ (preset.loadFileAsString(), "new");
    EXPECT_EQ (st.st_mode & 07777, 0660u);
    EXPECT_EQ (st.st_gid, group);

    const auto fresh = publicDir.dir.getChildFile ("Fresh.prt");
    ASSERT_TRUE (writeFileAtomically (fresh, "new", 3));
    ASSERT_EQ (::stat (fresh.getFullPathName().toRawUTF8(), &st), 0);
    const auto mask = ::umask (0);
    ::umask (mask);
    EXPECT_EQ (st.st_mode & 07777, 0644u & ~mask);
}

// A file holding only a UTF-8 byte order mark is an empty text (JUCE's reading of it runs past it).
TEST_F (PublicAndOutside, AFileOfOnlyAByteOrderMarkIsAnEmptyText)
{
    const auto file = publicDir.dir.getChildFile ("mark.prt");
    const unsigned char mark[] = { 0xef, 0xbb, 0xbf };
    ASSERT_TRUE (file.replaceWithData (mark, sizeof (mark)));
    const auto read = readBoundedFile (file, file_kinds::preset);
    ASSERT_TRUE (read.ok()) << read.message;
    EXPECT_EQ (read.text(), "");
}

namespace
{
// The show "Tour" in the public folder: the bank "Road" holds two good presets among hostile files,
// the bank "Near" is a link to a folder inside the public folder, the bank "Away" one to the outside
// folder. The show "Elsewhere" is itself a link to the outside folder.
struct HostileShow : PublicAndOutside
{
    HostileShow()
    {
        root.product = "Pellaro";
        host->add ("Level", 0, 1, 0.5f);
        const auto road = publicDir.dir.getChildFile ("Shows/Tour/Road");
        const auto near = publicDir.dir.getChildFile ("Spare/Near");
        for (const auto& [bank, names] : { std::pair { road, std::vector<const char*> { "A", "B" } },
                                           std::pair { near, std::vector<const char*> { "N" } } })
        {
            bank.createDirectory();
            root.presetsFolder = publicDir.path();
            for (auto* name : names)
            {
                CmPreset p (name);
                p.algorithmName = "Pellaro";
                root.savePreset (&p, bank.getChildFile (juce::String (name) + ".prt").getFullPathName().toStdString());
            }
        }
        pipeAt (road.getChildFile ("Pipe.prt"));
        makeLink (road.getChildFile ("Zero.prt"), "/dev/zero");
        makeLink (road.getChildFile ("Shadow.prt"), "/etc/shadow");
        makeLink (road.getChildFile ("Loop.prt"), "Loop.prt");
        sparseFile (road.getChildFile ("Big.prt"), 200ll << 20);
        road.getChildFile ("bank.xml").createDirectory(); // a folder where the bank file goes
        // A good preset whose name is no UTF-8 text.
        ::link (publicDir.path ("Shows/Tour/Road/A.prt").c_str(), (publicDir.path ("Shows/Tour/Road") + "/Bad\xff.prt").c_str());
        makeLink (publicDir.dir.getChildFile ("Shows/Tour/Near"), near.getFullPathName().toStdString());
        makeLink (publicDir.dir.getChildFile ("Shows/Tour/Away"), outside.path());
        makeLink (publicDir.dir.getChildFile ("Shows/Elsewhere"), outside.path());
        outside.dir.getChildFile ("Bank").createDirectory();
        outside.dir.getChildFile ("Bank/Secret.prt").replaceWithText ("outside the public folder");

        pc = new PresetControl (PresetControl::kModuleId, "Preset Controller", 44100.0, &root);
        root.registerModule (pc);
        manager.rootModule = &root;
        manager.presetControl = pc;
        manager.showNames = { "Tour", "Elsewhere" };
        outsideBefore = entriesBelow (outside.dir);
    }

    // Opens the show, guarded; false when it was refused.
    void open (const std::string& show)
    {
        const Watchdog watchdog ("opening the show " + show);
        bool failed = false;
        manager.loadShow (show, failed, false);
    }

    std::map<std::string, std::string> outsideBefore;
    CompoundModule root { "Pellaro", 44100, nullptr, true };
    PresetHostModule* host = new PresetHostModule (&root);
    PresetControl* pc = nullptr;
    ShowManager manager;
};
} // namespace

TEST_F (HostileShow, OpensWithItsGoodPresetsAndNamesEveryFileItRefused)
{
    open ("Tour");
    EXPECT_EQ (manager.getBanks(), (std::vector<std::string> { "Near", "Road" }));
    EXPECT_EQ (manager.getPresets ("Road"), (std::vector<std::string> { "A", "B" }));
    EXPECT_EQ (manager.getPresets ("Near"), (std::vector<std::string> { "N" }));
    const auto told = root.errorParam->text;
    for (auto* refused : { "Road/Pipe.prt", "Road/Zero.prt", "Road/Shadow.prt", "Road/Loop.prt", "Road/Big.prt",
                           "Road/bank.xml", "Tour/Away", "Road/Bad\\xff.prt was not read: its name is not UTF-8" })
        EXPECT_TRUE (told.contains (refused)) << refused << " named in: " << told;

    // Bank files are written back at each load: none goes through the link out.
    for (auto* bank : root.presetBanks)
        (void) bank->saveConfigFile();
    EXPECT_FALSE (writeFileAtomically (publicDir.dir.getChildFile ("Shows/Tour/Away/bank.xml"), "x", 1));
    EXPECT_TRUE (publicDir.dir.getChildFile ("Spare/Near/bank.xml").existsAsFile()) << "a link inside is a bank like any";

    // Closing: the show makes way for another, as at a switch or when the host closes.
    open ("Elsewhere");
    open ("Tour");
    EXPECT_EQ (entriesBelow (outside.dir), outsideBefore);
}

// What the editor names whenever it opens: the files the latest load refused, and every file set
// aside since the engine started, each once, those beyond a few of each kind counted.
TEST_F (HostileShow, NoticesHoldTheLatestLoadsRefusalsAndEveryFileSetAside)
{
    const auto road = publicDir.dir.getChildFile ("Shows/Tour/Road");
    pipeAt (road.getChildFile ("Pipe2.prt"));
    pipeAt (road.getChildFile ("Pipe3.prt"));
    open ("Tour");
    const auto setAside = road.getChildFile ("bank.xml").getFullPathName() + " is kept as " + road.getChildFile ("bank.xml.bak").getFullPathName();
    auto notices = root.filesNotRead.texts();
    ASSERT_EQ (notices.size(), FilesNotReadNotices::kMostKept + 2) << notices.joinIntoString ("\n");
    EXPECT_TRUE (notices.joinIntoString ("\n").contains (setAside));
    EXPECT_EQ (notices[notices.size() - 1], "1 more file was not read (the host's standard output names each)");

    // Each load tells what it refused; the copy set aside stays named, once.
    open ("Elsewhere");
    notices = root.filesNotRead.texts();
    ASSERT_EQ (notices.size(), 2) << notices.joinIntoString ("\n");
    EXPECT_TRUE (notices[0].contains (setAside));
    EXPECT_TRUE (notices[1].startsWith ("The show folder ")) << notices[1];
    road.getChildFile ("Pipe.prt").deleteFile();
    open ("Tour");
    const auto all = root.filesNotRead.texts().joinIntoString ("\n");
    EXPECT_EQ (root.filesNotRead.texts().size(), FilesNotReadNotices::kMostKept + 1) << all;
    EXPECT_FALSE (all.contains ("Pipe.prt was")) << all;
    EXPECT_FALSE (all.contains ("The show folder ")) << all;
    EXPECT_EQ (all.indexOf (setAside), all.lastIndexOf (setAside)) << all;
}

TEST_F (HostileShow, AShowFolderLeadingOutsideIsRefusedAndNeverWritten)
{
    open ("Elsewhere");
    EXPECT_TRUE (manager.getBanks().empty());
    EXPECT_TRUE (root.errorParam->text.contains ("Shows/Elsewhere")) << root.errorParam->text;
    EXPECT_TRUE (root.errorParam->text.contains ("outside the public folder")) << root.errorParam->text;

    const auto show = publicDir.dir.getChildFile ("Shows/Elsewhere");
    EXPECT_FALSE (writeFileAtomically (show.getChildFile ("bank.xml"), "x", 1));
    EXPECT_FALSE (writeFileAtomically (show.getChildFile ("Bank/bank.xml"), "x", 1));
    CmPresetBank bank;
    bank.folder = show.getChildFile ("Bank").getFullPathName().toStdString();
    EXPECT_FALSE (bank.saveConfigFile());
    root.presetsFolder = show.getFullPathName().toStdString();
    bank.name = "New";
    EXPECT_FALSE (root.createPresetBankFolder (&bank));
    EXPECT_EQ (entriesBelow (outside.dir), outsideBefore);
}

namespace
{
// Elements nested levels deep.
std::string nestedElements (int levels)
{
    std::string open, close;
    for (int i = 0; i < levels; ++i)
        open += "<n>", close += "</n>";
    return open + close;
}

// The show "Deep" beside the hostile one: bank "Bound" holds a preset and a bank file nested as deep
// as a file may be, bank "Over" the same one level deeper, bank "Far" 100,000 levels deep (a
// reader that recursed through them would end the thread's stack). Each bank file orders its two
// presets "Z" before "A"; each deep preset is "Deep".
struct DeepShow : HostileShow
{
    void SetUp() override
    {
        const int bound = (int) kMaxXmlNesting;
        for (const auto& [bank, levels] : { std::pair { "Bound", bound }, std::pair { "Over", bound + 1 }, std::pair { "Far", 100000 } })
        {
            const auto folder = publicDir.dir.getChildFile ("Shows/Deep").getChildFile (bank);
            folder.createDirectory();
            for (auto* name : { "A", "Z" })
            {
                CmPreset p (name);
                p.algorithmName = "Pellaro";
                root.savePreset (&p, folder.getChildFile (juce::String (name) + ".prt").getFullPathName().toStdString());
            }
            // The preset's root element is one level; the bank file's is one too.
            const auto preset = folder.getChildFile ("A.prt").loadFileAsString().toStdString();
            const auto end = preset.rfind ("</HarnwickPreset>");
            ASSERT_NE (end, std::string::npos);
            const auto deep = preset.substr (0, end) + nestedElements (levels - 1) + preset.substr (end);
            ASSERT_TRUE (folder.getChildFile ("Deep.prt").replaceWithText (deep));
            const auto bankFile = "<CmPresetBank><Order><Preset name=\"Z\"/><Preset name=\"A\"/></Order>" + nestedElements (levels - 1)
                                  + "</CmPresetBank>";
            ASSERT_TRUE (folder.getChildFile ("bank.xml").replaceWithText (bankFile));
        }
        manager.showNames = { "Tour", "Elsewhere", "Deep" };
    }
};
} // namespace

// A preset or bank file nested as deep as a file may be reads; one level deeper, or far deeper, is
// refused like any file that may not be read: the show opens without it, and the message names it
// and why.
TEST_F (DeepShow, FilesNestedAtTheBoundReadAndDeeperOnesAreNamed)
{
    open ("Deep");
    EXPECT_EQ (manager.getPresets ("Bound"), (std::vector<std::string> { "Z", "A", "Deep" }));
    for (auto* bank : { "Over", "Far" })
        EXPECT_EQ (manager.getPresets (bank), (std::vector<std::string> { "A", "Z" })) << bank;
    const auto told = root.errorParam->text;
    for (auto* refused : { "Over/Deep.prt", "Over/bank.xml", "Far/Deep.prt", "Far/bank.xml" })
        EXPECT_TRUE (namesPlaceAndReason (told, refused, "it is nested deeper than 256 levels")) << refused << " named in: " << told;
    for (auto* read : { "Bound/Deep.prt", "Bound/bank.xml" })
        EXPECT_FALSE (told.contains (read)) << told;
}

namespace
{
// The show "Costly" beside the hostile one: each bank holds the presets "A" and "Z", a bank file
// ordering "Z" before "A", and a preset "Odd"; in the bank "Plain" the odd preset and the bank file
// have a comment of 600 KB added before their ends, in the others a shape the XML reader would not
// read in proportion to its size (in place of their ends, 600 KB after a "</" never closed in 255
// levels, or comments never closed, one more at each level; before them, more attribute names than
// the string pool takes in proportion).
struct CostlyShow : HostileShow
{
    static std::string levels (const char* each, int count = 254)
    {
        std::string text;
        for (int i = 0; i < count; ++i)
            text += each;
        return text;
    }

    void SetUp() override
    {
        const std::string tail (600 << 10, 'x');
        std::string names = "<n";
        for (size_t i = 0; i <= kMaxXmlNames; ++i)
            names += " q" + std::to_string (i) + "=\"\"";
        const struct
        {
            const char* bank;
            std::string shape;
            bool endsTheFile;
        } shapes[] = {
            { "Plain", "<!--" + tail + "-->", false },
            { "Unclosed", levels ("<n>") + "</" + tail, true },
            { "Comments", levels ("<n>") + levels ("<!--", 255) + tail, true },
            { "Names", names + "/>", false },
        };
        for (const auto& [bank, shape, ends] : shapes)
        {
            const bool endsTheFile = ends;
            const auto folder = publicDir.dir.getChildFile ("Shows/Costly").getChildFile (bank);
            folder.createDirectory();
            for (auto* name : { "A", "Z" })
            {
                CmPreset p (name);
                p.algorithmName = "Pellaro";
                root.savePreset (&p, folder.getChildFile (juce::String (name) + ".prt").getFullPathName().toStdString());
            }
            const auto preset = folder.getChildFile ("A.prt").loadFileAsString().toStdString();
            const auto end = preset.rfind ("</HarnwickPreset>");
            ASSERT_NE (end, std::string::npos);
            const auto close = [&] (const std::string& closing) { return endsTheFile ? std::string() : closing; };
            ASSERT_TRUE (folder.getChildFile ("Odd.prt").replaceWithText (preset.substr (0, end) + shape + close (preset.substr (end))));
            ASSERT_TRUE (folder.getChildFile ("bank.xml").replaceWithText (
                "<CmPresetBank><Order><Preset name=\"Z\"/><Preset name=\"A\"/></Order>" + shape + close ("</CmPresetBank>")));
        }
        manager.showNames = { "Tour", "Elsewhere", "Costly" };
    }
};
} // namespace

// Each preset and bank file of such a shape costs its reader one pass, and the show opens without it,
// named with where and why: a "</" or comments never closed (a bank file of either is set aside, a
// preset of either keeps its place), a file of more names than the bound. Their plain siblings of
// the same size read.
TEST_F (CostlyShow, FilesTheReaderWouldNotReadInProportionAreNamedWithTheReason)
{
    open ("Costly");
    EXPECT_EQ (manager.getPresets ("Plain"), (std::vector<std::string> { "Z", "A", "Odd" }));
    for (auto* bank : { "Unclosed", "Comments", "Names" })
        EXPECT_EQ (manager.getPresets (bank), (std::vector<std::string> { "A", "Z" })) << bank;
    const auto told = root.errorParam->text;
    const std::pair<const char*, const char*> refused[] = {
        { "Unclosed/bank.xml", "an end tag starts here and is never closed (no \">\" follows)" },
        { "Unclosed/Odd.prt", "the text ends inside the end tag \"</xxxx" },
        { "Comments/bank.xml", "a comment starts here and is never closed (no \"-->\" follows)" },
        { "Comments/Odd.prt", "a comment starts here and is never closed (no \"-->\" follows)" },
        { "Names/Odd.prt", "it uses more than 10000 different element and attribute names" },
        { "Names/bank.xml", "it uses more than 10000 different element and attribute names" },
    };
    for (const auto& [file, why] : refused)
        EXPECT_TRUE (namesPlaceAndReason (told, file, why)) << file << " named in: " << told;
    EXPECT_FALSE (told.contains ("Plain/")) << told;
}

// A second process swaps a bank folder with a link to a folder outside while the show loads and
// saves, again and again: every read, write and new file goes through the descriptor of a folder
// checked to lie inside, so nothing outside changes, whichever moment the swap meets.
TEST_F (HostileShow, ABankFolderSwappedForALinkOutsideDuringLoadsAndSavesChangesNothingOutside)
{
    const auto road = publicDir.path ("Shows/Tour/Road");
    const auto swap = publicDir.path ("Shows/Tour/.swap");
    ASSERT_EQ (::symlink (outside.path().c_str(), swap.c_str()), 0);
    outside.dir.getChildFile ("A.prt").replaceWithText ("outside the public folder");
    const auto before = entriesBelow (outside.dir);
    std::atomic<bool> stop { false };
    std::atomic<int> swaps { 0 };
    std::thread swapper ([&] {
        while (! stop)
            if (::renameat2 (AT_FDCWD, road.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE) == 0)
                ++swaps;
    });
    {
        const Watchdog watchdog ("loading and saving while the bank folder is swapped");
        for (int i = 0; i < 300; ++i)
        {
            bool failed = false;
            manager.loadShow ("Tour", failed, true);
            for (auto* bank : root.presetBanks)
            {
                bank->bankTempo = 100 + i;
                (void) bank->saveConfigFile();
                for (auto* preset : bank->bankPresets)
                    root.savePreset (preset, root.getFullPresetPath (preset));
            }
            writeFileAtomically (juce::File (road + "/bank.xml"), "x", 1);
            writeFileAtomically (juce::File (road + "/A.prt"), "x", 1);
        }
    }
    stop = true;
    swapper.join();
    EXPECT_GT (swaps.load(), 0);
    EXPECT_EQ (entriesBelow (outside.dir), before);
}
