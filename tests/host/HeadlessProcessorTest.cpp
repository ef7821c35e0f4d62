// The processor made, run and deleted on a host's thread of its own while JUCE's message thread
// does not run (blocked by the test, or its loop told to stop): it waits for nothing there, audio
// runs and the show's Art-Net output arrives on the loopback.
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include "framework/MessageThreadWork.h"
#include "host/ProcessState.h"
#include "host/TestSignal.h"
#include "lighting/ArtNet.h"
#include "plugin/PluginProcessor.h"
#include "support/gui/MessageLoop.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <future>
#include <thread>
#include <vector>

using namespace hosttest;

namespace
{
// The longest the message thread stays blocked: a create or delete that waited for it would still
// be waiting then.
constexpr auto kBlockedAtMost = std::chrono::seconds (10);

// The show of the public folder: one Art-Net output to 127.0.0.1 with broadcast off.
struct ArtNetShow
{
    ArtNetShow()
    {
        show = juce::File (juce::String (testPublicDir())).getChildFile ("Presets");
        show.getChildFile ("Bank").createDirectory();
        written = show.getChildFile ("DmxConfig.xml")
                      .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<DmxUniverse><DmxOuts><DmxOut "
                                        "isArtnet=\"1\" isOpenBox=\"0\" universeMask=\"1\" hwSerial=\"\" broadcast=\"0\" "
                                        "ipAddress=\"127.0.0.1\" net=\"0\" subnet=\"0\" universe=\"0\"/></DmxOuts></DmxUniverse>\n");
    }
    ~ArtNetShow() { show.deleteRecursively(); }

    juce::File show;
    bool written = false;
};

// What the host thread saw of one create, run and delete.
struct HostRun
{
    bool created = false, working = false, audioFinite = true, artNetArrived = false, deleted = false;
};

// On the calling thread: creates the processor, prepares it and runs blocks until an ArtDmx packet
// arrives on the receiver (the driver sends after its start delay; 20 s at most), then deletes it.
// afterCreate and afterDelete run as soon as those calls returned.
HostRun createRunDelete (juce::DatagramSocket& receiver, const std::function<void()>& afterCreate,
                         const std::function<void()>& afterDelete)
{
    HostRun run;
    auto processor = std::make_unique<PluginAudioProcessor>();
    run.created = true;
    afterCreate();
    run.working = processor->isWorkingInstance() && processor->getRootModule() != nullptr;
    processor->prepareToPlay (kSampleRate, kBlock);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    std::vector<uint8_t> packet (600);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (20);
    for (int block = 0; ! run.artNetArrived && std::chrono::steady_clock::now() < end; ++block)
    {
        fill (buffer.getArrayOfWritePointers(), 2, block * kBlock, kBlock);
        processor->processBlock (buffer, midi);
        run.audioFinite = run.audioFinite && std::isfinite (buffer.getMagnitude (0, kBlock));
        if (receiver.waitUntilReady (true, 5) == 1)
            run.artNetArrived = receiver.read (packet.data(), (int) packet.size(), false) == 530
                                && std::equal (packet.begin(), packet.begin() + 8, "Art-Net");
    }
    juce::MemoryBlock state;
    processor->getStateInformation (state);
    processor->releaseResources();
    processor.reset();
    run.deleted = true;
    afterDelete();
    return run;
}
} // namespace

// The test's own thread is JUCE's message thread: while it waits for the host thread it dispatches
// nothing, as a message thread busy elsewhere (or waiting for the host) would.
TEST (HeadlessProcessor, CreateRunAndDeleteWaitForNothingOnABlockedMessageThread)
{
    ASSERT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
    ArtNetShow show;
    ASSERT_TRUE (show.written);
    juce::DatagramSocket receiver;
    if (! receiver.bindToPort (artnet::port, "127.0.0.1"))
        GTEST_SKIP() << "another program holds 127.0.0.1:" << artnet::port;

    std::promise<void> createdPromise, deletedPromise, carryOnPromise;
    auto created = createdPromise.get_future(), deleted = deletedPromise.get_future();
    auto carryOn = carryOnPromise.get_future();
    std::atomic<bool> released { false };
    bool createdWhileBlocked = false, deletedWhileBlocked = false;
    auto host = std::async (std::launch::async, [&] {
        return createRunDelete (
            receiver,
            [&] {
                createdWhileBlocked = ! released.load();
                createdPromise.set_value();
                carryOn.wait();
            },
            [&] {
                deletedWhileBlocked = ! released.load();
                deletedPromise.set_value();
            });
    });

    // Blocked until the create returned (at most kBlockedAtMost); then the loop runs what the
    // create posted (the look-and-feel, the driver of periodic work), and the message thread is
    // blocked again while the host thread runs audio and DMX and deletes the processor.
    const bool createReturned = created.wait_for (kBlockedAtMost) == std::future_status::ready;
    released = true;
    EXPECT_TRUE (createReturned) << "the create waited for the message thread";
    runLoop (200);
    released = false;
    carryOnPromise.set_value();
    const bool deleteReturned = deleted.wait_for (std::chrono::seconds (30)) == std::future_status::ready;
    released = true;
    EXPECT_TRUE (deleteReturned) << "the delete waited for the message thread";
    const auto run = host.get();

    EXPECT_TRUE (createdWhileBlocked);
    EXPECT_TRUE (deletedWhileBlocked);
    EXPECT_TRUE (run.working);
    EXPECT_TRUE (run.audioFinite);
    EXPECT_TRUE (run.artNetArrived) << "the driver sent the show's universe to 127.0.0.1";
    EXPECT_EQ (PluginAudioProcessor::openInstanceCount(), 0);
    EXPECT_EQ (dmxDriverThreads (0), 0);

    // What the delete posted finds the processor gone and ends its objects here.
    runLoop (200);
    EXPECT_EQ (PeriodicWork::liveCount(), 0);
}

// Run as a program of its own (ctest host_headless_stopped_loop): telling the message loop to stop
// is for good in a process. The processor then starts and ends with nothing run on the message
// thread: its look-and-feel, background pass and notification windows are never made there.
TEST (HeadlessStoppedLoop, CreateRunAndDeleteAfterTheMessageLoopWasToldToStop)
{
    ASSERT_TRUE (juce::MessageManager::existsAndIsCurrentThread());
    ArtNetShow show;
    ASSERT_TRUE (show.written);
    juce::DatagramSocket receiver;
    if (! receiver.bindToPort (artnet::port, "127.0.0.1"))
        GTEST_SKIP() << "another program holds 127.0.0.1:" << artnet::port;

    juce::MessageManager::getInstance()->stopDispatchLoop();
    ASSERT_FALSE (juce::MessageManager::callAsync ([] {})) << "the loop takes no more posts";

    for (int cycle = 0; cycle < 2; ++cycle)
    {
        SCOPED_TRACE ("cycle " + std::to_string (cycle));
        std::promise<void> createdPromise, deletedPromise;
        auto created = createdPromise.get_future(), deleted = deletedPromise.get_future();
        auto host = std::async (std::launch::async, [&] {
            return createRunDelete (
                receiver, [&] { createdPromise.set_value(); }, [&] { deletedPromise.set_value(); });
        });
        EXPECT_EQ (created.wait_for (kBlockedAtMost), std::future_status::ready);
        EXPECT_EQ (deleted.wait_for (std::chrono::seconds (30)), std::future_status::ready);
        const auto run = host.get();
        EXPECT_TRUE (run.working);
        EXPECT_TRUE (run.audioFinite);
        EXPECT_TRUE (run.artNetArrived);
        EXPECT_EQ (PluginAudioProcessor::openInstanceCount(), 0);
        EXPECT_EQ (dmxDriverThreads (0), 0);
    }
}
