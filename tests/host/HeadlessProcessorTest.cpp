// The processor made, run and deleted on a host's thread of its own while JUCE's message thread
// does not run (blocked by the test, or its loop told to stop): it waits for nothing there, audio
// runs and the show's Art-Net output arrives on the loopback.
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include "framework/threads/MessageThreadWork.h"
#include "host/HeadlessRun.h"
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
