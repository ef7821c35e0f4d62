/*
 * Starts PluginEngine in a scratch environment and checks the process-wide state it sets up and
 * takes down: folders, MIDI settings, the DMX driver, the show manager and the pointers to the
 * module graph. An engine is constructed, then start() loads settings and algorithm, then
 * releaseOutput() lifts the hold on the DMX output; backgroundTasks() follows where a test needs
 * the running engine to notice something. Resources go in through StartupServices, and a
 * PublicFolderHold ties the engine to the lock on its folder. Because that state is global,
 * engines are confined to a block or reset, so that what their destructors leave can be checked
 * too.
 */
#include "framework/graph/CompoundModule.h"
#include "framework/graph/GlobalClock.h"
#include "framework/presets/PresetControl.h"
#include "framework/files/PublicDir.h"
#include "framework/presets/ShowManager.h"
#include "lighting/DmxUniverse.h"
#include "framework/files/SafeFiles.h"
#include "services/PluginEngine.h"
#include "services/PublicFolderHold.h"
#include "services/PublicFolders.h"
#include "services/ShellFixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace
{
// Records the driver's status texts with the output hold at the time of each.
struct StatusLog : DmxStatusListener
{
    void dmxStatusChanged (const juce::String& text, bool replay, std::uint64_t) override
    {
        // The hold is read inside the callback, so the suffix tells its state when the text
        // arrived, not when the test looks. Calls with replay set are dropped and do not count in
        // the expected order.
        if (! replay)
            texts.push_back (text.toStdString() + (DmxHandler::instance()->outputHeld ? " [held]" : ""));
    }
    std::vector<std::string> texts;
};

// Resources from a table; absent names read as empty.
struct TableResources : ResourceProvider
{
    explicit TableResources (std::map<juce::String, std::string> t) : table (std::move (t)) {}
    std::string getNamedResource (const juce::String& name) override
    {
        // Noted before the lookup, so a name the table lacks is logged as well; the test without
        // an algorithm relies on this to see "Pellaro_pub" asked for.
        asked.push_back (name);
        const auto it = table.find (name);
        return it != table.end() ? it->second : std::string();
    }
    std::map<juce::String, std::string> table;
    std::vector<juce::String> asked;
};
} // namespace

using PluginEngineStart = ShellFixture;

TEST_F (PluginEngineStart, FirstStartWithoutSettingsTakesTheDefaultsAndWritesTheMediaFolderBack)
{
    // None of these values matches what is expected below (false, 0, 15, 16, 0 and 127), so the
    // checks pass only if the engine has overwritten them all.
    midiSettings = { true, 9, 1, 1, 1, 1, 1, 1 };
    {
        PluginEngine engine ({});
        engine.start();
        engine.releaseOutput();

        EXPECT_EQ (installDir, publicDir.getFullPathName());
        EXPECT_EQ (getPublicDir(), publicDir.getFullPathName() + "/");
        // In memory the media folder ends in a slash; the text written to the settings, checked at
        // the end, has none.
        EXPECT_EQ (mediaFolder, publicDir.getFullPathName() + "/Media Library/");
        EXPECT_FALSE (midiSettings.useMidiClock);
        EXPECT_EQ (midiSettings.channel, 0);
        EXPECT_EQ (midiSettings.bankCh, 15);
        EXPECT_EQ (midiSettings.presetCh, 16);
        EXPECT_EQ (std::make_pair (midiSettings.bankLo, midiSettings.bankHi), std::make_pair (0, 127));
        EXPECT_EQ (std::make_pair (midiSettings.presetLo, midiSettings.presetHi), std::make_pair (0, 127));
        EXPECT_FALSE (settingsFile().exists()) << "written after the save delay, not at once";
    }
    // The file did not exist a moment ago, so the delayed save is forced here instead of waited
    // for.
    ASSERT_TRUE (user_settings::flush());
    dropSettings();
    EXPECT_EQ (user_settings::readText ("mediaFolder"), publicDir.getFullPathName() + "/Media Library");
}

TEST_F (PluginEngineStart, StoredMediaFolderGainsOneSlashInMemoryOnly)
{
    // Both spellings must end as "/Volumes/Media/": the first gains a slash, the second must not
    // get another.
    for (const juce::String stored : { "/Volumes/Media", "/Volumes/Media/" })
    {
        dropSettings();
        writeSettings ("<VALUE name=\"mediaFolder\" val=\"" + stored + "\"/><VALUE name=\"midiBankCh\" val=\"3\"/>");
        PluginEngine engine ({});
        engine.start();
        engine.releaseOutput();
        EXPECT_EQ (mediaFolder, "/Volumes/Media/");
        EXPECT_EQ (midiSettings.bankCh, 3);
        EXPECT_EQ (user_settings::readText ("mediaFolder"), stored);
        // Adding the slash must not count as a change of the settings, or every start would
        // rewrite the user's text. Only a start with no stored folder writes one back.
        EXPECT_FALSE (user_settings::open().needsToBeSaved());
    }
}

TEST_F (PluginEngineStart, HoldsTheOutputWithStatusTextsInOrderAndReleasesTheDriver)
{
    StatusLog log;
    DmxHandler::addReference(); // the test's own reference keeps the driver for the listener
    DmxHandler::instance()->setStatusListener (&log);
    {
        PluginEngine engine ({});
        engine.start();
        // One reference is the test's and one the engine's. The count of 1 after the block shows
        // that the engine gave back its own and no more.
        EXPECT_EQ (DmxHandler::referenceCount(), 2);
        EXPECT_TRUE (DmxHandler::instance()->writeFailed);
        engine.releaseOutput();
        EXPECT_FALSE (DmxHandler::instance()->outputHeld);
    }
    EXPECT_EQ (DmxHandler::referenceCount(), 1);
    // The first text came while the output was still held; the second has no suffix, so the hold
    // was already off when it arrived.
    EXPECT_EQ (log.texts, (std::vector<std::string> { "Flash:Offline - unknown box connected! [held]",
                                                      "Timeout:USB connected!" }));
    // The driver has a pointer to the local log, so the listener is taken away while both still
    // exist, and only then does the test let go of the driver.
    DmxHandler::instance()->setStatusListener (nullptr);
    DmxHandler::kill();
}

TEST_F (PluginEngineStart, MissingAlgorithmLeavesNoRootButACleanEngine)
{
    // The table has the prefs but no "Pellaro_pub", so the algorithm reads as empty text and the
    // load fails.
    auto resources = std::make_unique<TableResources> (std::map<juce::String, std::string> {
        { "Pellaro_prefs", "<ORU4PREFS/>" } });
    // Taken before ownership moves away with the services. It is used only inside the engine's
    // block, while the provider is still there.
    auto* seen = resources.get();
    StartupServices services;
    services.resources = std::move (resources);
    {
        PluginEngine engine (std::move (services));
        engine.start();
        engine.releaseOutput();
        // A background pass must also cope with an engine that has no root.
        engine.backgroundTasks();
        EXPECT_EQ (engine.root(), nullptr);
        EXPECT_EQ (theCM, nullptr);
        EXPECT_EQ (vstApiTopModule, nullptr) << "the deleted root is not left behind";
        EXPECT_FALSE (engine.loadError().empty());
        // Compares the order and the number of requests: an absent algorithm does not keep the
        // prefs from being asked for, and neither name is asked for twice.
        EXPECT_EQ (seen->asked, (std::vector<juce::String> { "Pellaro_pub", "Pellaro_prefs" }));
        EXPECT_EQ (prefsFile, "<ORU4PREFS/>");
        EXPECT_FALSE (DmxHandler::instance()->outputHeld);
    }
    // The test took no reference of its own here, so zero means that an engine whose load failed
    // still gives its reference back.
    EXPECT_EQ (DmxHandler::referenceCount(), 0);
}

TEST_F (PluginEngineStart, EveryWorkingStartBeginsWithANewShowManagerAndClock)
{
    auto* old = ShowManager::getInstance();
    old->currentShowName = "Old";
    // A nonzero position, so that the 0 expected below can only come from the start.
    clockInst->samplePosition = 12345;
    PluginEngine engine ({});
    engine.start();
    engine.releaseOutput();
    EXPECT_EQ (clockInst->samplePosition, 0);
    // Compared by name and not by address, since a new manager could be allocated where the old
    // one was. No manager at all passes too; one still called "Old" does not.
    EXPECT_TRUE (showinst == nullptr || showinst->currentShowName.empty());
}

TEST (PluginEngineNames, ResourceNames)
{
    EXPECT_EQ (PluginEngine::resourceName ("Pellaro", "_pub"), "Pellaro_pub");
    EXPECT_EQ (PluginEngine::resourceName ("Pellaro", "_prefs"), "Pellaro_prefs");
    // The hyphen is dropped and the space becomes an underscore before the suffix is added.
    EXPECT_EQ (PluginEngine::resourceName ("Pel-laro Pro", "_pub"), "Pellaro_Pro_pub");
}

TEST (PluginEngineNames, PrefsNameLists)
{
    const juce::String prefs = R"(<ORU4PREFS>
        <hiddenParams><PARAM name="X Value"/><param/><OTHER name="no"/><PARAM name="Type"/></hiddenParams>
        <PARAMORDER><PARAM name="Grand Master"/><PARAM name="Bank"/></PARAMORDER>
        <PARAMORDER><PARAM name="second section ignored"/></PARAMORDER>
      </ORU4PREFS>)";
    // Section and entry names match whatever their case, so "HIDDENPARAMS" finds <hiddenParams>
    // and <param/> counts. An entry without a name gives an empty string instead of being skipped,
    // while <OTHER> is left out.
    EXPECT_EQ (PluginEngine::prefsNameList (prefs, "HIDDENPARAMS"), juce::StringArray ({ "X Value", "", "Type" }));
    EXPECT_EQ (PluginEngine::prefsNameList (prefs, "PARAMORDER"), juce::StringArray ({ "Grand Master", "Bank" }));
    EXPECT_TRUE (PluginEngine::prefsNameList (prefs, "MISSING").isEmpty());
    EXPECT_TRUE (PluginEngine::prefsNameList ("", "PARAMORDER").isEmpty());
    // A section that is never closed gives an empty list.
    EXPECT_TRUE (PluginEngine::prefsNameList ("<ORU4PREFS><PARAMORDER>", "PARAMORDER").isEmpty());
    // Texts the XML parser mishandles: one that stops inside a character reference reads as no list,
    // an instruction followed by text (on which the parser never returns) is passed over.
    EXPECT_TRUE (PluginEngine::prefsNameList ("<ORU4PREFS><PARAMORDER><PARAM name=\"A\"/>&#x4", "PARAMORDER").isEmpty());
    EXPECT_EQ (PluginEngine::prefsNameList ("<ORU4PREFS><PARAMORDER><PARAM name=\"A\"/><?pi x?>text</PARAMORDER></ORU4PREFS>",
                                            "PARAMORDER"),
               juce::StringArray ({ "A" }));
}

using ShowChoice = ShellFixture;

TEST_F (ShowChoice, StoredNamesOpenAnExistingShowOrTheDefaultShow)
{
    installDir = publicDir.getFullPathName();
    ASSERT_TRUE (publicDir.getChildFile ("Shows/Tour").createDirectory());
    // A real folder outside Shows. "../Secret" and "Tour/../../Secret" would both lead to it, so
    // they must fall back because they are not show names, not because the folder is absent.
    ASSERT_TRUE (publicDir.getChildFile ("Secret").createDirectory());
    const std::string pub = getPublicDir().toStdString();
    // getPublicDir() already ends in a slash, so these paths hold two in a row ("//Presets"). They
    // are compared as text, so the expected strings must be built the same way.
    const std::string defaultFolder = pub + "/Presets";

    // A stored name counts only if it equals a scanned one exactly: "tour" and "Tour " differ from
    // "Tour" and give the default folder, as does anything that looks like a path.
    const std::vector<std::pair<std::string, std::string>> cases {
        { "", defaultFolder },
        { "Default Show", defaultFolder },
        { "Tour", pub + "/Shows/Tour" },
        { "Missing", defaultFolder },
        { "tour", defaultFolder },
        { "Tour ", defaultFolder },
        { "..", defaultFolder },
        { "../Secret", defaultFolder },
        { "Tour/../../Secret", defaultFolder },
        { "/etc", defaultFolder },
    };
    ShowManager shows;
    shows.scanShowNames();
    EXPECT_EQ (shows.showNames, std::vector<std::string> { "Tour" });
    for (const auto& [stored, folder] : cases)
    {
        const auto choice = public_folders::chooseShow (stored, shows.showNames);
        EXPECT_EQ (choice.folder, folder) << stored;
        // The default show is reported with an empty name, even when "Default Show" was what was
        // stored.
        EXPECT_EQ (choice.name, folder == defaultFolder ? "" : stored) << stored;
    }
}

TEST_F (ShowChoice, InstallFolderDefaultsToTheUsersConfigFolder)
{
    // The variable goes before the default folder, so it must be unset for the default to show.
    unsetenv ("PELLARO_PUBLIC_DIR");
    EXPECT_EQ (public_folders::installFolder(), home.getChildFile (".config/Harnwick/Pellaro").getFullPathName());
    EXPECT_EQ (public_folders::defaultMediaFolder(), public_folders::installFolder() + "/Media Library");
}

namespace
{
// Returns a started engine with its output released, even when the algorithm did not load, so
// callers check root() first. The hold is passed as a plain pointer: callers declare it before the
// engine, so that it is destroyed after it.
std::unique_ptr<PluginEngine> startWithAlgorithm (const std::string& algorithm, PublicFolderHold* hold = nullptr)
{
    StartupServices services;
    services.resources = std::make_unique<TableResources> (std::map<juce::String, std::string> { { "Pellaro_pub", algorithm } });
    auto engine = std::make_unique<PluginEngine> (std::move (services), hold);
    engine->start();
    engine->releaseOutput();
    return engine;
}

const std::string kShowAlgorithm = R"(V|13
<Oru4><ALGO name="Pellaro">
  <MODULE name="Audio In" id="0" x="0" y="0"><PARAM name="IsInput" val="1" min="0" max="1"/></MODULE>
  <MODULE name="Audio Out" id="1" x="0" y="0"><PARAM name="IsInput" val="0" min="0" max="1"/></MODULE>
  <MODULE name="Presets" id="11001" x="0" y="0"/>
  <STEREOX srcname="St Out" src="0" destname="St In" dest="1"/>
</ALGO></Oru4>
)";

std::string pathText (const juce::File& f)
{
    return f.getFullPathName().toStdString();
}

// Every file below a folder with what it holds.
std::map<std::string, std::string> filesIn (const juce::File& folder)
{
    // Keyed by path relative to the folder, so two snapshots are equal when names and contents
    // agree. A change of mode or time alone does not show.
    std::map<std::string, std::string> files;
    for (const auto& f : folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        files[f.getRelativePathFrom (folder).toStdString()] = f.isDirectory() ? "(folder)" : f.loadFileAsString().toStdString();
    return files;
}

bool saveInPublicFolder (const char* name)
{
    return writeFileAtomically (juce::File (getPublicDir() + name), "saved", 5);
}
} // namespace

// A restore (the folder moved aside, a new one made) or a sync tool (another folder moved into its
// place) while the engine runs: the show goes on, the engine's lock and what it saves go to the
// folder now at the path, the old folder is left as it was, and the user is told.
TEST_F (PluginEngineStart, APublicFolderReplacedWhileItRunsIsFollowedAndTheOldOneLeftAlone)
{
    const auto old = root.getChildFile ("public.old");
    const auto incoming = root.getChildFile ("public.new");
    const PublicFolderLock::Options locks { pathText (root.getChildFile ("local")) };
    ASSERT_TRUE (root.getChildFile ("local").createDirectory());
    for (const bool restore : { true, false })
    {
        SCOPED_TRACE (restore ? "mv pub pub.old; mkdir pub" : "mv pub pub.old; mv pub.new pub");
        // The first pass leaves folders under these names, and the moves below need their targets
        // free.
        for (const auto& folder : { publicDir, old, incoming })
            folder.deleteRecursively();
        ASSERT_TRUE (publicDir.getChildFile ("Presets/Main").createDirectory());
        PublicFolderHold hold (pathText (publicDir), "Pellaro", locks);
        ASSERT_TRUE (hold.mayWork());
        auto engine = startWithAlgorithm (kShowAlgorithm, &hold);
        ASSERT_NE (engine->root(), nullptr) << engine->loadError();
        engine->backgroundTasks();

        ASSERT_TRUE (publicDir.moveFileTo (old));
        if (restore)
            ASSERT_TRUE (publicDir.createDirectory());
        else
        {
            ASSERT_TRUE (incoming.getChildFile ("Shows/Two").createDirectory());
            ASSERT_TRUE (incoming.moveFileTo (publicDir));
        }
        // Taken after the move and before the save, so anything the engine still writes into the
        // old folder shows as a difference.
        const auto oldBefore = filesIn (old);
        // No background pass has run since the swap, so it is this save that finds the new folder
        // and moves the lock there, as the failing take() below shows.
        EXPECT_TRUE (saveInPublicFolder ("saved.txt"));
        EXPECT_EQ (filesIn (old), oldBefore) << "nothing written into the old folder";
        EXPECT_EQ (publicDir.getChildFile ("saved.txt").loadFileAsString(), "saved");
        EXPECT_EQ (PublicFolderLock::take (pathText (publicDir), "Pellaro (inst)", locks)->outcome(),
                   PublicFolderLock::Outcome::heldElsewhere)
            << "one engine for the folder at the path";

        // The save followed the folder; this pass brings the message to the status line.
        engine->backgroundTasks();
        const auto told = engine->root()->errorParam->text;
        EXPECT_TRUE (told.startsWith ("Flash:The public folder " + publicDir.getFullPathName() + " was replaced while Pellaro "
                                      "ran: the show goes on from memory"))
            << told;
        EXPECT_FALSE (DmxHandler::instance()->outputStopped);
    }
}

// Another instance took the folder now at the path before this engine looked again: this one stops
// its output, reads and writes nothing in either folder, and says so; it stays so.
TEST_F (PluginEngineStart, AnEngineWhoseFolderIsReplacedAndTakenByAnotherStopsAndWritesNothing)
{
    const auto old = root.getChildFile ("public.old");
    const PublicFolderLock::Options locks { pathText (root.getChildFile ("local")) };
    ASSERT_TRUE (root.getChildFile ("local").createDirectory());
    ASSERT_TRUE (publicDir.createDirectory());
    PublicFolderHold hold (pathText (publicDir), "Pellaro", locks);
    auto engine = startWithAlgorithm (kShowAlgorithm, &hold);
    ASSERT_NE (engine->root(), nullptr) << engine->loadError();

    ASSERT_TRUE (publicDir.moveFileTo (old));
    ASSERT_TRUE (publicDir.createDirectory());
    // This succeeds because the engine's lock went along with the folder now named public.old, and
    // the engine has not yet looked at the new one.
    auto other = PublicFolderLock::take (pathText (publicDir), "Pellaro (inst)", locks);
    ASSERT_EQ (other->outcome(), PublicFolderLock::Outcome::taken);
    const auto oldBefore = filesIn (old);

    // No file opened meanwhile: the engine's own look at the folder finds it.
    for (int pass = 0; pass < PluginEngine::kFolderCheckPasses; ++pass)
        engine->backgroundTasks();
    // The passes above are enough for the engine to look at the folder once. Unlike a swap it can
    // follow, this one stops the output.
    EXPECT_TRUE (DmxHandler::instance()->outputStopped);
    const auto told = engine->root()->errorParam->text;
    EXPECT_TRUE (told.startsWith ("Flash:The public folder " + publicDir.getFullPathName() + " was replaced while Pellaro ran, "
                                  "and this instance cannot take the folder now at that path"))
        << told;
    EXPECT_TRUE (told.contains ("Another Pellaro instance drives this show: Pellaro (inst) in this host")) << told;

    EXPECT_FALSE (saveInPublicFolder ("saved.txt"));
    // With the other lock gone the folder is free again, so the next refusal can come only from
    // this engine having given it up.
    other.reset();
    EXPECT_FALSE (saveInPublicFolder ("saved.txt")) << "given up for good";
    EXPECT_EQ (filesIn (old), oldBefore);
    // A lock file stays in the public folder after its holder lets go, so one entry is expected,
    // not none; a second would be saved.txt.
    EXPECT_EQ (publicDir.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1) << "the other's lock file alone";
}

// PELLARO_PUBLIC_DIR is taken only as an absolute path, made canonical; anything else is refused with
// a message, and the default folder serves.
TEST_F (PluginEngineStart, PublicDirFromTheEnvironmentIsTakenOnlyAbsoluteAndCanonical)
{
    const auto defaultFolder = home.getChildFile (".config/Harnwick/Pellaro").getFullPathName();
    // Differs from root's own spelling if a link lies on the way to it. The cases with ".." expect
    // this form because resolving them follows links; the one with only "//" and "/./" keeps the
    // path as spelled.
    const auto real = juce::String (std::filesystem::canonical (pathText (root)).string());
    ASSERT_TRUE (root.getChildFile ("real/inner").createDirectory());
    // Makes ".." depend on the file system: link leads to real/inner, so "link/../public" is
    // real/public. Merely striking out "link/.." from the text would give public directly below
    // root.
    ASSERT_TRUE (root.getChildFile ("real/inner").createSymbolicLink (root.getChildFile ("link"), true));
    const struct
    {
        juce::String value, folder;
        bool refused;
    } cases[] = {
        { "relative/pub", defaultFolder, true },
        { "~/pub", defaultFolder, true },
        { "./pub", defaultFolder, true },
        { root.getFullPathName() + "//a/./b/", root.getFullPathName() + "/a/b", false },
        { root.getFullPathName() + "/a/../public", real + "/public", false },
        { root.getFullPathName() + "/link/../public", real + "/real/public", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.value);
        const ScopedEnvironmentVariable variable ("PELLARO_PUBLIC_DIR", c.value);
        const auto choice = public_folders::chooseInstallFolder();
        EXPECT_EQ (choice.folder, c.folder);
        EXPECT_EQ (public_folders::installFolder(), c.folder);
        EXPECT_EQ (choice.refusal, c.refused ? "PELLARO_PUBLIC_DIR is \"" + c.value + "\", not an absolute path: the public "
                                                 "folder is " + defaultFolder + " instead"
                                             : juce::String());
    }

    // An engine started so says why and uses the default folder; no folder named "~" appears.
    const auto workingFolder = juce::File::getCurrentWorkingDirectory();
    // If "~/pub" were used as a relative path, a folder named "~" would appear here, where the
    // last check looks for it.
    ASSERT_TRUE (root.setAsCurrentWorkingDirectory());
    {
        const ScopedEnvironmentVariable variable ("PELLARO_PUBLIC_DIR", "~/pub");
        auto engine = startWithAlgorithm (kShowAlgorithm);
        EXPECT_EQ (installDir, defaultFolder);
        ASSERT_NE (engine->root(), nullptr) << engine->loadError();
        // The refusal is worked out again for comparison, which gives the same text only while the
        // variable is still set.
        EXPECT_TRUE (engine->settingsWarnings().contains (public_folders::chooseInstallFolder().refusal));
        EXPECT_TRUE (engine->root()->errorParam->text.startsWith ("Flash:PELLARO_PUBLIC_DIR is \"~/pub\"")) << engine->root()->errorParam->text;
    }
    workingFolder.setAsCurrentWorkingDirectory();
    EXPECT_FALSE (std::filesystem::exists (pathText (root) + "/~"));
}

TEST_F (PluginEngineStart, AlgorithmHeaderChoosesTheLoaderOrFailsCleanly)
{
    const std::string emptyLines = "\nN|Pellaro\n0\n0\n0\n";
    const std::string emptyXml = "\n<Oru4><ALGO name=\"Pellaro\"></ALGO></Oru4>\n";
    // The number after "V|" picks the format: 7 and 10 load the plain lines, 13 the XML, while 2
    // and 14 are refused. The letter must be a capital V, and an empty text fails too.
    const std::vector<std::pair<std::string, bool>> cases {
        { "V|13" + emptyXml, true }, { "V|7" + emptyLines, true }, { "V|10" + emptyLines, true },
        { "V|2" + emptyLines, false }, { "V|14" + emptyXml, false }, { "v|13" + emptyXml, false },
        { "X|13" + emptyXml, false }, { "", false },
    };
    for (const auto& [text, loads] : cases)
    {
        auto engine = startWithAlgorithm (text);
        EXPECT_EQ (engine->root() != nullptr, loads) << text << ": " << engine->loadError();
        // Holds for both results: after a failed load both pointers are null, so nothing of the
        // previous pass's engine remains either.
        EXPECT_EQ (theCM, engine->root());
        EXPECT_FALSE (DmxHandler::instance()->outputHeld);
    }
}

TEST_F (PluginEngineStart, LoadedEngineTakesTheStoredShowAndTheFirstUniverse)
{
    ASSERT_TRUE (publicDir.getChildFile ("Shows/Tour").createDirectory());
    writeSettings (R"(<VALUE name="currentShow" val="Tour"/><VALUE name="vis3D" val="2"/><VALUE name="fxEngineRefresh" val="30"/>)");
    const std::string algorithm = R"(V|13
<Oru4><ALGO name="Pellaro">
  <MODULE name="Audio In" id="0" x="0" y="0"><PARAM name="IsInput" val="1" min="0" max="1"/></MODULE>
  <MODULE name="Audio Out" id="1" x="0" y="0"><PARAM name="IsInput" val="0" min="0" max="1"/></MODULE>
  <MODULE name="DMX Univ" id="11006" x="0" y="0"/>
  <MODULE name="DMX Univ 2" id="11006" x="0" y="0"/>
  <MODULE name="Presets" id="11001" x="0" y="0"/>
  <MODULE name="Presets 2" id="11001" x="0" y="0"/>
  <STEREOX srcname="St Out" src="0" destname="St In" dest="1"/>
</ALGO></Oru4>
)";
    auto engine = startWithAlgorithm (algorithm);
    auto* root = engine->root();
    ASSERT_NE (root, nullptr) << engine->loadError();
    EXPECT_EQ (theCM, root);
    EXPECT_EQ (vstApiTopModule, root);
    ASSERT_EQ (root->modules.size(), 6u);
    // Modules keep the order of the text, so index 2 is the first of the two universes.
    EXPECT_EQ (static_cast<ADspModule*> (theDU), root->modules[2]);
    EXPECT_EQ (root->product, "Pellaro");
    EXPECT_EQ (std::make_tuple (root->versionMajor, root->versionMinor, root->versionPatch), std::make_tuple (2, 3, 1));
    EXPECT_FALSE (root->presetMidiEnabled);
    EXPECT_EQ (vstVolParam, nullptr);

    ASSERT_NE (showinst, nullptr);
    EXPECT_EQ (showinst->currentShowName, "Tour");
    EXPECT_EQ (showinst->rootModule, root);
    // With two Presets modules the later one, at index 5, is the show's control, whereas for the
    // universes the first one counts.
    EXPECT_EQ (static_cast<ADspModule*> (showinst->presetControl), root->modules[5]);
    showinst->storeCurrentShow ("Default Show");
    EXPECT_EQ (user_settings::readText ("currentShow"), "Default Show");
    // Still Tour, although "Default Show" was stored two checks earlier: storing a name changes
    // the setting, not the show that is running.
    EXPECT_EQ (root->presetsFolder, getPublicDir().toStdString() + "/Shows/Tour");
    // A stored 2 does not switch this on.
    EXPECT_FALSE (vis3D);
    EXPECT_EQ (fxEngineRefresh, 30);

    // From here the local root pointer dangles. The show manager outlives the engine, so its links
    // into the deleted graph must have been cleared.
    engine.reset();
    EXPECT_EQ (showinst->rootModule, nullptr);
    EXPECT_EQ (showinst->presetControl, nullptr);
    EXPECT_EQ (theCM, nullptr);
    EXPECT_EQ (theDU, nullptr);
}

// A save of the settings that does not go through (here a file stands where their folder goes) is
// told in the status line at once and stands among the settings' texts the editor names, until a
// save goes through; the engine gone, it tells nobody.
TEST_F (PluginEngineStart, ASettingsSaveThatFailsIsToldInTheStatusLineUntilOneGoesThrough)
{
    const auto folder = settingsFile().getParentDirectory();
    {
        auto engine = startWithAlgorithm (kShowAlgorithm);
        ASSERT_NE (engine->root(), nullptr) << engine->loadError();
        // Writes out what the start left pending, so that the failure below belongs to the change
        // made after it.
        user_settings::flush();
        folder.deleteRecursively();
        // With a file in its place the folder cannot be made, which stops root as well, as
        // permissions would not.
        ASSERT_TRUE (folder.replaceWithText ("a file"));
        user_settings::open().setValue ("midiCh", 3);
        EXPECT_FALSE (user_settings::flush());
        const auto told = engine->root()->errorParam->text;
        EXPECT_TRUE (told.startsWith ("Flash:The settings are not saved: the folder " + folder.getFullPathName())) << told;
        // The warning is the status text without its "Flash:" prefix.
        EXPECT_TRUE (engine->settingsWarnings().contains (told.fromFirstOccurrenceOf ("Flash:", false, false)));

        ASSERT_TRUE (folder.deleteFile());
        EXPECT_TRUE (user_settings::flush());
        EXPECT_TRUE (engine->settingsWarnings().isEmpty()) << engine->settingsWarnings().joinIntoString ("\n");
    }
    // A new value, so that there is something to save again, now that the engine is destroyed. The
    // failing flush below must not call back into it.
    user_settings::open().setValue ("midiCh", 4);
    ASSERT_TRUE (folder.deleteRecursively());
    ASSERT_TRUE (folder.replaceWithText ("a file"));
    EXPECT_FALSE (user_settings::flush());
    // Clears the way for the settings folder again.
    ASSERT_TRUE (folder.deleteFile());
}
