// A file the program could not read is moved out of the way of its next save, beside the copies
// set aside before it, and a show load that could not read a bank file writes none in its place.
#include "framework/files/BoundedRead.h"
#include "framework/presets/CmPresetBank.h"
#include "framework/files/SetAside.h"
#include "support/PresetFakes.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Goes through a memory block, so the comparisons see what is on disk. A missing file leaves the
// block empty and gives "", the same as an empty file.
std::string setAsideBytes (const juce::File& f)
{
    juce::MemoryBlock bytes;
    f.loadFileAsData (bytes);
    return bytes.toString().toStdString();
}

// Each test runs with the global installDir pointing at its own temporary folder, and the
// destructor puts the old value back even when an ASSERT ends the test early.
struct PublicFolderToSetAsideIn : ::testing::Test
{
    // The initialiser copies the global before the body overwrites it; publicDir already exists by
    // then, as members are built before the body runs.
    PublicFolderToSetAsideIn() : savedInstallDir (installDir) { installDir = publicDir.dir.getFullPathName(); }
    ~PublicFolderToSetAsideIn() override { installDir = savedInstallDir; }

    juce::String savedInstallDir;
    TempFolder publicDir;
};
} // namespace

TEST_F (PublicFolderToSetAsideIn, SetAsideTakesTheFirstFreeNameAndReplacesNoOlderCopy)
{
    const auto file = publicDir.dir.getChildFile ("bank.xml");
    // With no file to move, the answer is a default juce::File, which callers can tell from a real
    // copy's path.
    EXPECT_EQ (setAsideUnreadFile (file), juce::File()) << "nothing there";

    // Each entry makes its kind at the same path, which works only because the previous round
    // moved the last one away. The order pairs with names: the link, at index 1, must become
    // bank.xml.bak.1.
    const struct
    {
        const char* what;
        // An ASSERT inside one of these lambdas leaves only the lambda, so the loop goes on and
        // the checks after it report the failure too.
        std::function<void()> make;
    } kinds[] = {
        { "a file", [&] { file.replaceWithText ("one"); } },
        { "a link leading nowhere", [&] { ASSERT_EQ (::symlink ("/nowhere/at/all", file.getFullPathName().toRawUTF8()), 0); } },
        { "a pipe", [&] { ASSERT_EQ (::mkfifo (file.getFullPathName().toRawUTF8(), 0600), 0); } },
        { "a folder", [&] { file.getChildFile ("inside").createDirectory(); } },
        { "another file", [&] { file.replaceWithText ("five"); } },
    };
    const char* names[] = { "bank.xml.bak", "bank.xml.bak.1", "bank.xml.bak.2", "bank.xml.bak.3", "bank.xml.bak.4" };
    for (size_t i = 0; i < std::size (kinds); ++i)
    {
        SCOPED_TRACE (kinds[i].what);
        kinds[i].make();
        const auto keptAs = setAsideUnreadFile (file);
        EXPECT_EQ (keptAs, publicDir.dir.getChildFile (names[i]));
        struct stat st {};
        // lstat looks at the entry itself, so a dangling link still in place would count as
        // present.
        EXPECT_NE (::lstat (file.getFullPathName().toRawUTF8(), &st), 0) << "moved, not copied";
        EXPECT_TRUE (setAsideText (file, keptAs).contains (keptAs.getFullPathName()));
    }
    // Checked after all five moves, so a later move that replaced an earlier copy would show. The
    // pipe at bank.xml.bak.2 is not read, since opening a pipe with no writer blocks.
    EXPECT_EQ (setAsideBytes (publicDir.dir.getChildFile ("bank.xml.bak")), "one");
    EXPECT_EQ (publicDir.dir.getChildFile ("bank.xml.bak.1").getLinkedTarget().getFullPathName(), "/nowhere/at/all");
    EXPECT_TRUE (publicDir.dir.getChildFile ("bank.xml.bak.3/inside").isDirectory());
    EXPECT_EQ (setAsideBytes (publicDir.dir.getChildFile ("bank.xml.bak.4")), "five");
}

TEST_F (PublicFolderToSetAsideIn, ABankFileTheLoadCouldNotReadIsKeptAsItWasAndOnlyASaveOnPurposeWritesANewOne)
{
    const auto show = publicDir.dir.getChildFile ("Presets");
    const auto folder = show.getChildFile ("Live");
    const auto bankFile = folder.getChildFile ("bank.xml");
    const auto olderCopy = folder.getChildFile ("bank.xml.bak");
    // The older copy already holds bank.xml.bak, so the next free name is .bak.1.
    const auto keptCopy = folder.getChildFile ("bank.xml.bak.1");
    const std::string order = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<CmPresetBank><Order><Preset name=\"B\" crossfade=\"2.5\"/>"
                              "<Preset name=\"A\" crossfade=\"1.0\"/></Order><Tempo val=\"99.0\"/><BankOrder val=\"0\"/></CmPresetBank>";
    // The padding is maxBytes + 1 - order.size() spaces, so the first file is exactly maxBytes + 1
    // long and fails on size alone. The second is small but stops inside a tag. told is the part
    // of the message that tells the two refusals apart.
    const struct
    {
        const char* what;
        std::string bytes;
        const char* told;
    } cases[] = {
        // One byte over the bound: the user's order and crossfades, padded.
        { "one byte over its bound", order + std::string (file_kinds::bankFile.maxBytes + 1 - order.size(), ' '), "bytes, more than" },
        { "not a bank file", "<CmPresetBank><Order><Preset name=\"B\"", "was not read" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Starts each case from an empty bank folder. Copies left by the first case would hold
        // .bak and .bak.1, and the second would land on .bak.2.
        folder.deleteRecursively();
        ASSERT_TRUE (folder.createDirectory());
        for (auto* name : { "A", "B" })
            ASSERT_TRUE (folder.getChildFile (juce::String (name) + ".prt")
                             .replaceWithText ("<HarnwickPreset product=\"Pellaro\" major=\"2\" minor=\"3\" patch=\"1\" name=\"" + juce::String (name)
                                               + "\" algoname=\"Pellaro\"><Params><Param nm=\"Crossfade\" v=\"0\" cc=\"-1\" nrpn=\"-1\" ch=\"-1\"/>"
                                                 "</Params></HarnwickPreset>"));
        ASSERT_TRUE (bankFile.replaceWithData (c.bytes.data(), c.bytes.size()));
        ASSERT_TRUE (olderCopy.replaceWithText ("an older copy"));

        CompoundModule root ("Pellaro", 44100, nullptr, true);
        root.product = "Pellaro";
        root.loadBanksAndPresets (show.getFullPathName().toStdString());
        // Live is the only folder in the show, so it is the one bank, and presetBanks[0] below
        // relies on this.
        ASSERT_EQ (root.presetBanks.size(), 1u);
        const auto told = root.errorParam->text;
        EXPECT_TRUE (told.contains (c.told)) << told;
        EXPECT_TRUE (told.contains (keptCopy.getFullPathName())) << told;
        EXPECT_FALSE (bankFile.exists()) << "the load wrote a bank file in its place";
        EXPECT_EQ (setAsideBytes (keptCopy), c.bytes);
        EXPECT_EQ (setAsideBytes (olderCopy), "an older copy");

        // A change made on purpose writes the bank file anew; the copies stay.
        auto& bank = *root.presetBanks[0];
        // Both presets load although the bank file did not; the swap needs two entries.
        ASSERT_EQ (bank.bankPresets.size(), 2u);
        std::swap (bank.bankPresets[0], bank.bankPresets[1]);
        ASSERT_TRUE (bank.saveConfigFile());
        EXPECT_TRUE (readBankFileText (bankFile.loadFileAsString()).readable);
        EXPECT_EQ (setAsideBytes (keptCopy), c.bytes);
        EXPECT_EQ (setAsideBytes (olderCopy), "an older copy");
    }
}

TEST_F (PublicFolderToSetAsideIn, ASaveSetsAsideABankFileItCouldNotReadBeforeWritingItsOwn)
{
    // This bank was never loaded, so the save itself is the first to meet the unreadable file.
    CmPresetBank bank;
    bank.folder = publicDir.path();
    const auto bankFile = publicDir.dir.getChildFile ("bank.xml");
    ASSERT_TRUE (bankFile.replaceWithText ("<CmPresetBank><Order>"));
    ASSERT_TRUE (bank.saveConfigFile());
    EXPECT_EQ (setAsideBytes (publicDir.dir.getChildFile ("bank.xml.bak")), "<CmPresetBank><Order>");
    EXPECT_TRUE (readBankFileText (bankFile.loadFileAsString()).readable);

    // A file it reads is replaced as ever, with no copy.
    bank.bankTempo = 90.0;
    ASSERT_TRUE (bank.saveConfigFile());
    // bank.xml.bak is taken by the first save's copy, so a second copy would have appeared under
    // this name.
    EXPECT_FALSE (publicDir.dir.getChildFile ("bank.xml.bak.1").exists());
    EXPECT_EQ (readBankFileText (bankFile.loadFileAsString()).tempo, 90.0);
}
