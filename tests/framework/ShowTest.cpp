/*
 * Checks how show and preset names become paths, how presets are saved and how the show manager
 * switches shows, against real temporary folders. The first tests feed names and paths to
 * ShowManager and the path helpers. The middle ones drive a CompoundModule holding presets and
 * banks, then compare what is on disk before and after. The last ones wire a ShowManager to a root
 * and a PresetControl and look at the lists, the stored names and the notifications. The tests
 * share the global installDir, so each one that changes it keeps the old value and puts it back.
 */
#include "framework/presets/PresetControl.h"
#include "framework/files/SafeFiles.h"
#include "support/GraphFakes.h"
#include "support/PresetFakes.h"

#include <gtest/gtest.h>

#include <map>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// The length is given for "a\0b" because a string built from the bare literal would end at the
// zero byte and become the harmless "a".
const std::vector<std::string> hostileNames = { "../x", "a/b", "", "..", ".", "a\\b", std::string ("a\0b", 3), "/abs" };

// Every file below a folder with its bytes, for a before-and-after comparison.
std::map<juce::String, std::string> snapshot (const juce::File& folder)
{
    std::map<juce::String, std::string> files;
    // Hidden files are passed over, so a change to one of them would not show in a comparison of
    // two snapshots.
    for (auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, true))
    {
        juce::MemoryBlock bytes;
        if (! f.isDirectory())
            f.loadFileAsData (bytes);
        // The trailing slash tells a folder from an empty file of the same name, as both map to an
        // empty string. An empty block is handled apart because it has no data to build a string
        // from.
        files[f.getRelativePathFrom (folder) + (f.isDirectory() ? "/" : "")] =
            bytes.isEmpty() ? std::string() : std::string (static_cast<const char*> (bytes.getData()), bytes.getSize());
    }
    return files;
}

} // namespace

TEST (ShowFolder, DefaultAndNamedShows)
{
    const auto saved = installDir;
    installDir = "/opt/pellaro";
    // The expected paths are compared as text, so the double slash after the install folder is
    // part of the result.
    EXPECT_EQ (ShowManager::showFolder (""), "/opt/pellaro//Presets");
    EXPECT_EQ (ShowManager::showFolder ("Default Show"), "/opt/pellaro//Presets");
    EXPECT_EQ (ShowManager::showFolder ("Tour 2026"), "/opt/pellaro//Shows/Tour 2026");
    // The empty name is left out here because it stands for the default show, as checked above.
    for (auto& name : hostileNames)
        if (! name.empty())
            EXPECT_EQ (ShowManager::showFolder (name), "") << name;
    auto* manager = ShowManager::getInstance();
    EXPECT_EQ (manager, ShowManager::getInstance());
    // This holds while the shared instance is still on the default show, so a test that switches
    // shows should use a manager of its own, as the ones below do.
    EXPECT_EQ (manager->currentShowFolder(), "/opt/pellaro//Presets");
    installDir = saved;
}

TEST (ShowFolder, ShowListHoldsTheVisibleShowFoldersSorted)
{
    TempFolder publicDir;
    // The names are created out of order, so a list in creation order would fail the check for
    // sorting.
    for (auto name : { "Zebra", "Alpha", ".hidden", "Mid show" })
        publicDir.dir.getChildFile ("Shows").getChildFile (name).createDirectory();
    publicDir.dir.getChildFile ("Shows/file.txt").replaceWithText ("not a show");
    // A link to a folder inside the public folder is a show; one leading outside it is none.
    TempFolder outside;
    publicDir.dir.getChildFile ("Spare").createDirectory();
    // A relative link target is resolved from the folder that holds the link, so "../Spare" seen
    // from Shows is the Spare folder created above.
    ASSERT_EQ (::symlink ("../Spare", publicDir.path ("Shows/Near").c_str()), 0);
    ASSERT_EQ (::symlink (outside.path().c_str(), publicDir.path ("Shows/Away").c_str()), 0);
    // The global changes only after the ASSERT lines: a failed ASSERT returns from the test at
    // once and would skip the restore at the end.
    const auto saved = installDir;
    installDir = publicDir.dir.getFullPathName();
    ShowManager manager;
    // The old entry must be gone afterwards, which shows that a scan replaces the list and does
    // not add to it.
    manager.showNames = { "stale" };
    manager.scanShowNames();
    EXPECT_EQ (manager.showNames, (std::vector<std::string> { "Alpha", "Mid show", "Near", "Zebra" }));
    installDir = saved;
}

TEST (SafeNames, RulesAndContainment)
{
    for (auto& name : hostileNames)
        EXPECT_FALSE (isSafeName (name)) << name;
    // Dots are refused only when they make up the whole name: "a..b" passes and ".." does not.
    // ".hidden" is a safe name too, although the show list leaves such a folder out.
    for (auto name : { "Intro", "Caf\xc3\xa9", "a..b", ".hidden", "x y" })
        EXPECT_TRUE (isSafeName (name)) << name;
    // Doubled slashes and a slash at the end of the folder make no difference to containment.
    EXPECT_TRUE (isInsideFolder ("/s//Presets/A/x.prt", "/s//Presets"));
    EXPECT_TRUE (isInsideFolder ("/s/Presets/A/x.prt", "/s//Presets/"));
    // The text begins with the folder, yet the ".." climbs out of it, so comparing prefixes is not
    // enough.
    EXPECT_FALSE (isInsideFolder ("/s/Presets/../x.prt", "/s/Presets"));
    // A match must end at a slash; otherwise PresetsX would count as lying inside Presets.
    EXPECT_FALSE (isInsideFolder ("/s/PresetsX/x.prt", "/s/Presets"));
    EXPECT_FALSE (isInsideFolder ("/s/x.prt", "/s/Presets"));
    EXPECT_FALSE (isInsideFolder ("/s/Presets/x.prt", ""));

    // Relative paths with either separator: every component must be a safe name.
    EXPECT_EQ (relativeChildPath ("/p/DmxScripts", "Intro.txt"), "/p/DmxScripts/Intro.txt");
    EXPECT_EQ (relativeChildPath ("/p/DmxScripts", "Sets\\Verse\\a.txt"), "/p/DmxScripts/Sets/Verse/a.txt");
    EXPECT_EQ (relativeChildPath ("/p/DmxScripts", "Sets/a.txt"), "/p/DmxScripts/Sets/a.txt");
    // A separator at the start, at the end or doubled leaves an empty component, which is no safe
    // name, so the whole path is refused and not mended.
    for (auto path : { "", "\\a.txt", "/etc/passwd", "..\\a.txt", "Sets\\..\\..\\a", "a\\\\b", "a\\", "." })
        EXPECT_EQ (relativeChildPath ("/p/DmxScripts", path), "") << path;
    EXPECT_EQ (relativeChildPath ("", "a.txt"), "");
}

// Hostile names reach every operation that turns a name into a path; nothing outside the show
// folder changes, and the bank with a hostile name still leaves the list.
TEST (ShowFolder, HostileNamesNeverLeaveTheShowFolder)
{
    // The show folder lies one level down, so that a name which climbs out lands on something the
    // snapshot sees: preset "x" in a bank called ".." would be show/../x.prt, the "outside preset"
    // file.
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
        // Two presets per pass: this one has the hostile name in a good bank, and the one further
        // down has a good name in the hostile bank.
        CmPreset named (name);
        named.bankName = "Bank";
        named.algorithmName = "Pellaro";
        auto* bank = new CmPresetBank();
        bank->name = name;
        // The bank's stored folder is hostile as well, so an operation that used it without
        // checking would leave the show folder.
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
        // The path handed over is the empty string just checked, so savePreset has to refuse an
        // empty path.
        EXPECT_FALSE (root.savePreset (&named, root.getFullPresetPath (&named))) << name;
        EXPECT_FALSE (root.deletePresetFile (&named)) << name;
        inHostileBank.bank = bank;
        EXPECT_FALSE (root.deletePresetFile (&inHostileBank)) << name;
        EXPECT_FALSE (root.createPresetBankFolder (bank)) << name;
        // The bank added in this pass is the last in the list, hence the index.
        root.deletePresetBank ((int) root.presetBanks.size() - 1);
        // The search compares addresses only and does not read the bank, which may be gone by now.
        EXPECT_EQ (std::count (root.presetBanks.begin(), root.presetBanks.end(), bank), 0) << name;
    }
    CmPreset p ("x");
    p.algorithmName = "Pellaro";
    // The last two begin with the show folder and climb out of it again. They lead to the same two
    // existing files as the first two, so a save that got through would change bytes in the
    // snapshot.
    for (auto outside : { "/x.prt", "/outside/x.prt", "/show/../x.prt", "/show/Bank/../../outside/x.prt" })
        EXPECT_FALSE (root.savePreset (&p, sandbox.path() + outside)) << outside;

    // A good name still works.
    p.bankName = "Bank";
    EXPECT_TRUE (root.savePreset (&p, root.getFullPresetPath (&p)));
    EXPECT_TRUE (showDir.getChildFile ("Bank/x.prt").existsAsFile());

    // Entries whose relative path starts with "show" are dropped from both snapshots, because the
    // good save just added show/Bank/x.prt. erase returns the following entry, so the loop header
    // has no step of its own.
    auto after = snapshot (sandbox.dir);
    for (auto it = after.begin(); it != after.end();)
        it = it->first.startsWith ("show") ? after.erase (it) : std::next (it);
    auto beforeOutside = before;
    for (auto it = beforeOutside.begin(); it != beforeOutside.end();)
        it = it->first.startsWith ("show") ? beforeOutside.erase (it) : std::next (it);
    EXPECT_EQ (after, beforeOutside);
}

// A save that cannot write leaves the old file as it was and reports the failure. Root writes
// through folder permissions, so then the save runs in a child process as an ordinary user, on a
// show folder that user can reach.
TEST (PresetSave, ReadOnlyFolderKeepsTheOldFile)
{
    TempFolder show (TempFolder::Reach::everyone);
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
    // This first save supplies the old bytes; without it there would be nothing to compare at the
    // end.
    ASSERT_TRUE (root.savePreset (&p, path));
    juce::MemoryBlock old;
    juce::File (path).loadFileAsData (old);

    // With another value, a save that went through would write different bytes, so the comparison
    // below could tell.
    level->setVal (0.9f, obsValueChanged);
    // Mode 0555 takes write permission from the folder, so an ordinary user cannot create, rename
    // or remove a file in it. The mode of P.prt itself does not change.
    ASSERT_EQ (::chmod (bankDir.getFullPathName().toRawUTF8(), 0555), 0);
    bool saved = true;
    if (::geteuid() != 0)
        saved = root.savePreset (&p, path);
    else
    {
        // The change of user happens in a child because it cannot be undone there; the parent
        // stays root and can open the folder again. The child has its own copy of the memory, so
        // its exit code carries the result back.
        const pid_t child = ::fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            // The group goes first, since after setuid the process may no longer change it. _exit
            // skips destructors, so the child does not delete the temporary folder the parent
            // still uses.
            if (::setgid (65534) != 0 || ::setuid (65534) != 0)
                ::_exit (2);
            // If the user cannot even see the file, the save would fail for another reason than
            // the one tested, so this gets its own code.
            if (! juce::File (path).existsAsFile())
                ::_exit (3);
            ::_exit (root.savePreset (&p, path) ? 1 : 0);
        }
        // The folder is made writable again before the checks that follow, because ASSERT and
        // GTEST_SKIP leave the test early.
        int status = 0;
        ::waitpid (child, &status, 0);
        ::chmod (bankDir.getFullPathName().toRawUTF8(), 0755);
        // A child ended by a signal has no exit code to read.
        ASSERT_TRUE (WIFEXITED (status));
        if (WEXITSTATUS (status) == 2)
            GTEST_SKIP() << "no other user to save as: setuid failed";
        if (WEXITSTATUS (status) == 3)
            GTEST_SKIP() << "another user cannot reach " << show.path() << " (a folder above it is closed to others)";
        // Code 1 means that savePreset reported success, and 0 that it reported failure.
        saved = WEXITSTATUS (status) == 1;
    }
    ::chmod (bankDir.getFullPathName().toRawUTF8(), 0755);

    EXPECT_FALSE (saved);
    juce::MemoryBlock now;
    juce::File (path).loadFileAsData (now);
    EXPECT_EQ (now, old);
    EXPECT_EQ (bankDir.getNumberOfChildFiles (juce::File::findFiles), 1); // no temporary file left
}

// The preset is looked up in the bank selected last: with the first "Live" bank its index would
// be 0, which in the second "Live" bank is "Verse".
TEST (ShowManagerSelection, BankNamedTwiceIsSelectedInTurn)
{
    CompoundModule root ("Pellaro", 44100, nullptr, true);
    root.product = "Pellaro";
    auto* pc = new PresetControl (PresetControl::kModuleId, "Preset Controller", 44100.0, &root);
    root.registerModule (pc);
    auto* first = new CmPresetBank();
    auto* other = new CmPresetBank();
    auto* second = new CmPresetBank();
    first->name = second->name = "Live";
    other->name = "Other";
    // Each preset object goes both into its bank and into the root's factory list, so the two
    // share one pointer.
    for (auto [bank, names] : { std::pair { first, std::vector<std::string> { "Intro" } },
                                std::pair { other, std::vector<std::string> { "Intro" } },
                                std::pair { second, std::vector<std::string> { "Verse", "Intro" } } })
    {
        for (auto& n : names)
        {
            auto* p = new CmPreset (n);
            bank->add (p);
            root.addFactoryPreset (p);
        }
        root.addPresetBank (bank);
    }
    // The banks have to be in the root before this call, as the controller's lists are filled from
    // it.
    pc->refreshBankList();

    ShowManager manager;
    manager.loadBankAndPreset ("Live", "Intro"); // no controller: nothing happens
    EXPECT_EQ (PresetControl::listIndex (pc->bankParam), 0);
    manager.presetControl = pc;
    manager.loadBankAndPreset ("Live", "Intro");
    // The banks are Live (0), Other (1) and Live (2). With 0 selected, asking for "Live" moves on
    // to 2, where "Intro" has index 1.
    EXPECT_EQ (PresetControl::listIndex (pc->bankParam), 2);
    EXPECT_EQ (PresetControl::listIndex (pc->presetParam), 1);
    // Both Live banks have an "Intro", so the flag on the preset object itself shows which one was
    // loaded.
    EXPECT_TRUE (second->bankPresets[1]->loaded);
    EXPECT_FALSE (second->bankPresets[0]->loaded);
    EXPECT_FALSE (first->bankPresets[0]->loaded);
}

namespace
{
// A public folder with the default show and the show "Tour", each with one bank, and a show
// manager wired to a root and a preset controller.
struct ShowSwitchFixture : ::testing::Test
{
    ShowSwitchFixture()
    {
        savedInstallDir = installDir;
        installDir = publicDir.dir.getFullPathName();
        root.product = "Pellaro";
        host->add ("Level", 0, 1, 0.5f);
        for (auto folder : { "Presets/House", "Shows/Tour/Road" })
        {
            const auto bank = publicDir.dir.getChildFile (folder);
            bank.createDirectory();
            // savePreset refuses paths outside presetsFolder, so it is set to the public folder,
            // which holds both Presets and Shows.
            root.presetsFolder = publicDir.path();
            CmPreset p ("P");
            p.algorithmName = "Pellaro";
            root.savePreset (&p, bank.getChildFile ("P.prt").getFullPathName().toStdString());
        }
        pc = new PresetControl (PresetControl::kModuleId, "Preset Controller", 44100.0, &root);
        root.registerModule (pc);
        manager.rootModule = &root;
        manager.presetControl = pc;
        // The list is filled by hand, without a scan; loadShow accepts listed names and the
        // default show.
        manager.showNames = { "Tour" };
        manager.storeCurrentShow = [this] (const std::string& n) { stored.push_back (n); };
        manager.addObs (&events);
    }
    ~ShowSwitchFixture() override { installDir = savedInstallDir; }

    juce::String savedInstallDir;
    TempFolder publicDir;
    // Members are destroyed in reverse order, so the observer, declared before the manager,
    // outlives it. The root likewise has to come before the host and the controller, which are
    // built with its address.
    RecordingObserver events;
    CompoundModule root { "Pellaro", 44100, nullptr, true };
    PresetHostModule* host = new PresetHostModule (&root);
    PresetControl* pc = nullptr;
    ShowManager manager;
    std::vector<std::string> stored;
};
} // namespace

TEST_F (ShowSwitchFixture, SwitchLoadsTheShowAndSelectsItsFirstPreset)
{
    // The flag starts as true, so reading false afterwards proves that loadShow wrote it.
    bool failed = true;
    // The fake host's result decides whether the load counts as failed: true here, false for the
    // forced reload further down.
    host->configResult = true;
    manager.loadShow ("Tour", failed, false);
    EXPECT_FALSE (failed);
    EXPECT_EQ (manager.currentShowName, "Tour");
    EXPECT_EQ (manager.getBanks(), (std::vector<std::string> { "Road" }));
    EXPECT_EQ (manager.getPresets ("Road"), (std::vector<std::string> { "P" }));
    // Bank names are matched with their case, and an unknown bank gives an empty list.
    EXPECT_TRUE (manager.getPresets ("road").empty());
    EXPECT_EQ (stored, (std::vector<std::string> { "Tour" }));
    EXPECT_EQ (events.reasons(), (std::vector<ObsReason> { obsGeneric }));
    // The controller lists the new show and has its first bank and first preset selected.
    EXPECT_EQ (pc->bankParam->entries, juce::StringArray ("Road"));
    EXPECT_EQ (pc->presetParam->entries, juce::StringArray ("P"));
    EXPECT_EQ (PresetControl::listIndex (pc->bankParam), 0);
    EXPECT_EQ (PresetControl::listIndex (pc->presetParam), 0);
    EXPECT_TRUE (root.presetBanks[0]->bankPresets[0]->loaded);

    // The current show again: nothing without force; a reload with force.
    manager.loadShow ("Tour", failed, false);
    EXPECT_EQ (events.calls.size(), 1u);
    host->configResult = false;
    manager.loadShow ("Tour", failed, true);
    EXPECT_TRUE (failed);
    // Observers are told of the forced reload even though it failed.
    EXPECT_EQ (events.calls.size(), 2u);

    manager.loadShow ("Default Show", failed, false);
    EXPECT_EQ (manager.getBanks(), (std::vector<std::string> { "House" }));
    EXPECT_EQ (stored.back(), "Default Show");
}

TEST_F (ShowSwitchFixture, UnlistedNamesAreIgnored)
{
    // The calls below use force, so it is the name that stops them and not the rule that the
    // current show is left alone.
    bool failed = false;
    for (auto name : { "tour", "Unknown", "../Presets", "" })
        manager.loadShow (name, failed, true);
    EXPECT_TRUE (events.calls.empty());
    EXPECT_TRUE (stored.empty());
    EXPECT_TRUE (root.presetBanks.empty());

    // Before a controlling host lists the shows only the default show can be loaded.
    manager.showNames.clear();
    // Even as the current show, and with force, "Tour" is refused once it is not in the list.
    manager.currentShowName = "Tour";
    manager.loadShow ("Tour", failed, true);
    EXPECT_TRUE (events.calls.empty());

    // Without a root the switch still happens, and the failure flag is left alone.
    manager.rootModule = nullptr;
    // Set to true beforehand, so that a flag left alone can be told from one set to false.
    failed = true;
    manager.loadShow ("Default Show", failed, false);
    EXPECT_TRUE (failed);
    EXPECT_EQ (manager.currentShowName, "Default Show");
    EXPECT_TRUE (manager.getBanks().empty());
}
