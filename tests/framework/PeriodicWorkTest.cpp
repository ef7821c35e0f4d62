// Periodic work and objects ended on the message thread, with a message thread of the test's own
// (dispatching as JUCE's plug-in message thread does) and the test's thread as a host's thread.
#include "framework/threads/MessageThreadWork.h"
#include "support/Eventually.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace juce
{
// JUCE's Linux message queue (juce_linux_Messaging.cpp): one message, or false when none waits.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
// A thread of the test's own as JUCE's message thread while it lives; the one before comes back.
class OwnMessageThread
{
public:
    OwnMessageThread()
    {
        auto* mm = juce::MessageManager::getInstance();
        std::promise<void> running;
        auto started = running.get_future();
        thread = std::thread ([this, mm, &running] {
            mm->setCurrentThreadAsMessageThread();
            running.set_value();
            while (! ending)
            {
                if (! juce::dispatchNextMessageOnSystemQueue (true))
                    std::this_thread::sleep_for (std::chrono::milliseconds (1));
                ++passes;
            }
        });
        started.wait();
    }
    ~OwnMessageThread()
    {
        ending = true;
        thread.join();
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
    }

    // Blocks the message thread until the returned promise is set (10 s at most).
    std::shared_ptr<std::promise<void>> block()
    {
        auto release = std::make_shared<std::promise<void>>();
        std::promise<void> entered;
        auto inside = entered.get_future();
        juce::MessageManager::callAsync ([release, &entered, this] {
            blocked = true;
            entered.set_value();
            release->get_future().wait_for (std::chrono::seconds (10));
            blocked = false;
        });
        inside.wait();
        return release;
    }

    std::atomic<bool> blocked { false };
    std::atomic<int> passes { 0 }; // rounds of the message loop

private:
    std::atomic<bool> ending { false };
    std::thread thread;
};

// JUCE for one test, shut down at its end as a plug-in's JUCE is when its last instance goes: the
// driver and JUCE's timer thread end with it, not with the program.
using JuceForTheTest = juce::ScopedJuceInitialiser_GUI;

// A callback's call held inside until the test lets it go (10 s at most).
struct HeldCall
{
    // In the callback: tells the test it is inside, and waits.
    void hold()
    {
        entered.set_value();
        go.wait_for (std::chrono::seconds (10));
    }
    bool waitUntilInside() { return inside.wait_for (std::chrono::seconds (10)) == std::future_status::ready; }
    void letGo() { release.set_value(); }

private:
    std::promise<void> entered, release;
    std::future<void> inside = entered.get_future();
    std::shared_future<void> go = release.get_future().share();
};

bool onMessageThread()
{
    return juce::MessageManager::getInstance()->isThisTheMessageThread();
}
} // namespace

TEST (PeriodicWork, StartedOnAHostThreadItRunsOnTheMessageThreadUntilStopped)
{
    const JuceForTheTest juce;
    OwnMessageThread messageThread;
    std::atomic<int> calls { 0 }, offThread { 0 };
    PeriodicWork work;
    work.start (2, [&] {
        ++calls;
        if (! onMessageThread())
            ++offThread;
    });
    EXPECT_EQ (work.intervalMs(), 2);
    EXPECT_TRUE (test_wait::eventually ([&] { return calls.load() >= 3; })) << "the driver was made there and runs it";
    work.stop();
    const int stoppedAt = calls.load();
    EXPECT_FALSE (work.isRunning());
    std::this_thread::sleep_for (std::chrono::milliseconds (30));
    EXPECT_EQ (calls.load(), stoppedAt) << "nothing runs after stop";
    EXPECT_EQ (offThread.load(), 0);
    EXPECT_EQ (PeriodicWork::liveCount(), 0);
}

TEST (PeriodicWork, StopWaitsForTheCallUnderWayAndForNothingElse)
{
    const JuceForTheTest juce;
    OwnMessageThread messageThread;
    HeldCall held;
    std::atomic<bool> callEnded { false };
    PeriodicWork work;
    work.start (1, [&] {
        if (callEnded)
            return;
        held.hold();
        callEnded = true;
    });
    ASSERT_TRUE (held.waitUntilInside());

    bool endedWhenStopReturned = false;
    auto stopper = std::async (std::launch::async, [&] {
        work.stop();
        endedWhenStopReturned = callEnded.load();
    });
    EXPECT_EQ (stopper.wait_for (std::chrono::milliseconds (50)), std::future_status::timeout)
        << "stop returned with the call still under way";
    held.letGo();
    stopper.get();
    EXPECT_TRUE (endedWhenStopReturned);

    // The message thread blocked elsewhere: start and stop return all the same, and nothing ran.
    auto unblock = messageThread.block();
    std::atomic<int> calls { 0 };
    PeriodicWork other;
    other.start (1, [&] { ++calls; });
    other.stop();
    EXPECT_TRUE (messageThread.blocked.load()) << "start and stop returned while the message thread was blocked";
    unblock->set_value();
    EXPECT_TRUE (test_wait::eventually ([&] { return ! messageThread.blocked.load(); }));
    EXPECT_EQ (calls.load(), 0);
}

TEST (PeriodicWork, StopFromTheCallItselfEndsIt)
{
    const JuceForTheTest juce;
    OwnMessageThread messageThread;
    std::atomic<int> calls { 0 };
    PeriodicWork work;
    work.start (1, [&] {
        ++calls;
        work.stop();
    });
    EXPECT_TRUE (test_wait::eventually ([&] { return calls.load() >= 1 && PeriodicWork::liveCount() == 0; }));
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_EQ (calls.load(), 1);
}

// A plug-in's JUCE shuts down when its last instance goes and starts again, on a new message
// thread, with the next one: work started then runs, though the driver of the first went with the
// first JUCE while work was still started.
TEST (PeriodicWork, RunsAgainAfterJucesShutdownAndStartUp)
{
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        std::atomic<int> calls { 0 };
        PeriodicWork work; // outlives the round's JUCE
        {
            const JuceForTheTest juce;
            OwnMessageThread messageThread;
            work.start (2, [&] { ++calls; });
            EXPECT_TRUE (test_wait::eventually ([&] { return calls.load() >= 3; }));
        }
        work.stop();
    }
    EXPECT_EQ (PeriodicWork::liveCount(), 0);
}

// An engine built on a host's thread while the message thread runs: a pause keeps every callback
// from starting while it lives, and waits for the one under way, never for the message thread.
TEST (PeriodicWork, APauseWaitsForTheCallUnderWayAndKeepsTheNextFromStarting)
{
    const JuceForTheTest juce;
    OwnMessageThread messageThread;
    HeldCall held;
    std::atomic<int> calls { 0 };
    std::atomic<bool> callUnderWay { false };
    PeriodicWork work;
    work.start (1, [&] {
        callUnderWay = true;
        if (++calls == 1)
            held.hold();
        callUnderWay = false;
    });
    ASSERT_TRUE (held.waitUntilInside());

    std::promise<void> pausedPromise;
    auto paused = pausedPromise.get_future();
    auto builder = std::async (std::launch::async, [&] {
        const PeriodicWorkPause pause;
        EXPECT_FALSE (callUnderWay.load()) << "the pause came while a call was under way";
        const int callsWhenPaused = calls.load();
        pausedPromise.set_value();
        // The message thread dispatches on; the callback's next calls fall due and do not start.
        const int passesBefore = messageThread.passes.load();
        EXPECT_TRUE (test_wait::eventually ([&] { return messageThread.passes.load() >= passesBefore + 20; }));
        EXPECT_EQ (calls.load(), callsWhenPaused);
    });
    EXPECT_EQ (paused.wait_for (std::chrono::milliseconds (50)), std::future_status::timeout)
        << "the pause did not wait for the call under way";
    held.letGo();
    builder.get();
    const int callsAfterPause = calls.load();
    EXPECT_TRUE (test_wait::eventually ([&] { return calls.load() > callsAfterPause; })) << "calls start again";
    work.stop();
}

namespace
{
struct Recorder
{
    explicit Recorder (std::promise<bool>& ended) : endedOnMessageThread (ended) {}
    ~Recorder() { endedOnMessageThread.set_value (onMessageThread()); }
    std::promise<bool>& endedOnMessageThread;
};
} // namespace

TEST (EndOnMessageThread, AnObjectLetGoOnAHostThreadEndsOnTheMessageThread)
{
    const JuceForTheTest juce;
    OwnMessageThread messageThread;
    std::promise<bool> ended;
    auto result = ended.get_future();
    auto unblock = messageThread.block();
    endOnMessageThread (std::make_unique<Recorder> (ended));
    EXPECT_EQ (result.wait_for (std::chrono::milliseconds (20)), std::future_status::timeout)
        << "ended before the message thread ran";
    unblock->set_value();
    ASSERT_EQ (result.wait_for (std::chrono::seconds (10)), std::future_status::ready);
    EXPECT_TRUE (result.get());

    // Work posted with runOnMessageThread runs there; on that thread it runs at once.
    std::promise<bool> ran;
    auto ranThere = ran.get_future();
    EXPECT_TRUE (runOnMessageThread ([&] { ran.set_value (onMessageThread()); }));
    ASSERT_EQ (ranThere.wait_for (std::chrono::seconds (10)), std::future_status::ready);
    EXPECT_TRUE (ranThere.get());
}

namespace
{
// What ended, in order, and on which thread.
struct Endings
{
    void add (const std::string& what)
    {
        const std::lock_guard<std::mutex> l (lock);
        order.push_back (what);
        threads.push_back (std::this_thread::get_id());
    }
    std::mutex lock;
    std::vector<std::string> order;
    std::vector<std::thread::id> threads;
};

struct Ending
{
    Ending (Endings& e, std::string n) : endings (e), name (std::move (n)) {}
    virtual ~Ending() { endings.add (name); }
    Endings& endings;
    std::string name;
};

// Made before the object is handed over, as JUCE's desktop and timer thread are.
struct EndedWithJuce : Ending, juce::DeletedAtShutdown
{
    using Ending::Ending;
};
} // namespace

// A plug-in's last instance goes: its JUCE's message thread stops with messages still posted, then
// JUCE shuts down on the host's thread. What was handed over to end there ends during that
// shutdown, in the order handed over, before what JUCE made earlier and ends itself; never after,
// and never on the host's thread while JUCE runs. Also where the loop took no more posts.
TEST (EndOnMessageThread, WhatNoMessageLoopTookEndsWithJucesShutdownBeforeWhatJuceMadeEarlier)
{
    for (const bool loopToldToStop : { false, true })
    {
        SCOPED_TRACE (loopToldToStop ? "loop told to stop" : "posts never dispatched");
        Endings endings;
        {
            // The test's thread is the message thread, and dispatches nothing.
            const JuceForTheTest juce;
            new EndedWithJuce (endings, "older");
            if (loopToldToStop)
                juce::MessageManager::getInstance()->stopDispatchLoop();
            std::thread host ([&] {
                endOnMessageThread (std::make_unique<Ending> (endings, "first"));
                finishOnMessageThread ([&] { endings.add ("second"); });
            });
            host.join();
            EXPECT_TRUE (endings.order.empty()) << "ended on the host's thread at once";
        }
        const std::vector<std::string> expected { "first", "second", "older" };
        EXPECT_EQ (endings.order, expected);
        for (const auto& thread : endings.threads)
            EXPECT_EQ (thread, std::this_thread::get_id()) << "ended on the thread that shut JUCE down";
    }
}
