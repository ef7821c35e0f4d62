// The controller-host functions against the engine the working instance runs, called on the
// message thread, and the order and timing of calls from other threads.
#include "services/ControllerHostFixture.h"
#include "services/HostParams.h"
#include "services/HostStateCopies.h"

using namespace controller_host_test;

namespace
{
std::vector<std::string> showNames()
{
    std::vector<std::string> names;
    for (int i = 0; i < lumorGetNumShows(); ++i)
        names.push_back (lumorGetShowName (i));
    return names;
}
} // namespace

TEST_F (ControllerHostApi, AttachListsTheVisibleShowFoldersIgnoringCaseAndOpensThemForLoading)
{
    for (auto name : { "b", "A", "C", ".hidden" })
        ASSERT_TRUE (show (name).createDirectory());
    ASSERT_TRUE (show ("file").replaceWithText ("not a show"));
    start();

    EXPECT_EQ (lumorGetNumShows(), 0);
    EXPECT_EQ (lumorGetShowName (0), nullptr);
    EXPECT_STREQ (lumorGetLoadedShow(), "Default Show") << "an empty current show";
    lumorLoadShow ("A");
    EXPECT_STREQ (lumorGetLoadedShow(), "Default Show") << "before attach only the default show loads";

    int host = 0;
    lumorSetLumorCtrlApi (&host);
    EXPECT_TRUE (dmxGlobals.runningInKLS);
    EXPECT_EQ (controller_host::controller(), &host);
    EXPECT_EQ (showNames(), (std::vector<std::string> { "A", "b", "C" }));
    EXPECT_EQ (lumorGetShowName (-1), nullptr);
    EXPECT_EQ (lumorGetShowName (3), nullptr);
    lumorLoadShow ("A");
    EXPECT_STREQ (lumorGetLoadedShow(), "A");

    ASSERT_TRUE (publicDir.getChildFile ("Shows").deleteRecursively());
    lumorSetLumorCtrlApi (&host);
    EXPECT_EQ (lumorGetNumShows(), 0);
    EXPECT_EQ (lumorGetShowName (0), nullptr);
}

TEST_F (ControllerHostApi, ShowLoadReplacesTheBanksAndListsThemInBankFileOrder)
{
    writeShowA();
    writeBank (publicDir.getChildFile ("Presets"), "Default bank", 0, { { "D1", 0.1f } });
    start();
    lumorSetLumorCtrlApi (nullptr);
    EXPECT_EQ (lumorGetNumBanks(), 1);
    EXPECT_STREQ (lumorGetBankName (0), "Default bank");

    lumorLoadShow ("a");
    lumorLoadShow (nullptr);
    EXPECT_STREQ (lumorGetLoadedShow(), "Default Show") << "names compare exactly";

    lumorLoadShow ("A");
    EXPECT_STREQ (lumorGetLoadedShow(), "A");
    EXPECT_EQ (user_settings::readText ("currentShow"), "A");
    auto* controller = presetControl();
    EXPECT_EQ (controller->bankParam->indexOfValue (controller->bankParam->value), 0);
    CmPreset* loaded = nullptr;
    int index = -1;
    engine->backgroundTasks();
    ASSERT_TRUE (controller->getLoadedPreset (loaded, &index));
    EXPECT_EQ (loaded->name, "P1");
    EXPECT_EQ (index, 0);

    ASSERT_EQ (lumorGetNumBanks(), 2);
    EXPECT_STREQ (lumorGetBankName (0), "Zeta");
    EXPECT_STREQ (lumorGetBankName (1), "Alpha");
    for (int index : { -1, 2 })
        EXPECT_EQ (lumorGetBankName (index), nullptr) << index;

    ASSERT_EQ (lumorGetNumPresets ("Zeta"), 2);
    EXPECT_STREQ (lumorGetPresetName ("Zeta", 0), "P1");
    EXPECT_STREQ (lumorGetPresetName ("Zeta", 1), "P2");
    EXPECT_EQ (lumorGetPresetName ("Zeta", 2), nullptr);
    EXPECT_EQ (lumorGetNumPresets ("zeta"), 0) << "bank names compare exactly";
    EXPECT_EQ (lumorGetPresetName ("zeta", 0), nullptr);
    EXPECT_EQ (lumorGetNumPresets (nullptr), 0);
}

TEST_F (ControllerHostApi, TempoAndVolumeTakeOnlySoundValues)
{
    start();
    auto& host = *engine->root()->hostInfo;
    NotificationCount tempoChanges;
    host.addObs (&tempoChanges);

    for (float ignored : { 0.0f, 120.0f, kNaN, kInf, -kInf, -5.0f, 19.9f, 1000.0f })
        lumorSetTempo (ignored);
    EXPECT_EQ (tempoChanges.count, 0);
    EXPECT_EQ (host.tempo, 120.0);
    lumorSetTempo (128.0f);
    EXPECT_EQ (tempoChanges.count, 1);
    EXPECT_EQ (host.tempo, 128.0);
    host.removeObs (&tempoChanges);

    const std::vector<std::pair<float, float>> volumes { { 6.0f, 6.0f }, { 100.0f, 30.0f }, { kNaN, 30.0f },
                                                         { -kInf, -30.0f } };
    for (const auto& [value, expected] : volumes)
    {
        lumorSetVolume (value);
        EXPECT_EQ (engine->root()->getNamedParam ("Volume")->getUnmodulatedVal(), expected) << value;
    }
}

TEST_F (ControllerHostApi, PresetLoadsAtTheNextTimerPassAndItsCrossfadeStays)
{
    writeShowA();
    start();
    lumorSetLumorCtrlApi (nullptr);
    lumorLoadShow ("A");
    engine->backgroundTasks();
    ASSERT_FLOAT_EQ (channelOne(), 0.25f) << "the show load applies P1";

    lumorLoadPreset ("Zeta", "P2", 2.5f);
    EXPECT_FLOAT_EQ (channelOne(), 0.25f) << "queued, not applied yet";
    engine->backgroundTasks();
    CmPreset* loaded = nullptr;
    ASSERT_TRUE (presetControl()->getLoadedPreset (loaded, nullptr));
    EXPECT_EQ (loaded->name, "P2");
    const auto* channel = theDU->channels[0];
    EXPECT_TRUE (channel->fadeActive);
    EXPECT_FLOAT_EQ (channel->fadeLength, channel->sampleRate * 2.5f);

    // Once that fade has run its course, the next preset change from the editor fades over the same time.
    theDU->channels[0]->stepFade ((int) channel->fadeLength);
    ASSERT_FALSE (channel->fadeActive);
    ASSERT_FLOAT_EQ (channelOne(), 0.75f);
    presetControl()->loadPreset (0);
    engine->backgroundTasks();
    EXPECT_TRUE (channel->fadeActive);
    EXPECT_FLOAT_EQ (channel->fadeLength, channel->sampleRate * 2.5f);

    // Names that match nothing load nothing; the time is taken all the same.
    const std::vector<std::pair<float, float>> times { { kNaN, 0.0f }, { -1.0f, 0.0f }, { 4000.0f, 3600.0f },
                                                       { kInf, 3600.0f }, { 12.5f, 12.5f } };
    for (const auto& [seconds, expected] : times)
    {
        lumorLoadPreset ("zeta", "p1", seconds);
        lumorLoadPreset (nullptr, nullptr, seconds);
        EXPECT_EQ (dmxGlobals.dmxCrossfadeTime, expected) << seconds;
    }
    engine->backgroundTasks();
    ASSERT_TRUE (presetControl()->getLoadedPreset (loaded, nullptr));
    EXPECT_EQ (loaded->name, "P1");
}

// Show loads queued in a row leave what carrying out each in turn would leave, with one load: an
// earlier load the next one replaces is skipped, and the next reloads the current show where the
// skipped one would have switched away from it. A load that the next cannot replace (a show not
// listed, a call between them) is carried out.
TEST_F (ControllerHostApi, ShowLoadsInARowLeaveWhatTheLastWouldWithOneLoad)
{
    writeShowA();
    writeBank (show ("B"), "One", 0, { { "B1", 0.1f } });
    start();
    auto* mm = juce::MessageManager::getInstance();
    mm->setCurrentThreadAsMessageThread();
    lumorSetLumorCtrlApi (nullptr);
    std::vector<std::string> loaded;
    showinst->showReplaced = [&loaded] (bool) { loaded.push_back (showinst->currentShowName); };
    const auto queuedThenOnePass = [&] (std::vector<const char*> shows, bool freezeBetween = false)
    {
        loaded.clear();
        std::thread host ([&]
        {
            for (auto* name : shows)
            {
                lumorLoadShow (name);
                if (freezeBetween)
                    lumorFreezeOutput();
            }
        });
        host.join();
        engine->backgroundTasks();
        return loaded;
    };
    using Loads = std::vector<std::string>;
    const auto loadedPreset = [this]
    {
        CmPreset* preset = nullptr;
        return presetControl()->getLoadedPreset (preset, nullptr) ? preset->name : std::string();
    };

    lumorLoadShow ("A");
    lumorLoadPreset ("Zeta", "P2", 0.0f);
    engine->backgroundTasks();
    ASSERT_EQ (loadedPreset(), "P2");
    EXPECT_EQ (queuedThenOnePass ({ "B", "A" }), Loads { "A" }) << "A loads again, as after a switch to B";
    EXPECT_EQ (loadedPreset(), "P1");
    EXPECT_FLOAT_EQ (channelOne(), 0.25f);

    EXPECT_EQ (queuedThenOnePass ({ "B", "gone" }), Loads { "B" }) << "a show not listed replaces nothing";
    EXPECT_EQ (queuedThenOnePass ({ "A", "A", "A" }), Loads { "A" });
    EXPECT_EQ (queuedThenOnePass ({ "B", "B" }), Loads { "B" });
    EXPECT_EQ (queuedThenOnePass ({ "B", "A", "B" }), Loads { "B" }) << "B, the current show, loads again as after A";
    EXPECT_EQ (queuedThenOnePass ({ "A", "B" }, true), (Loads { "A", "B" })) << "a call between keeps both";
    EXPECT_STREQ (lumorGetLoadedShow(), "B");
    EXPECT_EQ (lumorGetNumBanks(), 1);
    showinst->showReplaced = nullptr;
}

TEST_F (ControllerHostApi, FreezeHoldsEveryPacketUntilUnfrozenAndNoDeviceReadsSerialZero)
{
    start();
    DmxOut node;
    node.isArtnet = true;
    node.broadcast = false;
    node.ipAddress = "127.0.0.1";
    DmxHandler::instance()->initialiseComms ({ node });

    clock->run (30 + 3); // past the start delay, a few passes
    const auto before = senders.sent.size();
    ASSERT_GT (before, 0u);
    lumorFreezeOutput();
    lumorFreezeOutput();
    clock->run (3);
    EXPECT_EQ (senders.sent.size(), before);
    lumorUnfreezeOutput();
    clock->run (3);
    EXPECT_EQ (senders.sent.size(), before + 3);
    for (const auto& packet : senders.sent)
        EXPECT_EQ (packet.host, "127.0.0.1");

    EXPECT_EQ (lumorGetHwSerial(), 0);
}

TEST_F (ControllerHostApi, AttachLeavesTheTempoToTheControllingHost)
{
    writeBank (publicDir.getChildFile ("Presets"), "Live", 0, { { "One", 0.5f } });
    start();
    lumorLoadShow ("Default Show");
    engine->backgroundTasks();
    auto& host = *engine->root()->hostInfo;
    const auto bankFile = publicDir.getChildFile ("Presets/Live/bank.xml");
    const auto runTimer = [] (int passes) { runTimerPasses (*theDU, passes); };

    theDU->tempoParam->setVal (140.0f, obsValueChanged);
    runTimer (DmxUniverse::bankTempoQuietPasses + 1);
    EXPECT_EQ (host.tempo, 140.0);
    EXPECT_EQ (readBankFileText (bankFile.loadFileAsString()).tempo, 140.0);

    lumorSetLumorCtrlApi (nullptr);
    EXPECT_FALSE (oscillatorClock.useSyncToClock);
    juce::MemoryBlock before;
    ASSERT_TRUE (bankFile.loadFileAsData (before));
    theDU->tempoParam->setVal (90.0f, obsValueChanged);
    runTimer (DmxUniverse::bankTempoQuietPasses + 1);
    EXPECT_EQ (host.tempo, 140.0);
    juce::MemoryBlock after;
    ASSERT_TRUE (bankFile.loadFileAsData (after));
    EXPECT_EQ (after, before);

    lumorSetTempo (100.0f);
    EXPECT_EQ (host.tempo, 100.0);
}

TEST_F (ControllerHostApi, EverySlotIsSafeOnceTheWorkingInstanceIsGone)
{
    writeShowA();
    start();
    lumorSetLumorCtrlApi (nullptr);
    lumorLoadShow ("A");
    engine.reset();
    EXPECT_EQ (vstApiTopModule, nullptr);
    EXPECT_EQ (vstVolParam, nullptr);

    auto* api = controllerHostTable();
    api->setTempo (128.0f);
    api->setVolume (6.0f);
    api->freezeOutput();
    api->unfreezeOutput();
    api->loadPreset ("Zeta", "P2", 1.0f);
    api->loadShow ("Default Show"); // does nothing without a working instance
    EXPECT_EQ (api->getHwSerial(), 0);
    EXPECT_EQ (api->getNumBanks(), 0);
    EXPECT_EQ (api->getBankName (0), nullptr);
    EXPECT_EQ (api->getNumPresets ("Zeta"), 0);
    EXPECT_EQ (api->getPresetName ("Zeta", 0), nullptr);
    EXPECT_EQ (api->getNumShows(), 1);
    EXPECT_STREQ (api->getShowName (0), "A");
    EXPECT_STREQ (api->getLoadedShow(), "A") << "the show last loaded";
    EXPECT_EQ (driversMade, 1) << "no call starts a driver of its own";
}

// Calls from another thread are carried out by the message thread, at its next background pass.
TEST_F (ControllerHostApi, CallsFromAnotherThreadRunOnTheMessageThread)
{
    start();
    struct ThreadOfChange : Observer
    {
        void changed (Observable*, ObsReason) override { thread = std::this_thread::get_id(); }
        std::thread::id thread;
    } seen;
    vstVolParam->addObs (&seen);

    auto* mm = juce::MessageManager::getInstance();
    mm->setCurrentThreadAsMessageThread();
    std::thread caller ([] { lumorSetVolume (6.0f); });
    caller.join();
    EXPECT_NE (vstVolParam->getUnmodulatedVal(), 6.0f) << "queued until the message thread's pass";
    engine->backgroundTasks();
    vstVolParam->removeObs (&seen);

    EXPECT_EQ (seen.thread, std::this_thread::get_id());
    EXPECT_EQ (vstVolParam->getUnmodulatedVal(), 6.0f);
}

// A host whose message thread waits for the thread that calls (here it joins it) is not deadlocked:
// the calls return, a getter with the show before the switch (never a show without its banks), and
// the setters take effect in their order once the message thread runs; the text a caller passed is
// kept for it.
TEST_F (ControllerHostApi, CallsFromAThreadTheMessageThreadWaitsForDoNotDeadlock)
{
    writeShowA();
    writeBank (publicDir.getChildFile ("Presets"), "Home", 0, { { "H1", 0.1f } });
    start();
    auto* mm = juce::MessageManager::getInstance();
    mm->setCurrentThreadAsMessageThread();
    lumorSetLumorCtrlApi (nullptr);
    int banks = -1;
    std::string loaded;
    std::thread caller ([&]
    {
        lumorSetVolume (6.0f);
        std::string show = "A";
        lumorLoadShow (show.c_str());
        show = "gone";
        lumorLoadPreset ("Zeta", "P2", 0.0f);
        banks = lumorGetNumBanks();
        loaded = lumorGetLoadedShow();
    });
    caller.join();   // the message thread runs nothing until the caller has ended
    EXPECT_EQ (banks, 1) << "the default show's, the switch still waits";
    EXPECT_EQ (loaded, "Default Show");
    EXPECT_NE (vstVolParam->getUnmodulatedVal(), 6.0f);

    engine->backgroundTasks();
    EXPECT_EQ (vstVolParam->getUnmodulatedVal(), 6.0f) << "the setter ran late";
    EXPECT_STREQ (lumorGetLoadedShow(), "A");
    EXPECT_EQ (lumorGetNumBanks(), 2);
    CmPreset* preset = nullptr;
    ASSERT_TRUE (presetControl()->getLoadedPreset (preset, nullptr));
    EXPECT_EQ (preset->name, "P2") << "the preset after the show it belongs to";
    EXPECT_FLOAT_EQ (channelOne(), 0.75f);
}

// A host may give the plug-in a new message thread at any time (the VST2 client on Linux does so
// around every new instance): calls carried out by the first pass there, before the modules have
// had a pass on it, apply in order.
TEST_F (ControllerHostApi, SwitchesOnANewMessageThreadApplyInOrder)
{
    writeShowA();
    start();
    auto* mm = juce::MessageManager::getInstance();
    const auto onNewMessageThread = [&] (auto calls)
    {
        std::atomic<bool> ready { false }, called { false };
        std::thread messageThread ([&]
        {
            mm->setCurrentThreadAsMessageThread();
            ready = true;
            while (! called)
                std::this_thread::yield();
            engine->backgroundTasks(); // its first pass
        });
        while (! ready)
            std::this_thread::yield();
        calls();
        called = true;
        messageThread.join();
        mm->setCurrentThreadAsMessageThread();
    };
    CmPreset* loaded = nullptr;

    onNewMessageThread ([]
    {
        lumorSetLumorCtrlApi (nullptr);
        lumorLoadShow ("A");
    });
    engine->backgroundTasks();
    ASSERT_TRUE (presetControl()->getLoadedPreset (loaded, nullptr));
    EXPECT_EQ (loaded->name, "P1");

    onNewMessageThread ([] { lumorLoadPreset ("Alpha", "Q1", 0.0f); });
    engine->backgroundTasks();
    ASSERT_TRUE (presetControl()->getLoadedPreset (loaded, nullptr));
    EXPECT_EQ (loaded->name, "Q1") << "the preset is looked up in the bank just selected";
    EXPECT_FLOAT_EQ (channelOne(), 0.5f);
}

// Random calls of every slot with hostile arguments, before and after attach and after shutdown:
// nothing crashes, every text that comes back ends.
TEST_F (ControllerHostApi, HostileArgumentsInRandomOrder)
{
    writeShowA();
    const std::string longText (100000, 'x');
    const char* texts[] = { nullptr, "", "A", "Zeta", "P1", "Default Show", "\xff\xfe\xc3", "\xe2\x82", longText.c_str(),
                            "../A", "A/../../etc" };
    const int indexes[] = { INT_MIN, -1, 0, 1, 2, INT_MAX };
    const float numbers[] = { kNaN, kInf, -kInf, 0.0f, -1.0f, 1e30f, 60.0f, 1.5f };
    std::mt19937 random (12345);
    const auto pick = [&random] (const auto& list) { return list[random() % std::size (list)]; };
    const auto check = [] (const char* text)
    {
        if (text != nullptr)
            EXPECT_LT (std::strlen (text), 1000u);
    };
    const auto storm = [&] (int calls)
    {
        for (int n = 0; n < calls; ++n)
        {
            switch (random() % 14)
            {
                case 0: lumorSetTempo (pick (numbers)); break;
                case 1: lumorSetVolume (pick (numbers)); break;
                case 2: lumorGetHwSerial(); break;
                case 3: lumorGetNumShows(); break;
                case 4: check (lumorGetLoadedShow()); break;
                case 5: check (lumorGetShowName (pick (indexes))); break;
                case 6: lumorLoadShow (pick (texts)); break;
                case 7: lumorGetNumBanks(); break;
                case 8: check (lumorGetBankName (pick (indexes))); break;
                case 9: lumorGetNumPresets (pick (texts)); break;
                case 10: check (lumorGetPresetName (pick (texts), pick (indexes))); break;
                case 11: lumorLoadPreset (pick (texts), pick (texts), pick (numbers)); break;
                case 12: lumorFreezeOutput(); break;
                default: lumorUnfreezeOutput(); break;
            }
            if (n % 50 == 0 && engine != nullptr)
                engine->backgroundTasks();
        }
    };

    start();
    storm (300);
    lumorSetLumorCtrlApi (nullptr);
    storm (300);
    EXPECT_TRUE (showinst->currentShowName == "A" || showinst->currentShowName == "Default Show"
                 || showinst->currentShowName.empty());
    engine.reset();
    storm (300);
}

// A show load that finds no show of that name, one the host never saw listed or one listed by the
// attach whose folder has gone since (the public folder replaced meanwhile), loads nothing, keeps
// the show loaded and says so in the status text.
TEST_F (ControllerHostApi, AShowLoadThatFindsNoShowSaysSoAndKeepsTheShow)
{
    writeShowA();
    ASSERT_TRUE (show ("B").createDirectory());
    start();
    int host = 0;
    lumorSetLumorCtrlApi (&host);
    ASSERT_EQ (showNames(), (std::vector<std::string> { "A", "B" }));
    lumorLoadShow ("A");
    ASSERT_STREQ (lumorGetLoadedShow(), "A");

    const auto moved = publicDir.getSiblingFile ("public-moved");
    ASSERT_TRUE (publicDir.moveFileTo (moved));
    ASSERT_TRUE (publicDir.getChildFile ("Shows").createDirectory());
    for (const auto* name : { "B", "Nowhere" })
    {
        SCOPED_TRACE (name);
        lumorLoadShow (name);
        EXPECT_STREQ (lumorGetLoadedShow(), "A");
        EXPECT_EQ (engine->root()->errorParam->text, "Timeout:Show \"" + juce::String (name) + "\" not found in "
                                                         + publicDir.getFullPathName() + "/Shows: nothing loaded");
        EXPECT_EQ (lumorGetNumBanks(), 2) << "the banks of the show loaded stay";
    }
    moved.deleteRecursively();
}

// Once a host has attached, the show list follows the public folder: replaced, then removed, the
// folder at the path is listed again at the pass after the engine's folder check, without an attach
// (one carried out later answers it). A name the host took before stays valid through the replacement.
TEST_F (ControllerHostApi, TheShowListFollowsTheFolderAtThePublicFoldersPath)
{
    writeShowA();
    ASSERT_TRUE (show ("B").createDirectory());
    start();
    lumorSetLumorCtrlApi (nullptr);
    ASSERT_EQ (showNames(), (std::vector<std::string> { "A", "B" }));
    const char* taken = lumorGetShowName (1);

    const auto moved = publicDir.getSiblingFile ("public-moved");
    const auto folderCheckAndPass = [this] {
        installDir.folder()->checkAtPath();
        engine->backgroundTasks();
    };
    ASSERT_TRUE (publicDir.moveFileTo (moved));
    ASSERT_TRUE (show ("C").createDirectory());
    folderCheckAndPass();
    EXPECT_EQ (showNames(), std::vector<std::string> { "C" }) << "replaced";
    EXPECT_STREQ (taken, "B");
    lumorLoadShow ("C");
    EXPECT_STREQ (lumorGetLoadedShow(), "C");

    ASSERT_TRUE (moved.deleteRecursively());
    ASSERT_TRUE (publicDir.moveFileTo (moved));
    folderCheckAndPass();
    EXPECT_EQ (showNames(), std::vector<std::string> {}) << "removed";
    lumorLoadShow ("A");
    EXPECT_STREQ (lumorGetLoadedShow(), "C");
    EXPECT_TRUE (engine->root()->errorParam->text.contains ("Show \"A\" not found")) << engine->root()->errorParam->text;
    moved.deleteRecursively();
}

// A show switch onto a show whose first preset cannot be read (place 0 of its first bank, or its
// whole first bank) plays the first preset that can be, as a host expects of a switch: the load
// names the preset it could not read, and the host's "Preset" text (and "Bank") names what plays.
// Loaded by name, that preset says why it plays nothing.
TEST_F (ControllerHostApi, AShowSwitchPlaysTheFirstPresetThatCanBeReadAndNamesTheOneThatCannot)
{
    writeShowA();
    writeBank (show ("B"), "Verses", 0, { { "Broken", 0.1f }, { "V1", 0.5f }, { "V2", 0.75f } });
    writeBank (show ("C"), "Empty", 0, { { "Gone", 0.1f } });
    writeBank (show ("C"), "Chorus", 1, { { "C1", 0.625f } });
    for (const auto& unread : { show ("B").getChildFile ("Verses/Broken.prt"), show ("C").getChildFile ("Empty/Gone.prt") })
        ASSERT_TRUE (unread.replaceWithText ("not a preset"));
    start();
    int host = 0;
    lumorSetLumorCtrlApi (&host);
    auto& root = *engine->root();
    HostParamTable table;
    table.build (root.params, { "Bank", "Preset" }, {});
    HostStateCopies copies;
    copies.setParameterCount (table.size());

    struct Switch
    {
        const char* show;
        juce::File unread;
        const char* bank;
        const char* plays;
        float level;
    };
    for (const auto& s : { Switch { "B", show ("B").getChildFile ("Verses/Broken.prt"), "Verses", "V1", 0.5f },
                           Switch { "A", {}, "Zeta", "P1", 0.25f },
                           Switch { "C", show ("C").getChildFile ("Empty/Gone.prt"), "Chorus", "C1", 0.625f } })
    {
        SCOPED_TRACE (s.show);
        lumorLoadShow (s.show);
        ASSERT_STREQ (lumorGetLoadedShow(), s.show);
        if (s.unread != juce::File())
            EXPECT_TRUE (root.errorParam->text.contains (s.unread.getFullPathName() + " was not read")) << root.errorParam->text;
        engine->backgroundTasks();
        CmPreset* loaded = nullptr;
        ASSERT_TRUE (presetControl()->getLoadedPreset (loaded, nullptr));
        EXPECT_EQ (loaded->name, s.plays);
        EXPECT_FLOAT_EQ (channelOne(), s.level) << "on stage";
        copies.publish (root, table);
        EXPECT_EQ (copies.parameterText (table.indexOf (root.getNamedParam ("Preset"))), s.plays);
        EXPECT_EQ (copies.parameterText (table.indexOf (root.getNamedParam ("Bank"))), s.bank);
    }

    // Asked for by name, the preset that could not be read plays nothing and says why.
    lumorLoadShow ("B");
    engine->backgroundTasks();
    lumorLoadPreset ("Verses", "Broken", 0.0f);
    engine->backgroundTasks();
    EXPECT_TRUE (root.errorParam->text.startsWith ("The preset 'Broken' of the bank 'Verses' could not be read: ")) << root.errorParam->text;
    CmPreset* loaded = nullptr;
    ASSERT_TRUE (presetControl()->getLoadedPreset (loaded, nullptr));
    EXPECT_EQ (loaded->name, "V1");
}
