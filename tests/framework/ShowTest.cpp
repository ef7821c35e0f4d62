#include "framework/SafeFiles.h"
#include "support/PresetFakes.h"

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
const std::vector<std::string> hostileNames = { "../x", "a/b", "", "..", ".", "a\\b", std::string ("a\0b", 3), "/abs" };

// Every file below a folder with its bytes, for a before-and-after comparison.
std::map<juce::String, std::string> snapshot (const juce::File& folder)
{
    std::map<juce::String, std::string> files;
    for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, true))
    {
        juce::MemoryBlock bytes;
        if (! f.isDirectory())
            f.loadFileAsData (bytes);
        files[f.getRelativePathFrom (folder) + (f.isDirectory() ? "/" : "")] =
            bytes.isEmpty() ? std::string() : std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
    }
    return files;
}

struct FakeSelector : PresetSelector
{
    const std::vector<CmPresetBank*>& getBankList() const override { return banks; }
    const std::vector<CmPreset*>& getCurrentPresets() const override { return presets; }
    void loadBank (int index, bool force) override
    {
        calls.push_back ("bank " + std::to_string (index) + (force ? " forced" : ""));
        presets = banks[(size_t) index]->bankPresets;
    }
    void loadPreset (int index) override { calls.push_back ("preset " + std::to_string (index)); }

    std::vector<CmPresetBank*> banks;
    std::vector<CmPreset*> presets;
    std::vector<std::string> calls;
};
} // namespace

TEST (ShowFolder, DefaultAndNamedShows)
{
    const auto saved = installDir;
    installDir = "/opt/pellaro";
    EXPECT_EQ (ShowManager::showFolder (""), "/opt/pellaro//Presets");
    EXPECT_EQ (ShowManager::showFolder ("Default Show"), "/opt/pellaro//Presets");
    EXPECT_EQ (ShowManager::showFolder ("Tour 2026"), "/opt/pellaro//Shows/Tour 2026");
    for (auto& name : hostileNames)
        if (! name.empty())
            EXPECT_EQ (ShowManager::showFolder (name), "") << name;
    auto* manager = ShowManager::getInstance();
    EXPECT_EQ (manager, ShowManager::getInstance());
    EXPECT_EQ (manager->currentShowFolder(), "/opt/pellaro//Presets");
    installDir = saved;
}

TEST (ShowFolder, ShowListHoldsTheVisibleShowFoldersSorted)
{
    TempFolder publicDir;
    for (auto name : { "Zebra", "Alpha", ".hidden", "Mid show" })
        publicDir.dir.getChildFile ("Shows").getChildFile (name).createDirectory();
    publicDir.dir.getChildFile ("Shows/file.txt").replaceWithText ("not a show");
    const auto saved = installDir;
    installDir = publicDir.dir.getFullPathName();
    ShowManager manager;
    manager.showNames = { "stale" };
    manager.scanShowNames();
    EXPECT_EQ (manager.showNames, (std::vector<std::string> { "Alpha", "Mid show", "Zebra" }));
    installDir = saved;
}

TEST (SafeNames, RulesAndContainment)
{
    for (auto& name : hostileNames)
        EXPECT_FALSE (isSafeName (name)) << name;
    for (auto name : { "Intro", "Caf\xc3\xa9", "a..b", ".hidden", "x y" })
        EXPECT_TRUE (isSafeName (name)) << name;
    EXPECT_TRUE (isInsideFolder ("/s//Presets/A/x.prt", "/s//Presets"));
    EXPECT_TRUE (isInsideFolder ("/s/Presets/A/x.prt", "/s//Presets/"));
    EXPECT_FALSE (isInsideFolder ("/s/Presets/../x.prt", "/s/Presets"));
    EXPECT_FALSE (isInsideFolder ("/s/PresetsX/x.prt", "/s/Presets"));
    EXPECT_FALSE (isInsideFolder ("/s/x.prt", "/s/Presets"));
    EXPECT_FALSE (isInsideFolder ("/s/Presets/x.prt", ""));
}

// Hostile names reach every operation that turns a name into a path; nothing outside the show
// folder changes, and the bank with a hostile name still leaves the list.
TEST (ShowFolder, HostileNamesNeverLeaveTheShowFolder)
{
    TempFolder sandbox;
    const auto showDir = sandbox.dir.getChildFile ("show");
    showDir.getChildFile ("Bank").createDirectory();
    sandbox.dir.getChildFile ("x.prt").replaceWithText ("outside preset");
    sandbox.dir.getChildFile ("outside/x.prt").create();
    sandbox.dir.getChildFile ("outside/x.prt").replaceWithText ("another");
    sandbox.dir.getChildFile ("outside/bank.xml").replaceWithText ("<CmPresetBank/>");
    sandbox.dir.getChildFile ("a").createDirectory();
    const auto before = snapshot (sandbox.dir);

    CompoundModule root ("Pellaro", 44100, nullptr, true);
    auto* host = new PresetHostModule (&root);
    host->add ("Level", 0, 1, 0.5f);
    root.product = "Pellaro";
    root.presetsFolder = showDir.getFullPathName().toStdString();
    root.presetExtension = "prt";

    for (auto& name : hostileNames)
    {
        CmPreset named (name);
        named.bankName = "Bank";
        named.algorithmName = "Pellaro";
        auto* bank = new CmPresetBank();
        bank->name = name;
        bank->folder = root.presetsFolder + "/" + name;
        root.addPresetBank (bank);
        CmPreset inHostileBank ("x");
        inHostileBank.algorithmName = "Pellaro";
        bank->setName (name);
        bank->bankPresets.push_back (new CmPreset (inHostileBank));
        bank->bankPresets.back()->bank = bank;
        named.bank = root.presetBanks.front();

        EXPECT_EQ (root.getFullPresetPath (&named), "") << name;
        EXPECT_EQ (root.getFullPresetPath (&inHostileBank), "") << name;
        EXPECT_EQ (root.getFullBankPath (bank), "") << name;
        EXPECT_FALSE (root.savePreset (&named, root.getFullPresetPath (&named))) << name;
        EXPECT_FALSE (root.deletePresetFile (&named)) << name;
        inHostileBank.bank = bank;
        EXPECT_FALSE (root.deletePresetFile (&inHostileBank)) << name;
        EXPECT_FALSE (root.createPresetBankFolder (bank)) << name;
        root.deletePresetBank ((int) root.presetBanks.size() - 1);
        EXPECT_EQ (std::count (root.presetBanks.begin(), root.presetBanks.end(), bank), 0) << name;
    }
    CmPreset p ("x");
    p.algorithmName = "Pellaro";
    for (auto outside : { "/x.prt", "/outside/x.prt", "/show/../x.prt", "/show/Bank/../../outside/x.prt" })
        EXPECT_FALSE (root.savePreset (&p, sandbox.path() + outside)) << outside;

    // A good name still works.
    p.bankName = "Bank";
    EXPECT_TRUE (root.savePreset (&p, root.getFullPresetPath (&p)));
    EXPECT_TRUE (showDir.getChildFile ("Bank/x.prt").existsAsFile());

    auto after = snapshot (sandbox.dir);
    for (auto it = after.begin(); it != after.end();)
        it = it->first.startsWith ("show") ? after.erase (it) : std::next (it);
    auto beforeOutside = before;
    for (auto it = beforeOutside.begin(); it != beforeOutside.end();)
        it = it->first.startsWith ("show") ? beforeOutside.erase (it) : std::next (it);
    EXPECT_EQ (after, beforeOutside);
}

// A save that cannot write leaves the old file as it was and reports the failure. Root writes
// through folder permissions, so then the save runs in a child process as an ordinary user.
TEST (PresetSave, ReadOnlyFolderKeepsTheOldFile)
{
    TempFolder show;
    const auto bankDir = show.dir.getChildFile ("Bank");
    bankDir.createDirectory();
    CompoundModule root ("Pellaro", 44100, nullptr, true);
    auto* host = new PresetHostModule (&root);
    auto* level = host->add ("Level", 0, 1, 0.5f);
    root.product = "Pellaro";
    root.presetsFolder = show.path();
    CmPreset p ("P");
    p.algorithmName = "Pellaro";
    const auto path = show.path ("Bank/P.prt");
    ASSERT_TRUE (root.savePreset (&p, path));
    juce::MemoryBlock old;
    juce::File (path).loadFileAsData (old);

    level->setVal (0.9f, obsValueChanged);
    ASSERT_EQ (::chmod (bankDir.getFullPathName().toRawUTF8(), 0555), 0);
    bool saved = true;
    if (::geteuid() != 0)
        saved = root.savePreset (&p, path);
    else
    {
        const pid_t child = ::fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            if (::setgid (65534) != 0 || ::setuid (65534) != 0 || ! juce::File (path).existsAsFile())
                ::_exit (2);
            ::_exit (root.savePreset (&p, path) ? 1 : 0);
        }
        int status = 0;
        ::waitpid (child, &status, 0);
        ASSERT_TRUE (WIFEXITED (status));
        ASSERT_NE (WEXITSTATUS (status), 2) << "the child could not reach the folder";
        saved = WEXITSTATUS (status) == 1;
    }
    ::chmod (bankDir.getFullPathName().toRawUTF8(), 0755);

    EXPECT_FALSE (saved);
    juce::MemoryBlock now;
    juce::File (path).loadFileAsData (now);
    EXPECT_EQ (now, old);
    EXPECT_EQ (bankDir.getNumberOfChildFiles (juce::File::findFiles), 1); // no temporary file left
}

TEST (ShowManagerSelection, BankNamedTwiceIsSelectedInTurn)
{
    CmPresetBank first, second, other;
    first.name = second.name = "Live";
    other.name = "Other";
    first.add (new CmPreset ("Intro"));
    second.add (new CmPreset ("Verse"));
    second.add (new CmPreset ("Intro"));
    FakeSelector selector;
    selector.banks = { &first, &other, &second };

    ShowManager manager;
    manager.loadBankAndPreset ("Live", "Intro"); // no controller: nothing happens
    manager.presetControl = &selector;
    manager.loadBankAndPreset ("Live", "Intro");
    EXPECT_EQ (selector.calls, (std::vector<std::string> { "bank 0", "bank 2", "preset 1" }));
}
