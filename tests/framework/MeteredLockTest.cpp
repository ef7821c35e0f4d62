#include "framework/threads/MeteredLock.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace
{
using namespace std::chrono_literals;

void holdFor (const MeteredLock& lock, std::chrono::milliseconds time)
{
    const MeteredLock::ScopedHold hold (lock);
    std::this_thread::sleep_for (time);
}
} // namespace

// One thread holds the lock until another waits for it, and 30 ms more: the holder's longest hold
// and the waiter's longest wait are both at least about that long, each with the place it was taken
// at; a nested hold of the same thread adds no hold of its own.
TEST (MeteredLock, MeasuresHoldsAndWaitsPerThreadWithTheirPlace)
{
    if (! MeteredLock::meterCompiledIn)
        GTEST_SKIP() << "the hold meter is compiled out";
    MeteredLock lock;
    lock.setMetering (true);

    std::atomic<bool> holding { false };
    std::atomic<juce::Thread::ThreadID> holderId { nullptr };
    std::atomic<pid_t> waiter { 0 };
    int outerLine = 0, waitedLine = 0;
    std::thread holder ([&] {
        holderId = juce::Thread::getCurrentThreadId();
        outerLine = __LINE__ + 1;
        const MeteredLock::ScopedHold outer (lock);
        holding = true;
        {
            const MeteredLock::ScopedHold inner (lock);
        }
        EXPECT_TRUE (test_wait::eventually ([&] { return test_wait::sleepsInTheKernel (waiter); }));
        std::this_thread::sleep_for (30ms);
    });
    while (! holding)
        std::this_thread::yield();
    waiter = gettid();
    {
        waitedLine = __LINE__ + 1;
        const MeteredLock::ScopedHold waited (lock);
    }
    holder.join();

    const auto held = lock.figuresOf (holderId);
    EXPECT_GE (held.longestHoldUs, 25'000.0);
    EXPECT_LT (held.longestHoldCpuUs, held.longestHoldUs);   // asleep, not working
    EXPECT_EQ (held.holds, 1u);
    EXPECT_EQ (held.holdLine, outerLine);
    EXPECT_STREQ (held.holdFunction, "operator()");

    const auto mine = lock.figuresOf (juce::Thread::getCurrentThreadId());
    EXPECT_GE (mine.longestWaitUs, 25'000.0);
    EXPECT_EQ (mine.waitLine, waitedLine);
    EXPECT_STREQ (mine.waitFunction, "TestBody");

    MeteredLock::SiteFigures sites[MeteredLock::maxSites];
    EXPECT_EQ (lock.siteFigures (sites, MeteredLock::maxSites), 2);   // the outer hold and the waiter's

    lock.resetFigures();
    EXPECT_EQ (lock.figuresOf (holderId).holds, 0u);
    EXPECT_EQ (lock.siteFigures (sites, MeteredLock::maxSites), 0);
}

TEST (MeteredLock, SwitchedOffItMeasuresNothing)
{
    MeteredLock lock;
    holdFor (lock, 2ms);
    // Switched on while held: the hold that began before has no start and is not counted.
    {
        const MeteredLock::ScopedHold hold (lock);
        lock.setMetering (true);
    }
    lock.setMetering (false);
    holdFor (lock, 2ms);

    MeteredLock::ThreadFigures all[MeteredLock::maxThreads];
    EXPECT_EQ (lock.allFigures (all, MeteredLock::maxThreads), 0);
}

// A walk in pieces visits every index once, in order, and lets the lock go between pieces: a
// thread that waits for the lock early in a 60 ms walk gets it long before the walk ends.
TEST (MeteredLock, AWalkInPiecesLetsAWaitingThreadIn)
{
    MeteredLock lock;
    std::vector<int> visited;
    std::atomic<bool> started { false };
    std::atomic<int> seenByOther { -1 };
    std::atomic<pid_t> otherThread { 0 };

    std::thread other ([&] {
        otherThread = gettid();
        while (! started)
            std::this_thread::yield();
        const MeteredLock::ScopedHold hold (lock);
        seenByOther = (int) visited.size();
    });
    forEachInPieces (lock, 3, 63, [&] (int i) {
        visited.push_back (i);
        started = true;
        if (i == 3)
            EXPECT_TRUE (test_wait::eventually ([&] { return test_wait::sleepsInTheKernel (otherThread); })) << "never waited";
        std::this_thread::sleep_for (1ms);
    }, 2000);
    other.join();

    ASSERT_EQ (visited.size(), 60u);
    for (size_t k = 0; k < visited.size(); ++k)
        EXPECT_EQ (visited[k], (int) k + 3);
    EXPECT_GT (seenByOther.load(), 0);
    EXPECT_LT (seenByOther.load(), 60);

    visited.clear();
    forEachInPieces (lock, 5, 5, [&] (int i) { visited.push_back (i); });
    EXPECT_TRUE (visited.empty());
}
