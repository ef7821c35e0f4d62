// The controller-host functions called from threads other than the message thread: getters answer
// from the published snapshot while the message thread switches shows, setters return without
// waiting for it or allocating and are carried out at its next pass in their order, and the texts a
// host holds stay what they were.
#include "services/ControllerHostFixture.h"
#include "services/HostParams.h"
#include "services/HostStateCopies.h"
#include "support/AllocationCount.h"
#include "support/Eventually.h"

#include <algorithm>
#include <string_view>

using namespace controller_host_test;

namespace
{
struct ControllerHostThreads : ControllerHostApi
{
    // The default show: bank "Home"; show A (ControllerHostApi); show B: banks One, Two, Three with
    // one, two and three presets. Attached, so A and B can be loaded.
    void startWithThreeShows()
    {
        writeShowA();
        writeBank (publicDir.getChildFile ("Presets"), "Home", 0, { { "H1", 0.1f } });
        writeBank (show ("B"), "One", 0, { { "B1", 0.1f } });
        writeBank (show ("B"), "Two", 1, { { "B1", 0.1f }, { "B2", 0.2f } });
        writeBank (show ("B"), "Three", 2, { { "B1", 0.1f }, { "B2", 0.2f }, { "B3", 0.3f } });
        start();
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        lumorSetLumorCtrlApi (nullptr);
        ASSERT_EQ (lumorGetNumShows(), (int) ShowManager::listShowFolders().size());
        ASSERT_GE (lumorGetNumShows(), 2);
    }

    float volume() const { return vstVolParam->getUnmodulatedVal(); }
    double tempo() const { return engine->root()->hostInfo->tempo; }

    std::string loadedPreset() const
    {
        CmPreset* preset = nullptr;
        return presetControl()->getLoadedPreset (preset, nullptr) ? preset->name : std::string();
    }
};

// Threads that call setters without pause until stopped: setter (n) with n counting on from the
// thread's number.
class NonStopCallers
{
public:
    template <class Setter>
    NonStopCallers (int threads, Setter setter)
    {
        for (int t = 0; t < threads; ++t)
            callers.emplace_back ([this, t, setter]
            {
                for (int n = t; ! stopping; ++n, ++calls)
                    setter (n);
            });
    }
    ~NonStopCallers() { stop(); }

    void stop()
    {
        stopping = true;
        for (auto& t : callers)
            if (t.joinable())
                t.join();
    }

    // Waits until they have made n more calls.
    void waitForCalls (long n)
    {
        const long target = calls + n;
        while (calls < target)
            std::this_thread::yield();
    }

    std::atomic<bool> stopping { false };
    std::atomic<long> calls { 0 };

private:
    std::vector<std::thread> callers;
};

// What one show looks like through the getters.
struct ShowView
{
    std::string name;
    int banks;
    std::string firstBank;
    int presetsOfFirstBank;
};
} // namespace

// While the message thread switches shows again and again, every getter call on another thread
// answers for one whole show, the one before a switch or after it: never a count of 0 for a show
// that has banks, never a bank of another show. The reader allocates nothing.
TEST_F (ControllerHostThreads, GettersOnAnotherThreadAnswerForOneWholeShowDuringSwitches)
{
    startWithThreeShows();
    const std::vector<ShowView> views { { "Default Show", 1, "Home", 1 }, { "A", 2, "Zeta", 2 }, { "B", 3, "One", 1 } };
    const auto known = [&views] (auto field, auto value)
    {
        return std::any_of (views.begin(), views.end(), [&] (const ShowView& v) { return v.*field == value; });
    };

    std::atomic<bool> stop { false };
    std::atomic<int> reads { 0 };
    int wrong = 0, allocations = -1;
    std::string firstWrong;
    std::thread host ([&]
    {
        allocation::Counter counter;
        while (! stop || reads < 100)
        {
            const int banks = lumorGetNumBanks();
            const char* first = lumorGetBankName (0);
            const char* shown = lumorGetLoadedShow();
            // A later call may answer for the next show, where the bank is gone.
            const int presets = first != nullptr ? lumorGetNumPresets (first) : -1;
            const bool ok = known (&ShowView::banks, banks) && first != nullptr && known (&ShowView::firstBank, std::string_view (first))
                            && known (&ShowView::name, std::string_view (shown))
                            && (presets == 0 || known (&ShowView::presetsOfFirstBank, presets))
                            && lumorGetBankName (3) == nullptr;
            if (! ok && wrong++ == 0)
                firstWrong = std::to_string (banks) + " " + (first != nullptr ? first : "null") + " " + shown;
            ++reads;
        }
        allocations = counter.allocations();
    });
    while (reads == 0)
        std::this_thread::yield();
    for (int round = 0; round < 10; ++round)
        for (const char* name : { "A", "B", "Default Show" })
        {
            lumorLoadShow (name);
            engine->backgroundTasks();
            EXPECT_STREQ (lumorGetLoadedShow(), name);
            // The reader holds its texts for one round: a switch at most per round keeps them valid.
            const int seen = reads;
            while (reads < seen + 2)
                std::this_thread::yield();
        }
    stop = true;
    host.join();

    EXPECT_EQ (wrong, 0) << firstWrong;
    EXPECT_EQ (allocations, 0) << "over " << reads << " rounds of getter calls";
}

// Setters called on another thread while the message thread waits for that thread (it joins it, so
// it runs nothing meanwhile): the attach takes effect before it returns (a getter right after it on
// the same thread lists the shows); the others return, allocate nothing and change nothing yet; the
// message thread's next pass carries them out in the order called - the show before its preset -
// and the latest volume and tempo last.
TEST_F (ControllerHostThreads, SettersOnAnotherThreadReturnBeforeTheMessageThreadRunsAndApplyInOrder)
{
    writeShowA();
    start();
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    const float volumeBefore = vstVolParam->getUnmodulatedVal();
    int allocations = -1, showsAfterAttach = -1;
    std::thread host ([&]
    {
        lumorSetLumorCtrlApi (nullptr);
        showsAfterAttach = lumorGetNumShows();
        allocation::Counter counter;
        lumorSetTempo (100.0f);
        lumorSetVolume (6.0f);
        lumorLoadShow ("A");
        lumorLoadPreset ("Alpha", "Q1", 2.5f);
        lumorFreezeOutput();
        lumorSetVolume (-3.0f);
        lumorSetTempo (128.0f);
        allocations = counter.allocations();
    });
    host.join();

    EXPECT_EQ (showsAfterAttach, 1) << "the attach was seen by the next call";
    EXPECT_TRUE (dmxGlobals.runningInKLS);
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (vstVolParam->getUnmodulatedVal(), volumeBefore);
    EXPECT_EQ (engine->root()->hostInfo->tempo, 120.0);
    EXPECT_STREQ (lumorGetLoadedShow(), "Default Show");

    engine->backgroundTasks();
    EXPECT_STREQ (lumorGetLoadedShow(), "A");
    CmPreset* preset = nullptr;
    ASSERT_TRUE (presetControl()->getLoadedPreset (preset, nullptr));
    EXPECT_EQ (preset->name, "Q1");
    EXPECT_EQ (dmxGlobals.dmxCrossfadeTime, 2.5f);
    EXPECT_TRUE (DmxHandler::instance()->outputFrozen);
    EXPECT_EQ (vstVolParam->getUnmodulatedVal(), -3.0f);
    EXPECT_EQ (engine->root()->hostInfo->tempo, 128.0);
}

// On a thread the host runs audio on even the attach is queued: nothing the setters do there
// allocates, and the message thread's next pass carries the attach out before the show it opens.
TEST_F (ControllerHostThreads, SettersOnTheAudioThreadAllocateNothingAndTheAttachWaitsForThePass)
{
    writeShowA();
    start();
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    int allocations = -1, showsAfterAttach = -1;
    std::thread audio ([&]
    {
        controller_host::markAudioThread();
        allocation::Counter counter;
        lumorSetLumorCtrlApi (nullptr);
        showsAfterAttach = lumorGetNumShows();
        lumorLoadShow ("A");
        lumorSetTempo (90.0f);
        lumorSetVolume (2.0f);
        allocations = counter.allocations();
    });
    audio.join();
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (showsAfterAttach, 0) << "listing the show folders waits for the message thread";

    engine->backgroundTasks();
    EXPECT_EQ (lumorGetNumShows(), 1);
    EXPECT_STREQ (lumorGetLoadedShow(), "A");
    EXPECT_EQ (vstVolParam->getUnmodulatedVal(), 2.0f);
    EXPECT_EQ (engine->root()->hostInfo->tempo, 90.0);
}

// The queue holds kCallsWaiting calls: beyond that a call is dropped, not waited for, counted, and
// told in the status text once per burst (passes in a row that found drops). The tempo and the
// volume never wait in the queue: the last value sent arrives, during a flood and after it, also a
// value sent again after the message thread has changed it meanwhile.
TEST_F (ControllerHostThreads, AFullQueueDropsTheCallsBeyondItAndTheLatestTempoAndVolumeAlwaysArrive)
{
    start();
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    auto* status = engine->root()->errorParam;
    const auto onAnotherThread = [] (auto calls)
    {
        std::thread host (calls);
        host.join();
    };
    const auto flood = [&] (int calls, float tempo, float volume)
    {
        onAnotherThread ([=]
        {
            for (int call = 0; call < calls; ++call)
            {
                call % 2 == 0 ? lumorFreezeOutput() : lumorUnfreezeOutput();
                lumorSetTempo (tempo + (float) call);
                lumorSetVolume (volume);
            }
            lumorSetTempo (tempo);
        });
    };

    flood (controller_host::kCallsWaiting + 20, 187.5f, 1.875f);
    EXPECT_EQ (controller_host::droppedCalls(), 20u);
    status->setValueX ("", true);
    engine->backgroundTasks();
    EXPECT_EQ (engine->root()->hostInfo->tempo, 187.5);
    EXPECT_EQ (vstVolParam->getUnmodulatedVal(), 1.875f);
    EXPECT_EQ (status->text, "Timeout:Controlling host too fast: 20 calls dropped");

    // The next pass finds the queue full again: the same burst, told once.
    flood (controller_host::kCallsWaiting + 5, 150.0f, 3.0f);
    status->setValueX ("", true);
    engine->backgroundTasks();
    EXPECT_EQ (status->text, "") << "one text per burst";
    EXPECT_EQ (controller_host::droppedCalls(), 25u);

    // Emptied, the queue takes calls again; the last values sent on it arrive, twice the same too.
    engine->backgroundTasks();
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE (round);
        vstVolParam->setVal (0.0f, obsValueChanged);
        onAnotherThread ([] {
            lumorSetTempo (188.5f);
            lumorSetVolume (4.5f);
        });
        engine->backgroundTasks();
        EXPECT_EQ (engine->root()->hostInfo->tempo, 188.5);
        EXPECT_EQ (vstVolParam->getUnmodulatedVal(), 4.5f);
    }

    flood (controller_host::kCallsWaiting + 1, 100.0f, 1.0f);
    engine->backgroundTasks();
    EXPECT_EQ (status->text, "Timeout:Controlling host too fast: 1 call dropped") << "a new burst";
}

// Eight threads call setters without pause, every fourth a show switch (which takes the message
// thread far longer than the callers take to fill the queue again), while the message thread runs
// a pass and then ends the working instance: the pass returns while they still call (it carries
// out what waited when it began, no more), and the close returns too. A watchdog stops the
// callers should a pass or the close wait for them; it never has to.
TEST_F (ControllerHostThreads, CallersThatNeverPauseHoldNeitherAPassNorTheClose)
{
    startWithThreeShows();
    NonStopCallers callers (8, [] (int n)
    {
        switch (n % 8)
        {
            case 0: lumorSetTempo (100.0f + (float) (n % 50)); break;
            case 1: lumorSetVolume ((float) (n % 30)); break;
            case 2: lumorLoadPreset ("Home", "H1", 0.0f); break;
            case 3: lumorFreezeOutput(); break;
            case 5: lumorUnfreezeOutput(); break;
            case 4: lumorLoadShow ("A"); break;
            case 6: lumorSetLumorCtrlApi (nullptr); break;
            default: lumorLoadShow ("B"); break;
        }
    });
    callers.waitForCalls (10000);

    test_wait::Watchdog watchdog ([&] { callers.stopping = true; });
    engine->backgroundTasks();
    engine.reset();
    const bool rescued = watchdog.callReturned();
    const long afterClose = callers.calls;
    const bool stillCalling = test_wait::eventually ([&] { return callers.calls > afterClose + 1000; });
    callers.stop();

    EXPECT_FALSE (rescued) << "a pass or the close waited for the callers to stop";
    EXPECT_TRUE (stillCalling) << "the callers went on after the close";
    EXPECT_EQ (vstApiTopModule, nullptr);
}

// Thirty-two threads, more than the machine has cores, call the cheapest setters without pause, so
// that at nearly every moment one is inside a call (a thread the scheduler stops inside one stays
// inside until it runs again), while the working instance
// closes and a new one starts, ten times: each close and each start waits at most for the calls
// already inside, never for a moment without a caller. A watchdog stops the callers should one wait
// for them.
TEST_F (ControllerHostThreads, CallersWithoutPauseHoldNeitherACloseNorAStart)
{
    startWithThreeShows();
    NonStopCallers callers (32, [] (int n)
    {
        if (n % 2 == 0)
            lumorSetTempo (100.0f + (float) (n % 50));
        else
            lumorSetVolume ((float) (n % 30));
    });
    int held = 0;
    for (int round = 0; round < 10 && held == 0; ++round)
    {
        callers.waitForCalls (1000);
        {
            test_wait::Watchdog watchdog ([&] { callers.stopping = true; });
            engine.reset();
            held += watchdog.callReturned() ? 1 : 0;
        }
        test_wait::Watchdog watchdog ([&] { callers.stopping = true; });
        start();
        held += watchdog.callReturned() ? 1 : 0;
    }
    callers.stop();
    EXPECT_EQ (held, 0) << "a close or a start waited for the callers to stop";
    EXPECT_NE (vstApiTopModule, nullptr);
}

// A thread that processed audio is a thread a host runs audio on (its attach waits for the message
// thread) only while that audio session lasts: after the engine's restart, or once the host has
// prepared or released the processor again, its attach takes effect before it returns.
TEST_F (ControllerHostThreads, AThreadThatProcessedBeforeIsAnOrdinaryOneAfterItsAudioSession)
{
    writeShowA();
    start();
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    std::atomic<int> step { 0 };
    int showsWhileMarked = -1, showsAfterRestart = -1, showsAfterRelease = -1;
    const auto waitForStep = [&step] (int n) { return test_wait::eventually ([&] { return step.load() >= n; }); };
    std::thread host ([&]
    {
        controller_host::markAudioThread();
        lumorSetLumorCtrlApi (nullptr);
        showsWhileMarked = lumorGetNumShows();
        step = 1;
        if (! waitForStep (2)) // the engine restarts meanwhile
            return;
        lumorSetLumorCtrlApi (nullptr);
        showsAfterRestart = lumorGetNumShows();
        controller_host::markAudioThread();
        controller_host::endAudioSession(); // the host prepares the processor again
        lumorSetLumorCtrlApi (nullptr);
        showsAfterRelease = lumorGetNumShows();
        step = 3;
    });
    ASSERT_TRUE (waitForStep (1));
    engine.reset();
    controller_host::reset();
    start();
    step = 2;
    ASSERT_TRUE (waitForStep (3));
    host.join();
    EXPECT_EQ (showsWhileMarked, 0) << "queued on the audio thread";
    EXPECT_EQ (showsAfterRestart, 1) << "taken at once after the engine's restart";
    EXPECT_EQ (showsAfterRelease, 1) << "taken at once after the session ended";
}

// A host that queues show switches without pause, far faster than shows load: every pass loads
// one show, whatever waits, and after each load the host's copy of the show is published, so a
// value the host set while one load ran is in the copy by the next load.
TEST_F (ControllerHostThreads, SwitchesQueuedFasterThanShowsLoadCostOneLoadAPassAndEachIsFollowedByACopy)
{
    startWithThreeShows();
    auto& root = *engine->root();
    HostParamTable table;
    table.build (root.params, engine->paramOrderNames(), engine->hiddenParamNames());
    const int master = table.indexOf (root.getNamedParam ("Grand Master"));
    ASSERT_GE (master, 0);
    auto* grandMaster = table.param (master);
    HostStateCopies copies;
    copies.setParameterCount (table.size());
    copies.publish (root, table);

    // At the end of each show load (while the pass runs): the set made during the load before is in
    // the copy, and the host sets the grand master once more.
    int loads = 0, loadsThisPass = 0, mostInAPass = 0, setsNotInTheCopy = 0;
    showinst->showReplaced = [&] (bool)
    {
        ++loads;
        ++loadsThisPass;
        if (loads > 1 && copies.setByHostSinceCopy (master))
            ++setsNotInTheCopy;
        const float v = (float) (loads % 10) / 10.0f;
        grandMaster->setVal (HostParamTable::fromNormalised (*grandMaster, v), obsValueChanged);
        copies.noteParameterSet (master, v, grandMaster->getUnmodulatedVal());
    };
    NonStopCallers host (1, [] (int n) { lumorLoadShow (n % 2 == 0 ? "A" : "B"); });
    const bool loadedEnough = test_wait::eventually ([&]
    {
        loadsThisPass = 0;
        engine->backgroundTasks ([&] { copies.publishIfChanged (root, table); });
        copies.publishIfChanged (root, table);
        mostInAPass = std::max (mostInAPass, loadsThisPass);
        return loads >= 6;
    });
    host.stop();
    showinst->showReplaced = nullptr;

    ASSERT_TRUE (loadedEnough) << loads << " loads";
    EXPECT_EQ (mostInAPass, 1);
    EXPECT_EQ (setsNotInTheCopy, 0) << "of " << loads << " loads";
    EXPECT_GT (controller_host::droppedCalls(), 0u) << "the host called faster than the queue took";
}

// A host sets the "Preset" number and reads its text and the value of that text on a thread of its
// own while the message thread switches banks, each switch replacing the list the texts come from:
// every text is a preset name, made from the copy, never from the list being replaced.
TEST_F (ControllerHostThreads, TheTextOfASetPresetDuringBankSwitchesComesFromTheCopy)
{
    startWithThreeShows();
    lumorLoadShow ("B");
    ASSERT_STREQ (lumorGetLoadedShow(), "B");
    auto& root = *engine->root();
    HostParamTable table;
    table.build (root.params, { "Bank", "Preset" }, {});
    const int preset = table.indexOf (root.getNamedParam ("Preset"));
    ASSERT_GE (preset, 0);
    HostStateCopies copies;
    copies.setParameterCount (table.size());
    copies.publish (root, table);

    std::atomic<bool> stop { false };
    std::atomic<int> texts { 0 };
    int wrong = 0;
    juce::String firstWrong;
    std::thread host ([&]
    {
        for (int n = 0; ! stop || texts < 1000; ++n, ++texts)
        {
            copies.noteParameterSet (preset, (float) (n % 3) * 0.5f, (float) (n % 3) * 0.5f);
            const auto text = copies.parameterText (preset);
            if (text != "B1" && text != "B2" && text != "B3" && wrong++ == 0)
                firstWrong = text;
            if (copies.parameterValueForText (preset, text) > 1.0f && wrong++ == 0)
                firstWrong = "a value for " + text;
        }
    });
    for (int round = 0; round < 300; ++round)
    {
        showinst->selectBankNamed (round % 3 == 0 ? "One" : (round % 3 == 1 ? "Two" : "Three"));
        copies.publishIfChanged (root, table);
    }
    stop = true;
    host.join();
    EXPECT_EQ (wrong, 0) << firstWrong;
    EXPECT_GE (texts, 1000);
}

// A text a host holds stays the same text while getter calls go on and through two switches (the
// snapshot it came from replaced twice); getter calls replace nothing.
TEST_F (ControllerHostThreads, TextsStayValidThroughOtherCallsAndTwoReplacements)
{
    startWithThreeShows();
    const char* home = lumorGetBankName (0);
    const char* preset = lumorGetPresetName ("Home", 0);
    const char* shown = lumorGetLoadedShow();
    const char* firstShow = lumorGetShowName (0);
    ASSERT_STREQ (home, "Home");
    for (int n = 0; n < 100; ++n)
    {
        lumorGetBankName (n % 3);
        lumorGetPresetName ("Home", n % 2);
        lumorGetShowName (n % 2);
    }
    EXPECT_EQ (lumorGetBankName (0), home) << "the same snapshot: the same text";

    std::thread host ([]
    {
        lumorLoadShow ("A");
        lumorLoadShow ("B");
    });
    host.join();
    engine->backgroundTasks(); // both switches: two replacements
    for (int n = 0; n < 3; ++n)
        lumorGetBankName (n);
    EXPECT_STREQ (lumorGetBankName (2), "Three");
    EXPECT_STREQ (home, "Home");
    EXPECT_STREQ (preset, "H1");
    EXPECT_STREQ (shown, "Default Show");
    EXPECT_STREQ (firstShow, "A");
}

// Edits made in the editor (through the preset controller) reach the getters at the next pass.
TEST_F (ControllerHostThreads, EditsOfBanksAndPresetsShowAtTheNextPass)
{
    startWithThreeShows();
    lumorLoadShow ("A");
    engine->backgroundTasks();
    ASSERT_EQ (lumorGetNumBanks(), 2);

    presetControl()->createBank ("Gamma");
    EXPECT_EQ (lumorGetNumBanks(), 2) << "until the pass";
    engine->backgroundTasks();
    ASSERT_EQ (lumorGetNumBanks(), 3);
    EXPECT_STREQ (lumorGetBankName (2), "Gamma");

    ASSERT_EQ (loadedPreset(), "P1");
    presetControl()->renameLoadedPreset ("First");
    engine->backgroundTasks();
    EXPECT_STREQ (lumorGetPresetName ("Zeta", 0), "First");
    EXPECT_EQ (lumorGetNumPresets ("Zeta"), 2);
}

// Names up to 255 bytes are passed on, longer ones match nothing; without a working instance the
// setters do nothing, and nothing left waiting reaches the next instance.
TEST_F (ControllerHostThreads, LongNamesAndCallsWithoutAWorkingInstance)
{
    const std::string longest (controller_host::kMaxNameBytes, 'x');
    ASSERT_TRUE (show (longest).createDirectory());
    writeBank (show (longest), "Bank", 0, { { "P", 0.5f } });
    startWithThreeShows();
    const std::string tooLong = longest + "x";

    std::thread host ([&]
    {
        lumorLoadShow (tooLong.c_str());
        lumorLoadShow (longest.c_str());
    });
    host.join();
    engine->backgroundTasks();
    EXPECT_EQ (lumorGetLoadedShow(), longest);
    EXPECT_EQ (lumorGetNumPresets (tooLong.c_str()), 0);
    EXPECT_EQ (lumorGetNumPresets ("Bank"), 1);

    engine.reset();
    EXPECT_EQ (lumorGetNumBanks(), 0) << "no working instance, no banks";
    EXPECT_EQ (lumorGetLoadedShow(), longest) << "the show last loaded";
    std::thread late ([]
    {
        lumorSetVolume (12.0f);
        lumorLoadShow ("Default Show");
    });
    late.join();
    start();
    const float volumeAtStart = volume();
    const auto shownAtStart = std::string (lumorGetLoadedShow());
    engine->backgroundTasks();
    EXPECT_EQ (volume(), volumeAtStart);
    EXPECT_NE (volume(), 12.0f);
    EXPECT_EQ (lumorGetLoadedShow(), shownAtStart);
}
