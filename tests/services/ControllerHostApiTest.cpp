// The controller-host functions against the engine the working instance runs: the shipped graph,
// show folders in a temporary public folder, and a DMX driver on gated virtual time with recording
// Art-Net senders.
#include "framework/CmPresetBank.h"
#include "framework/CompoundModule.h"
#include "framework/HostInfo.h"
#include "framework/PresetControl.h"
#include "framework/ShowManager.h"
#include "lighting/DmxUniverse.h"
#include "lighting/EngineTickHelpers.h"
#include "services/ControllerHostApi.h"
#include "services/PluginEngine.h"
#include "services/ShellFixture.h"
#include "support/EngineHost.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <random>
#include <thread>

namespace juce
{
// The message loop's single step (juce_events); a test that plays message thread pumps with it.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace
{
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Driver time that moves only when the test lets it: every sleep of the driver thread waits for a
// permit, so the test knows how many passes have run and reads what they sent safely.
class GatedDmxClock : public DmxClock
{
public:
    int64_t microseconds() override { return now.load(); }

    void sleepMicroseconds (int64_t us) override
    {
        std::unique_lock lock (mutex);
        if (interrupted)
            return;
        now += us;
        ++taken;
        moved.notify_all();
        moved.wait (lock, [this] { return interrupted || taken <= permits; });
    }

    void interrupt() override
    {
        {
            const std::lock_guard lock (mutex);
            interrupted = true;
        }
        moved.notify_all();
    }

    // Lets n more sleeps end, then waits until the driver sits in the sleep after them.
    void run (int n)
    {
        std::unique_lock lock (mutex);
        permits += n;
        moved.notify_all();
        moved.wait (lock, [this] { return interrupted || taken > permits; });
    }

private:
    std::mutex mutex;
    std::condition_variable moved;
    std::atomic<int64_t> now { 0 };
    int64_t taken = 0, permits = 0;
    bool interrupted = false;
};

struct NotificationCount : Observer
{
    void changed (Observable*, ObsReason) override { ++count; }
    int count = 0;
};

juce::String presetText (const juce::String& name, float level)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HarnwickPreset product=\"Pellaro\" major=\"2\" minor=\"3\" "
           "patch=\"1\" name=\"" + name + "\" algoname=\"Pellaro\"><Params><Param nm=\"1\" v=\""
         + juce::String (level) + "\" cc=\"-1\" nrpn=\"-1\" ch=\"-1\"/></Params><DmxUniverse/></HarnwickPreset>\n";
}

// A bank folder with its bank file: the bank's place among its show's banks and its presets in
// order, each setting DMX channel 1 to its level.
void writeBank (const juce::File& show, const juce::String& bank, int order,
                const std::vector<std::pair<juce::String, float>>& presets)
{
    const auto folder = show.getChildFile (bank);
    ASSERT_TRUE (folder.createDirectory());
    juce::String list;
    for (const auto& [name, level] : presets)
    {
        ASSERT_TRUE (folder.getChildFile (name + ".prt").replaceWithText (presetText (name, level)));
        list << "<Preset name=\"" << name << "\" crossfade=\"0.0\"/>";
    }
    ASSERT_TRUE (folder.getChildFile ("bank.xml").replaceWithText (
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CmPresetBank><Order>" + list
        + "</Order><Tempo val=\"120.0\"/><BankOrder val=\"" + juce::String (order) + "\"/></CmPresetBank>\n"));
}

struct ControllerHostApi : ShellFixture
{
    void SetUp() override
    {
        ShellFixture::SetUp();
        dmxGlobals = DmxEngineGlobals {};
        oscillatorClock = OscillatorClock {};
        controllerHostState = ControllerHostState {};
        DmxHandler::setDependencyFactory ([this]
        {
            DmxDriverDependencies d;
            d.arrays = &arrays;
            auto c = std::make_unique<GatedDmxClock>();
            clock = c.get();
            ++driversMade;
            d.clock = std::move (c);
            d.makeSender = senders.factory();
            return d;
        });
    }

    void TearDown() override
    {
        engine.reset();
        ShellFixture::TearDown();
    }

    // The working instance's engine with the shipped graph.
    void start()
    {
        StartupServices services;
        struct Shipped : ResourceProvider
        {
            std::string getNamedResource (const juce::String& name) override
            {
                return name == "Pellaro_pub" ? EngineHost::embeddedAlgorithm() : std::string();
            }
        };
        services.resources = std::make_unique<Shipped>();
        engine = std::make_unique<PluginEngine> (std::move (services));
        engine->start();
        engine->releaseOutput();
        ASSERT_NE (engine->root(), nullptr) << engine->loadError();
        ASSERT_NE (theDU, nullptr);
        ASSERT_NE (vstVolParam, nullptr);
    }

    juce::File show (const juce::String& name) const { return publicDir.getChildFile ("Shows").getChildFile (name); }

    // Show "A": banks "Zeta" then "Alpha" (their files' order, not the names'), presets P1, P2 in Zeta.
    void writeShowA()
    {
        writeBank (show ("A"), "Alpha", 1, { { "Q1", 0.5f } });
        writeBank (show ("A"), "Zeta", 0, { { "P1", 0.25f }, { "P2", 0.75f } });
    }

    PresetControl* presetControl() const { return showinst->presetControl; }
    float channelOne() const { return theDU->channels[0]->value; }

    std::unique_ptr<PluginEngine> engine;
    GatedDmxClock* clock = nullptr;
    int driversMade = 0;
};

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
    EXPECT_EQ (controllerHostState.controller, &host);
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
    api->loadShow ("Default Show");
    EXPECT_EQ (api->getHwSerial(), 0);
    EXPECT_EQ (api->getNumBanks(), 0);
    EXPECT_EQ (api->getBankName (0), nullptr);
    EXPECT_EQ (api->getNumPresets ("Zeta"), 0);
    EXPECT_EQ (api->getPresetName ("Zeta", 0), nullptr);
    EXPECT_EQ (api->getNumShows(), 1);
    EXPECT_STREQ (api->getShowName (0), "A");
    EXPECT_STREQ (api->getLoadedShow(), "Default Show");
    EXPECT_EQ (driversMade, 1) << "no call starts a driver of its own";
}

// Calls from another thread wait for the message thread to run them.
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
    std::atomic<bool> done { false };
    std::thread caller ([&]
    {
        lumorSetVolume (6.0f);
        done = true;
    });
    while (! done)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
    caller.join();
    // A setter whose caller stopped waiting for it (a message thread slow to come, a busy machine)
    // still runs when the message thread comes to it.
    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
    vstVolParam->removeObs (&seen);

    EXPECT_EQ (seen.thread, std::this_thread::get_id());
    EXPECT_EQ (vstVolParam->getUnmodulatedVal(), 6.0f);
}

// A host whose message thread waits for the thread that calls (here it joins it) is not deadlocked:
// the calls return, a getter with nothing, and a setter takes effect once the message thread runs;
// the text a caller passed is kept for it.
TEST_F (ControllerHostApi, CallsFromAThreadTheMessageThreadWaitsForDoNotDeadlock)
{
    writeShowA();
    start();
    auto* mm = juce::MessageManager::getInstance();
    mm->setCurrentThreadAsMessageThread();
    lumorSetLumorCtrlApi (nullptr);
    int banks = -1;
    std::thread caller ([&]
    {
        lumorSetVolume (6.0f);
        std::string show = "A";
        lumorLoadShow (show.c_str());
        show = "gone";
        banks = lumorGetNumBanks();
    });
    caller.join();   // the message thread runs nothing until the caller has ended
    EXPECT_EQ (banks, 0);
    EXPECT_NE (vstVolParam->getUnmodulatedVal(), 6.0f);

    while (juce::dispatchNextMessageOnSystemQueue (true))
    {
    }
    EXPECT_EQ (vstVolParam->getUnmodulatedVal(), 6.0f) << "the setter ran late";
    EXPECT_STREQ (lumorGetLoadedShow(), "A");
    EXPECT_EQ (lumorGetNumBanks(), 2);
}

// A host may give the plug-in a new message thread at any time (the VST2 client on Linux does so
// around every new instance): the first switch there, before any timer pass on it, applies in order.
TEST_F (ControllerHostApi, SwitchesOnANewMessageThreadApplyInOrder)
{
    writeShowA();
    start();
    auto* mm = juce::MessageManager::getInstance();
    const auto onNewMessageThread = [mm] (auto calls)
    {
        std::atomic<bool> ready { false }, stop { false };
        std::thread messageThread ([&]
        {
            mm->setCurrentThreadAsMessageThread();
            ready = true;
            while (! stop)
                if (! juce::dispatchNextMessageOnSystemQueue (true))
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
        });
        while (! ready)
            std::this_thread::yield();
        calls();
        stop = true;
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
