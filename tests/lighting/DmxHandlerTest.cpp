/*
 * Drives the lighting output loop on virtual time and compares what it sends, byte for byte where
 * it matters, with hand-worked frames. A test fills the shared channel arrays and the driver's
 * flags, then runPasses() runs the loop for a number of passes, calling back after each one so
 * that a change made in pass n shows in the frame of pass n + 1. The fake device, senders and
 * clock record writes, packets and sleeps. Further tests cover reopening a lost interface, frozen
 * and stopped output, shutting down, status texts and settings.
 */
#include "DmxDriverFixture.h"
#include "framework/graph/CompoundModule.h"
#include "lighting/DmxFramePipeline.h"
#include "lighting/DmxStatusParamSink.h"
#include "support/AllocationCount.h"

#include <thread>

namespace
{
// Channel numbers are 1-based below, as the user sees them.
struct PipelineCase
{
    const char* name;
    float grandMaster;
    std::vector<std::pair<int, int>> values;       // channel, value
    std::vector<int> notDimmable;
    std::vector<std::pair<int, int>> blackout;     // channel, value
    std::vector<std::pair<int, int>> patches;
    std::vector<std::pair<int, int>> expected;     // channel, value; all other channels 0
};

// Channel numbers count from 1, so channel 1 lands at index 5, right behind the five leading
// bytes, and channel 512 at index 516, just before the closing byte; the whole message is 518
// bytes.
std::vector<uint8_t> expectedProMessage (const std::vector<std::pair<int, int>>& channels)
{
    std::vector<uint8_t> m { 0x7E, 0x06, 0x01, 0x02, 0x00 };
    m.resize (5 + 512, 0);
    for (auto [ch, v] : channels)
        m[(size_t) (4 + ch)] = (uint8_t) v;
    m.push_back (0xE7);
    return m;
}
} // namespace

TEST (DmxHandlerPipeline, CapturedProFramesAreByteExact)
{
    // Scaled values are cut, not rounded: 255 * 0.5 = 127.5 goes out as 127 and 100 * 0.999 = 99.9
    // as 99. With the grand master at 0 a blackout value replaces the channel, dimmable or not;
    // without one a dimmable channel drops to 0 and another keeps its value, here 80. Patches read
    // the frame as it was before any patch, so 1 to 2 and 2 to 3 move 10 and 20 one step each; two
    // patches onto channel 9 leave the later one's 44.
    const std::vector<PipelineCase> cases {
        { "gm 0.5", 0.5f, { { 1, 255 }, { 2, 1 }, { 3, 255 } }, { 3 }, {}, {}, { { 1, 127 }, { 2, 0 }, { 3, 255 } } },
        { "gm 0", 0.0f, { { 1, 255 }, { 2, 200 }, { 3, 90 }, { 4, 80 } }, { 3, 4 }, { { 2, 17 }, { 3, 33 } }, {},
          { { 1, 0 }, { 2, 17 }, { 3, 33 }, { 4, 80 } } },
        { "gm 1 leaves blackout unused", 1.0f, { { 1, 255 }, { 2, 77 } }, {}, { { 2, 5 } }, {}, { { 1, 255 }, { 2, 77 } } },
        { "gm 0.999 scales", 0.999f, { { 1, 255 }, { 2, 100 } }, {}, {}, {}, { { 1, 254 }, { 2, 99 } } },
        { "patch swap", 1.0f, { { 1, 11 }, { 5, 55 } }, {}, {}, { { 1, 5 }, { 5, 1 } }, { { 1, 55 }, { 5, 11 } } },
        { "patch single", 1.0f, { { 3, 33 }, { 7, 70 } }, {}, {}, { { 3, 7 } }, { { 7, 33 } } },
        { "patch same destination", 1.0f, { { 2, 22 }, { 4, 44 } }, {}, {}, { { 2, 9 }, { 4, 9 } }, { { 9, 44 } } },
        { "patch onto itself", 1.0f, { { 10, 100 } }, {}, {}, { { 10, 10 } }, { { 10, 100 } } },
        { "patches never chain", 1.0f, { { 1, 10 }, { 2, 20 } }, {}, {}, { { 1, 2 }, { 2, 3 } }, { { 2, 10 }, { 3, 20 } } },
        { "patches out of range skipped", 1.0f, { { 3, 33 } }, {}, {}, { { 0, 3 }, { 3, 513 }, { 3, -1 } }, { { 3, 33 } } },
        { "gm before patch", 0.5f, { { 1, 200 } }, {}, {}, { { 1, 2 } }, { { 2, 100 } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DmxDriverFixture f;
        f.arrays.grandMaster = c.grandMaster;
        for (auto [ch, v] : c.values)
            f.arrays.values[(size_t) ch - 1] = (uint8_t) v;
        for (auto ch : c.notDimmable)
            f.arrays.dimmable[(size_t) ch - 1] = 0;
        for (auto [ch, v] : c.blackout)
            f.arrays.blackout[(size_t) ch - 1] = v;
        for (auto [from, to] : c.patches)
            f.driver->addPatch (from, to);

        f.runPasses (1);
        const auto w = f.writes();
        ASSERT_EQ (w.size(), 1u);
        EXPECT_EQ (w[0].bytes, expectedProMessage (c.expected));
    }
}

TEST (DmxHandlerPipeline, ChannelModificationsApplyOnlyToModifiedRecordsAndFollowTheirChanges)
{
    DmxDriverFixture f;
    const auto set = [&] (int i, auto change)
    {
        // The change goes into a copy whose modified flag is brought up to date before it is
        // stored, since the output applies modified records alone.
        DmxChMod m = f.arrays.chMod (i);
        change (m);
        m.updateModified();
        f.arrays.setChMod (i, m);
    };
    f.arrays.values[0] = 200;
    f.arrays.values[1] = 200;
    f.arrays.values[2] = 128;
    set (0, [] (DmxChMod& m) { m.overrideVal = 42; });                       // override off: not applied
    set (1, [] (DmxChMod& m) { m.overrideOn = true; m.overrideVal = 42; });
    set (2, [] (DmxChMod& m) { m.maxVal = 200; });
    f.arrays.grandMaster = 0.5f;                    // modifications come before the grand master

    f.runPasses (5, [&] (int pass)
    {
        if (pass == 1)
            set (1, [] (DmxChMod& m) { m.overrideVal = 300; });              // an override beyond a byte sends 255
        if (pass == 2)
            f.arrays.values[2] = 255;               // a new input through the same record
        if (pass == 3)
            set (2, [] (DmxChMod& m) { m.maxVal = 100; });
        if (pass == 4)
            f.arrays.resetChMods();
    });

    const auto w = f.writes();
    ASSERT_EQ (w.size(), 5u);
    // One row per pass, for channels 1 to 3. In the first, 200 / 2 = 100, the override 42 / 2 =
    // 21, and 128 * 200 / 255 = 100.4 is cut to 100 and halved to 50. In the last the records are
    // reset, so the bare inputs 200, 200 and 255 are halved to 100, 100 and 127.
    const std::vector<std::array<int, 3>> expected { { 100, 21, 50 }, { 100, 127, 50 }, { 100, 127, 100 },
                                                     { 100, 127, 50 }, { 100, 100, 127 } };
    for (size_t p = 0; p < expected.size(); ++p)
    {
        SCOPED_TRACE (p + 1);
        const auto ch = DmxDriverFixture::proChannels (w[p].bytes);
        EXPECT_EQ ((std::array<int, 3> { ch[0], ch[1], ch[2] }), expected[p]);
    }
}

// The driver prepares its pipeline when it is made: its first frame, taken under the engine lock,
// must not allocate (and fault in) the transfer tables of every channel while the audio thread waits.
TEST (DmxHandlerPipeline, APreparedPipelineTakesItsFirstFrameWithoutAllocating)
{
    DmxDriverFixture f;
    DmxChMod skewed;
    skewed.maxVal = 200;
    skewed.updateModified();
    for (int i = 0; i < f.arrays.numChannels(); ++i)
        f.arrays.setChMod (i, skewed);
    f.arrays.patches.push_back ({ 1, 2 });
    std::fill (f.arrays.values.begin(), f.arrays.values.end(), (uint8_t) 255);

    dmxframe::PipelineState state;
    state.prepare (f.arrays.numChannels());
    std::vector<uint8_t> frame (f.arrays.values);
    int allocations = -1;
    {
        // The inner block keeps the count to the pipeline call alone; the test macros may allocate
        // too.
        allocation::Counter counter;
        dmxframe::applyOutputPipeline (frame.data(), f.arrays, 1.0f, state);
        allocations = counter.allocations();
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (frame[0], 0);      // the patch source is cleared
    EXPECT_EQ (frame[1], 200);    // and its limited value lands on the destination
    // The last channel shows that the prepared state covers the whole frame: 255 under maxVal 200
    // gives 200.
    EXPECT_EQ (frame.back(), 200);
}

TEST (DmxHandlerUsb, OpenDmxModeSendsBreakThenStartCodeAndChannels)
{
    DmxDriverFixture f;
    DmxOut usb;
    usb.isOpenBox = true;
    f.driver->initialiseComms ({ usb });
    f.arrays.values[0] = 9;
    f.arrays.values[511] = 200;

    f.runPasses (1);
    const auto events = f.device->allEvents();
    ASSERT_EQ (events.size(), 3u);
    EXPECT_EQ (events[0].what, "breakOn");
    EXPECT_EQ (events[1].what, "breakOff");
    ASSERT_EQ (events[2].what, "write");
    // In this mode the start code 0 takes index 0, so channel n sits at index n and 512 channels
    // make 513 bytes.
    std::vector<uint8_t> expected (513, 0);
    expected[1] = 9;
    expected[512] = 200;
    EXPECT_EQ (events[2].bytes, expected);
    EXPECT_FALSE (f.driver->writeFailed);
}

TEST (DmxHandlerUsb, HighestSelectedUniverseGoesOutAndAnEmptyMaskResendsTheLast)
{
    DmxDriverFixture f (2);
    f.arrays.values[0] = 1;                         // universe 1
    f.arrays.values[512] = 2;                       // universe 2

    // Bit 0 of the mask stands for universe 1 and bit 1 for universe 2, so 3 selects both.
    f.driver->usbUniverseMask = 0;                  // nothing chosen yet: zeros
    f.runPasses (4, [&] (int pass)
    {
        if (pass == 1)
            f.driver->usbUniverseMask = 3;          // both: the higher one wins
        if (pass == 2)
        {
            f.driver->usbUniverseMask = 4 | 8;      // bits beyond the configured universes
            f.arrays.values[512] = 99;
        }
        if (pass == 3)
            f.driver->usbUniverseMask = 0;
    });

    const auto w = f.writes();
    ASSERT_EQ (w.size(), 4u);
    EXPECT_EQ (DmxDriverFixture::proChannels (w[0].bytes), std::vector<uint8_t> (512, 0));
    // Universe 2 starts with 2 in the second write. The value has become 99 by the third, where
    // the mask names no configured universe, yet that write and the fourth still carry 2: the kept
    // frame goes out again rather than a fresh one.
    for (size_t i = 1; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        const auto ch = DmxDriverFixture::proChannels (w[i].bytes);
        EXPECT_EQ (ch[0], 2);
    }
}

TEST (DmxHandlerTiming, FirstPassAfterThreeSecondsThenEvery40ms)
{
    DmxDriverFixture f;
    f.runPasses (3);

    const auto w = f.writes();
    ASSERT_EQ (w.size(), 3u);
    EXPECT_EQ (w[0].time, 3'000'000);
    EXPECT_EQ (w[1].time, 3'040'000);
    EXPECT_EQ (w[2].time, 3'080'000);
    // The start delay is 30 sleeps of 100 ms rather than one of 3 s, which lets a stop request
    // take effect between them.
    EXPECT_EQ (std::vector<int64_t> (f.clock->sleeps.begin(), f.clock->sleeps.begin() + 30),
               std::vector<int64_t> (30, 100'000));
}

TEST (DmxHandlerTiming, WaitRuleCompletesThePeriodOrShortensTheNextSleep)
{
    // The period is 40 ms. A write of 35 ms leaves 5 ms, which is slept; one of 36 ms leaves 4 ms,
    // and instead the sleep runs to 60 ms after the start of the pass: 60 - 36 = 24. From 60 ms on
    // nothing is left to sleep.
    const std::vector<std::pair<int64_t, int64_t>> cases {
        // write time, sleep after it (microseconds; -1 = none)
        { 0, 40'000 }, { 10'000, 30'000 }, { 35'000, 5'000 }, { 36'000, 24'000 },
        { 37'000, 23'000 }, { 50'000, 10'000 }, { 59'000, 1'000 }, { 60'000, -1 }, { 75'000, -1 },
    };
    for (auto [writeTime, expectedSleep] : cases)
    {
        SCOPED_TRACE (writeTime);
        DmxDriverFixture f;
        f.device->writeDuration = writeTime;
        if (expectedSleep > 0)
        {
            f.runPasses (1);
            EXPECT_EQ (f.clock->sleeps.size(), 31u);
            EXPECT_EQ (f.clock->sleeps.back(), expectedSleep);
            continue;
        }
        // No sleep at all: the next pass follows at once; stop after its write.
        f.device->onWrite = [&]
        {
            if (f.writes().size() == 2)
                f.driver->signalThreadShouldExit();
        };
        // run() is called on the test's own thread and returns once the write hook has asked it to
        // exit, so the hook has to be set first.
        f.driver->run();
        const auto w = f.writes();
        ASSERT_EQ (w.size(), 2u);
        EXPECT_EQ (w[1].time, w[0].time + writeTime);
        EXPECT_EQ (f.clock->sleeps.size(), 30u);
    }
}

namespace
{
struct RecordingStatusListener : DmxStatusListener
{
    void dmxStatusChanged (const juce::String& text, bool replay, std::uint64_t sentAs) override
    {
        texts.push_back ({ text, replay });
        order.push_back (sentAs);
    }
    std::vector<std::pair<juce::String, bool>> texts;
    std::vector<std::uint64_t> order;
};

// The pass (1-based) during which an event happened, from its virtual time.
int passAt (int64_t time) { return (int) ((time - 3'000'000) / 40'000) + 1; }
} // namespace

TEST (DmxHandlerReconnect, AFailedDeviceIsReopenedOnEvery75thPass)
{
    DmxDriverFixture f (1, false);
    RecordingStatusListener status;
    f.driver->setStatusListener (&status);
    f.arrays.values[0] = 5;

    f.runPasses (230, [&] (int pass)
    {
        if (pass == 100)
            f.device->serialFound = 0x3456;         // plugged in: found by the check of pass 150
        if (pass == 180)
            f.device->failWrites = true;            // broken: reopened by the check of pass 225
        // Mended before the check of pass 225, whose reopening is then followed by writes that
        // succeed, so the flags below end clear.
        if (pass == 224)
            f.device->failWrites = false;
    });

    // passAt() holds while a pass takes exactly 40 ms, as with this fake's default write time:
    // pass 75 begins at 3,000,000 + 74 * 40,000 = 5,960,000.
    std::vector<int> searches;
    for (const auto& e : f.device->eventsNamed ("init"))
        searches.push_back (passAt (e.time));
    EXPECT_EQ (searches, (std::vector<int> { 75, 150, 225 }));

    const auto w = f.writes();
    ASSERT_FALSE (w.empty());
    EXPECT_EQ (passAt (w.front().time), 150);
    EXPECT_EQ (DmxDriverFixture::proChannels (w.front().bytes)[0], 5);

    ASSERT_EQ (status.texts.size(), 3u);
    EXPECT_EQ (status.texts[0].first, "Timeout:USB connected!");
    EXPECT_EQ (status.texts[1].first, "Timeout:USB write failed");   // once, not on every pass
    EXPECT_EQ (status.texts[2].first, "Timeout:USB connected!");
    EXPECT_EQ (f.driver->connectedSerial, 0x3456u);
    EXPECT_FALSE (f.driver->writeFailed);
    EXPECT_FALSE (f.driver->outputHeld);
    // status was declared after f and is destroyed before it, so the driver must let go of the
    // pointer first.
    f.driver->setStatusListener (nullptr);
}

TEST (DmxHandlerReconnect, FailedSearchLeavesTheFlagsAndWritesZeroSerial)
{
    DmxDriverFixture f (1, false);
    // Set to recognisable values: the failed search has to overwrite the serial with 0 and leave
    // outputHeld as it is.
    f.driver->connectedSerial = 77;
    f.driver->outputHeld = true;
    DmxOut usb;
    usb.hwSerial = "3456";
    f.driver->initialiseComms ({ usb });

    f.runPasses (75);
    EXPECT_EQ (f.device->eventsNamed ("init").size(), 1u);
    EXPECT_EQ (f.driver->connectedSerial, 0u);
    EXPECT_TRUE (f.driver->writeFailed);
    EXPECT_TRUE (f.driver->outputHeld);
    EXPECT_TRUE (f.driver->getStatusText().isEmpty());
}

TEST (DmxHandlerReconnect, AHealthyDeviceIsNeverProbed)
{
    DmxDriverFixture f;
    // 160 passes go beyond two check points, 75 and 150, so a needless search would show.
    f.runPasses (160);
    EXPECT_TRUE (f.device->eventsNamed ("init").empty());
    EXPECT_EQ (f.writes().size(), 160u);
}

TEST (DmxHandlerFreeze, FrozenOutputSendsNothingAndResumesWithCurrentValues)
{
    DmxDriverFixture f;
    f.driver->initialiseComms ({ DmxDriverFixture::loopbackNode() });
    f.driver->outputFrozen = true;
    // Set by hand to show that frozen passes leave the flag alone; the callback of pass 3 still
    // finds it true.
    f.driver->writeFailed = true;

    f.runPasses (6, [&] (int pass)
    {
        if (pass == 3)
        {
            EXPECT_TRUE (f.driver->writeFailed);
            f.arrays.values[0] = 123;
            f.driver->outputFrozen = false;
        }
    });

    // Past the 30 sleeps of the start delay, frozen and sending passes alike keep the 40 ms
    // rhythm.
    EXPECT_EQ (std::vector<int64_t> (f.clock->sleeps.begin() + 30, f.clock->sleeps.end()),
               std::vector<int64_t> (6, 40'000));
    const auto w = f.writes();
    ASSERT_EQ (w.size(), 3u);
    EXPECT_EQ (passAt (w[0].time), 4);
    EXPECT_EQ (DmxDriverFixture::proChannels (w[0].bytes)[0], 123);
    EXPECT_EQ (f.senders.sent.size(), 3u);
    // The channels follow an 18-byte Art-Net header, so index 18 is channel 1.
    EXPECT_EQ (f.senders.sent[0].bytes[18], 123);
}

// An engine that gave its show up to another instance: its driver sends nothing, closes the interface
// and never opens it again.
TEST (DmxHandlerGivenUp, StoppedOutputSendsNothingAndClosesTheInterfaceForGood)
{
    DmxDriverFixture f;
    f.driver->initialiseComms ({ DmxDriverFixture::loopbackNode() });
    f.device->serialFound = 0x3456; // a box that would answer a search
    f.driver->outputStopped = true;
    // Long enough to take in passes 75 and 150, where a driver still in use would search for a
    // lost interface.
    f.runPasses (160);
    EXPECT_TRUE (f.writes().empty());
    EXPECT_TRUE (f.senders.sent.empty());
    EXPECT_EQ (f.device->eventsNamed ("kill").size(), 1u);
    EXPECT_FALSE (f.device->isOpen());
    EXPECT_TRUE (f.device->eventsNamed ("init").empty()) << "never opened again";
}

TEST (DmxHandlerStop, ExitDuringTheStartDelayReturnsAtOnce)
{
    DmxDriverFixture f;
    f.clock->onSleep = [&]
    {
        // The request comes during the fifth of 30 sleeps; a count that stays at 5 shows that no
        // sixth was started.
        if (f.clock->sleeps.size() == 5)
            f.driver->signalThreadShouldExit();
    };
    f.driver->run();
    EXPECT_EQ (f.clock->sleeps.size(), 5u);
    EXPECT_TRUE (f.device->allEvents().empty());
}

TEST (DmxHandlerStop, DeletingTheDriverEndsADeviceSearchAndClosesTheDeviceAfterTheThread)
{
    DmxDriverFixture f (1, false);
    // The fake search blocks until it is told to stop, so deletion meets a thread that is still
    // inside it.
    f.device->blockSearchUntilStop = true;
    // Shared with the fake device, because that device goes with the driver and the entries are
    // read afterwards.
    auto journal = std::make_shared<std::vector<std::string>>();
    f.device->journal = journal;
    auto* device = f.device;
    f.driver->startThread();                        // virtual time: the first search comes at once
    // Waits until the search is running; without this the deletion could come before the thread
    // got that far.
    device->waitForSearch();

    f.driver.reset();                               // must not hang; the device goes with the driver

    ASSERT_GE (journal->size(), 2u);
    EXPECT_EQ (journal->back(), "kill");
    EXPECT_EQ ((*journal)[journal->size() - 2], "init");
}

TEST (DmxHandlerStatus, LastTextReachesALateListenerAndLiveTextsFollow)
{
    DmxDriverFixture f;
    f.driver->feedbackToUI ("Flash:Offline - unknown box connected!");
    f.driver->feedbackToUI ("Timeout:USB connected!");

    // Of the two texts sent with nobody listening, the driver hands over just the later one on
    // registration, marked as a replay.
    RecordingStatusListener first;
    f.driver->setStatusListener (&first);
    f.driver->feedbackToUI ("Timeout:Fade override 2s");
    f.driver->setStatusListener (nullptr);
    f.driver->feedbackToUI ("Message while closed");

    RecordingStatusListener second, third;
    f.driver->setStatusListener (&second);
    f.driver->setStatusListener (&third);
    f.driver->setStatusListener (nullptr);

    using Texts = std::vector<std::pair<juce::String, bool>>;
    EXPECT_EQ (first.texts, (Texts { { "Timeout:USB connected!", true }, { "Timeout:Fade override 2s", false } }));
    EXPECT_EQ (second.texts, (Texts { { "Message while closed", true } }));
    // Each text keeps the place it took in the order of status texts when it was sent, replayed or not.
    ASSERT_EQ (first.order.size(), 2u);
    ASSERT_EQ (second.order.size(), 1u);
    ASSERT_EQ (third.order.size(), 1u);
    EXPECT_LT (first.order[0], first.order[1]);
    EXPECT_LT (first.order[1], second.order[0]);
    EXPECT_EQ (second.order[0], third.order[0]);

    RecordingStatusListener none;
    DmxDriverFixture fresh;
    fresh.driver->setStatusListener (&none);
    fresh.driver->setStatusListener (nullptr);
    EXPECT_TRUE (none.texts.empty());
}

TEST (DmxHandlerComms, TheLastUsbOutputWinsAndItsSerialIsReadAsDecimal)
{
    // Reading skips leading blanks and stops at the first character that is no digit, so " 12x4"
    // gives 12 and text without leading digits gives 0. A number too big for 32 bits ends at the
    // largest value instead of wrapping round.
    const std::vector<std::pair<juce::String, uint32_t>> serials {
        { "3456", 3456u }, { "", 0u }, { "abc", 0u }, { " 12x4", 12u }, { "99999999999", 0xffffffffu },
    };
    for (const auto& [text, expected] : serials)
    {
        SCOPED_TRACE (text);
        DmxDriverFixture f;
        DmxOut a;
        a.universeMask = 2;
        a.hwSerial = "1111";
        DmxOut b;
        b.universeMask = 4;
        b.isOpenBox = true;
        b.hwSerial = text;
        f.driver->initialiseComms ({ a, b });
        EXPECT_EQ (f.driver->usbUniverseMask, 4);
        EXPECT_TRUE (f.driver->openDmxMode);
        EXPECT_EQ (f.driver->hwSerial, expected);
    }

    DmxDriverFixture f;
    f.driver->usbUniverseMask = 8;
    f.driver->initialiseComms ({});
    EXPECT_EQ (f.driver->usbUniverseMask, 8);     // no USB record: settings stay
}

TEST (DmxChannelArrays, CoverOnlyTheConfiguredUniversesWithTheirInitialValues)
{
    DmxChannelArrays four (4);
    EXPECT_EQ (four.numChannels(), 2048);
    EXPECT_EQ (four.values.size(), 2048u);
    EXPECT_FALSE (four.chMod (2047).modified);
    EXPECT_TRUE (std::all_of (four.dimmable.begin(), four.dimmable.end(), [] (auto d) { return d == 1; }));
    EXPECT_TRUE (std::all_of (four.blackout.begin(), four.blackout.end(), [] (auto b) { return b == -1; }));
    EXPECT_TRUE (std::all_of (four.invert.begin(), four.invert.end(), [] (auto v) { return v == 0; }));
    // The number of universes is held within 1 to 16, so 0 gives 1 and 17 gives 16.
    EXPECT_EQ (DmxChannelArrays (0).numUniverses(), 1);
    EXPECT_EQ (DmxChannelArrays (17).numUniverses(), 16);
}

TEST (DmxHandlerLifecycle, ARecreatedDriverKeepsTheConfiguredChannelsAndSendsThemAtOnce)
{
    DmxDriverFixture f;
    f.arrays.values[0] = 200;
    f.arrays.values[1] = 150;
    f.arrays.dimmable[1] = 0;
    f.arrays.blackout[2] = 40;
    f.arrays.invert[3] = 1;
    // The patch is entered through the driver but kept in the arrays, which is why it outlives the
    // reset below.
    f.driver->addPatch (1, 5);
    f.driver.reset();

    // Another box type: a new driver on the same channel state.
    DmxDriverDependencies deps;
    deps.arrays = &f.arrays;
    auto c = std::make_unique<FakeDmxClock>();
    auto* clock = c.get();
    auto d = std::make_unique<FakeDmxDevice> (clock);
    auto* device = d.get();
    // Open from the start, so the first pass writes without waiting for the search of pass 75.
    device->open = true;
    deps.clock = std::move (c);
    deps.device = std::move (d);
    deps.makeSender = f.senders.factory();
    // The fixture's old pointers went stale with the first driver, and it needs the new fakes to
    // run and read the passes.
    f.clock = clock;
    f.device = device;
    f.driver = std::make_unique<DmxHandler> (std::move (deps));
    // At 0 the three kinds of channel part: channel 1's 200 drops to 0 and is patched to 5,
    // channel 2 keeps 150, and channel 3 takes its blackout value 40.
    f.arrays.grandMaster = 0.0f;

    f.runPasses (1);
    const auto ch = DmxDriverFixture::proChannels (f.writes().at (0).bytes);
    EXPECT_EQ (ch[4], 0);                          // dimmable source of the kept patch
    EXPECT_EQ (ch[1], 150);                        // still not dimmable
    EXPECT_EQ (ch[2], 40);                         // blackout value kept
    EXPECT_EQ (f.arrays.invert[3], 1);
}

TEST (DmxHandlerStatus, TheRootErrorParameterShowsTheTexts)
{
    struct Watcher : Observer
    {
        void changed (Observable*, ObsReason reason) override { reasons.push_back (reason); }
        std::vector<ObsReason> reasons;
    };

    DmxDriverFixture f;
    CompoundModule root ("Pellaro", 44100, nullptr, true);
    ASSERT_NE (root.errorParam, nullptr);
    Watcher watcher;
    root.errorParam->addObs (&watcher);
    // The parameter already shows the text, so the first notification counted below can come from
    // the replay alone, which notifies even for an equal text.
    root.errorParam->setValueX ("Timeout:USB connected!", false);
    watcher.reasons.clear();

    f.driver->feedbackToUI ("Timeout:USB connected!");
    DmxStatusParamSink sink (*root.errorParam);
    f.driver->setStatusListener (&sink);            // the same text, shown again on registration
    f.driver->feedbackToUI ("Timeout:USB connected!");  // unchanged: no notification
    f.driver->feedbackToUI ("Flash:Offline - unknown box connected!");
    f.driver->setStatusListener (nullptr);

    EXPECT_EQ (watcher.reasons, (std::vector<ObsReason> { obsValueChanged, obsValueChanged }));
    EXPECT_EQ (root.errorParam->text, "Flash:Offline - unknown box connected!");
    // watcher is destroyed before root, so it must be removed from the parameter first.
    root.errorParam->removeObs (&watcher);
}

// What the status lamp reads: an Art-Net node that takes the pass counts as output beside a USB row
// without a box; a node whose sends fail, or no node, leaves only the USB state.
TEST (DmxHandlerStatus, AnArtNetNodeThatTakesThePassCountsAsSending)
{
    DmxOut node = DmxDriverFixture::loopbackNode();
    node.universeMask = 1;
    DmxOut usb;
    const struct
    {
        const char* what;
        bool deviceOpen, withNode, nodeFails, usbFailed, artnetSent;
    } cases[] = {
        { "no box, a node", false, true, false, true, true },
        { "no box, a failing node", false, true, true, true, false },
        { "no box, no node", false, false, false, true, false },
        { "a box, no node", true, false, false, false, false },
        { "a box and a node", true, true, false, false, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        DmxDriverFixture f (1, c.deviceOpen);
        f.senders.failWrites = c.nodeFails;
        f.driver->initialiseComms (c.withNode ? std::vector<DmxOut> { usb, node } : std::vector<DmxOut> { usb });
        // Starts at the opposite of the expected result, so the passes must write the flag in both
        // directions for the cases to hold.
        f.driver->artnetSent = ! c.artnetSent;
        f.runPasses (2);
        EXPECT_EQ (f.driver->writeFailed.load(), c.usbFailed);
        EXPECT_EQ (f.driver->artnetSent.load(), c.artnetSent);
        EXPECT_EQ (f.senders.sent.size(), c.withNode && ! c.nodeFails ? 2u : 0u);
    }
}
