// The controller-host functions called from threads other than the message thread: getters answer
// from the published snapshot while the message thread switches shows, setters return without
// waiting for it or allocating and are carried out at its next pass in their order, and the texts a
// host holds stay what they were.
#include "services/ControllerHostFixture.h"
#include "support/AllocationCount.h"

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
// it runs nothing meanwhile): they return, allocate nothing and change nothing yet; the message
// thread's next pass carries them out in the order called - the attach before the show it opens, the
// show before its preset, the later volume and tempo last.
TEST_F (ControllerHostThreads, SettersOnAnotherThreadReturnBeforeTheMessageThreadRunsAndApplyInOrder)
{
    writeShowA();
    start();
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    const float volumeBefore = vstVolParam->getUnmodulatedVal();
    int allocations = -1;
    std::thread host ([&allocations]
    {
        allocation::Counter counter;
        lumorSetLumorCtrlApi (nullptr);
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

    EXPECT_EQ (allocations, 0);
    EXPECT_FALSE (dmxGlobals.runningInKLS);
    EXPECT_EQ (vstVolParam->getUnmodulatedVal(), volumeBefore);
    EXPECT_EQ (engine->root()->hostInfo->tempo, 120.0);
    EXPECT_STREQ (lumorGetLoadedShow(), "Default Show");
    EXPECT_EQ (lumorGetNumShows(), 0);

    engine->backgroundTasks();
    EXPECT_TRUE (dmxGlobals.runningInKLS);
    EXPECT_EQ (lumorGetNumShows(), 1);
    EXPECT_STREQ (lumorGetLoadedShow(), "A");
    CmPreset* preset = nullptr;
    ASSERT_TRUE (presetControl()->getLoadedPreset (preset, nullptr));
    EXPECT_EQ (preset->name, "Q1");
    EXPECT_EQ (dmxGlobals.dmxCrossfadeTime, 2.5f);
    EXPECT_TRUE (DmxHandler::instance()->outputFrozen);
    EXPECT_EQ (vstVolParam->getUnmodulatedVal(), -3.0f);
    EXPECT_EQ (engine->root()->hostInfo->tempo, 128.0);
}

// The queue holds kCallsWaiting calls: beyond that a call is dropped, not waited for. A tempo equal
// to one still waiting takes no room (a host may set it at every audio block while the message
// thread is busy).
TEST_F (ControllerHostThreads, AFullQueueDropsTheCallsBeyondItAndRepeatedTemposTakeNoRoom)
{
    start();
    juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    const auto volumeOf = [] (int call) { return -30.0f + 0.125f * (float) call; }; // exact in float
    const auto onAnotherThread = [] (auto calls)
    {
        std::thread host (calls);
        host.join();
    };

    onAnotherThread ([&]
    {
        lumorSetTempo (90.0f);
        for (int n = 0; n < 1000; ++n)
            lumorSetTempo (100.0f);
        for (int call = 0; call < controller_host::kCallsWaiting - 2; ++call)
            lumorSetVolume (volumeOf (call));
    });
    engine->backgroundTasks();
    EXPECT_EQ (engine->root()->hostInfo->tempo, 100.0);
    EXPECT_EQ (vstVolParam->getUnmodulatedVal(), volumeOf (controller_host::kCallsWaiting - 3)) << "all fitted";

    onAnotherThread ([&]
    {
        for (int call = 0; call < controller_host::kCallsWaiting + 20; ++call)
            lumorSetVolume (volumeOf (call));
    });
    engine->backgroundTasks();
    EXPECT_EQ (vstVolParam->getUnmodulatedVal(), volumeOf (controller_host::kCallsWaiting - 1)) << "the last that fitted";

    onAnotherThread ([] { lumorSetVolume (1.0f); });
    engine->backgroundTasks();
    EXPECT_EQ (vstVolParam->getUnmodulatedVal(), 1.0f) << "emptied, the queue takes calls again";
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
