/*
 * Tests the process-wide driver: that concurrent callers share one instance, that the reference
 * count decides when it goes, and that a new one can follow. A dependency factory set before the
 * first instance() call hands each driver a counting clock, so the clock's static counters tell
 * how many drivers exist, how many existed at once and how many were made. TearDown() then
 * releases the driver and checks those counters after each test of the fixture.
 */
#include "lighting/DmxHandler.h"
#include "support/DmxDriverFakes.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// The host clock, counting the drivers alive (each driver owns one clock).
struct CountingClock : SystemDmxClock
{
    CountingClock()
    {
        const int now = ++alive;
        // A failed exchange reloads seen with the current maximum, so the loop ends once that
        // maximum is at least now, even when several clocks start together.
        int seen = maxAlive;
        while (now > seen && ! maxAlive.compare_exchange_weak (seen, now)) {}
        ++created;
    }
    ~CountingClock() override { --alive; }

    static inline std::atomic<int> alive { 0 }, maxAlive { 0 }, created { 0 };
};

// Drivers made by instance() here sit in their start delay until released; no USB layer.
struct DmxHandlerSingleton : ::testing::Test
{
    void SetUp() override
    {
        CountingClock::maxAlive = 0;
        CountingClock::created = 0;
        DmxHandler::setDependencyFactory ([this]
        {
            DmxDriverDependencies d;
            d.arrays = &arrays;
            d.clock = std::make_unique<CountingClock>();
            d.makeSender = senders.factory();
            return d;
        });
    }

    void TearDown() override
    {
        while (DmxHandler::referenceCount() > 1)
            DmxHandler::kill();
        DmxHandler::kill();
        DmxHandler::setDependencyFactory ({});
        EXPECT_EQ (CountingClock::alive.load(), 0);
        // Exactly 1 also means that each test of this fixture must make at least one driver.
        EXPECT_EQ (CountingClock::maxAlive.load(), 1);
    }

    DmxChannelArrays arrays { 2 };
    FakeSenderLog senders;
};
} // namespace

TEST_F (DmxHandlerSingleton, ConcurrentCallersGetOneRunningDriver)
{
    std::vector<DmxHandler*> seen (8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = DmxHandler::instance(); });
    for (auto& t : threads)
        t.join();

    EXPECT_EQ (CountingClock::created.load(), 1);
    for (auto* d : seen)
        EXPECT_EQ (d, seen[0]);
    EXPECT_TRUE (seen[0]->isThreadRunning());
    EXPECT_EQ (&seen[0]->channelArrays(), &arrays);
}

TEST_F (DmxHandlerSingleton, KillReleasesTheDriverWithTheLastReference)
{
    // Earlier tests can leave another count, so the test climbs to 2 itself; instance() adds no
    // reference, which is why three kill() calls end at -1.
    while (DmxHandler::referenceCount() < 2)
        DmxHandler::addReference();
    auto* first = DmxHandler::instance();

    DmxHandler::kill();                             // 2 -> 1: stays
    EXPECT_EQ (CountingClock::alive.load(), 1);
    EXPECT_EQ (DmxHandler::instance(), first);

    DmxHandler::kill();                             // 1 -> 0: deleted, its thread stopped at once
    EXPECT_EQ (CountingClock::alive.load(), 0);
    DmxHandler::kill();                             // no driver: only the count drops
    EXPECT_EQ (DmxHandler::referenceCount(), -1);

    DmxHandler::instance();                         // a box-type change: a new driver
    EXPECT_EQ (CountingClock::created.load(), 2);
    DmxHandler::kill();                             // a count below 1 still releases
    EXPECT_EQ (CountingClock::alive.load(), 0);
}

TEST_F (DmxHandlerSingleton, InstanceRacingKillNeverMakesASecondDriver)
{
    std::atomic<bool> stop { false };
    std::thread audio ([&]
    {
        while (! stop)
            DmxHandler::instance();
    });
    for (int i = 0; i < 5; ++i)
    {
        DmxHandler::instance();
        DmxHandler::kill();
    }
    stop = true;
    // Joined before TearDown(), or the loop could make another driver after the last kill(); the
    // check that no two drivers overlapped is the maxAlive one there.
    audio.join();
}

TEST (DmxHandlerSystem, TheDefaultDriverUsesTheSharedChannelsAndStopsAtOnce)
{
    DmxHandler::setDependencyFactory ({});
    // A count above 1 would let the driver outlive the single kill() below.
    while (DmxHandler::referenceCount() > 1)
        DmxHandler::kill();
    auto* driver = DmxHandler::instance();          // no outputs configured: nothing is sent
    EXPECT_EQ (&driver->channelArrays(), &DmxChannelArrays::shared());
    EXPECT_TRUE (driver->isThreadRunning());
    DmxHandler::kill();                             // ends the start delay without waiting for it
}
