// The reclamation shared by every copy that readers on other threads use without a lock: a wait ends
// once the readers inside at its start have left, however many keep coming; what publishers retire
// is freed within a reader's duration and stays bounded while readers follow one another without a
// moment between them; readers on many threads never meet a freed copy.
#include "framework/threads/PublishedCopies.h"
#include "framework/threads/ReaderPhases.h"
#include "framework/threads/WalkedList.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <optional>
#include <thread>
#include <vector>

namespace
{
// Two threads reading in turn with never a moment between them: each starts its next reading
// before the other ends its own. Reading is the reading's type, made from the source.
template <class Reading, class Source>
class RelayReaders
{
public:
    explicit RelayReaders (Source& s) : source (s)
    {
        for (int k = 0; k < 2; ++k)
            threads.emplace_back ([this, k] { run (k); });
    }
    ~RelayReaders() { stop(); }

    // Waits until n more readings have begun; false should the relay have stopped meanwhile.
    bool advance (long n)
    {
        const long target = handovers.load() + n;
        return test_wait::eventually ([&] { return handovers.load() >= target || stopping.load(); }) && ! stopping.load();
    }

    void stop()
    {
        stopping = true;
        for (auto& t : threads)
            if (t.joinable())
                t.join();
    }

private:
    void run (int k)
    {
        std::optional<Reading> reading;
        for (long n = k;; n += 2)
        {
            if (! waitFor ([&] { return handovers.load() == n; }))
                return;
            reading.emplace (source); // the other one still reads
            handovers = n + 1;
            if (! waitFor ([&] { return handovers.load() >= n + 2; }))
                return;
            reading.reset();          // the other one reads again already
        }
    }

    template <class Condition>
    bool waitFor (Condition condition)
    {
        while (! condition())
        {
            if (stopping)
                return false;
            std::this_thread::yield();
        }
        return true;
    }

    Source& source;
    std::atomic<long> handovers { 0 };
    std::atomic<bool> stopping { false };
    std::vector<std::thread> threads;
};

// A published payload that counts the copies alive and says whether it is still whole.
struct Payload
{
    Payload() : Payload (0) {}
    explicit Payload (int n) : values (64, n) { ++alive; }
    ~Payload()
    {
        std::fill (values.begin(), values.end(), -1);
        --alive;
    }
    bool whole() const { return std::all_of (values.begin(), values.end(), [this] (int v) { return v == values.front() && v >= 0; }); }

    std::vector<int> values;
    static inline std::atomic<int> alive { 0 };
};
} // namespace

// A wait ends once the reader inside at its start has left, while two relay readers go on without a
// moment between them, and not before (the reader's last act before it leaves is seen after the
// wait). A watchdog stops the relay should the wait wait for it; it never has to.
TEST (ReaderPhases, AWaitEndsWithTheReadersInsideAtItsStartWhateverReadersKeepComing)
{
    ReaderPhases phases;
    RelayReaders<ReaderPhases::Reading, ReaderPhases> relay (phases);
    ASSERT_TRUE (relay.advance (10));

    std::atomic<bool> inside { false }, release { false }, leaving { false };
    std::thread held ([&]
    {
        const ReaderPhases::Reading reading (phases);
        inside = true;
        while (! release)
            std::this_thread::yield();
        leaving = true;
    });
    while (! inside)
        std::this_thread::yield();

    std::atomic<bool> waited { false };
    bool sawLeaving = false;
    std::thread waiter ([&]
    {
        phases.waitForReadersInside();
        sawLeaving = leaving;
        waited = true;
    });
    ASSERT_TRUE (relay.advance (200)) << "the relay reads on meanwhile";
    EXPECT_FALSE (waited) << "the wait ended with a reader from before it still inside";

    release = true;
    held.join();
    test_wait::Watchdog watchdog ([&] { relay.stop(); });
    waiter.join();
    EXPECT_FALSE (watchdog.callReturned()) << "the wait waited for readers that came after it";
    EXPECT_TRUE (sawLeaving);
    EXPECT_TRUE (relay.advance (10)) << "the relay never stopped";
}

// The audio thread's lists: a change returns while walks follow one another without a moment
// between them, and a walk that begins after it reads the changed list.
TEST (ReaderPhases, AWalkedListChangesWhileWalksFollowOneAnotherWithoutAPause)
{
    WalkCount walks;
    WalkedList<int> list (walks);
    RelayReaders<WalkCount::Walk, const WalkCount> relay (walks);
    ASSERT_TRUE (relay.advance (10));
    {
        test_wait::Watchdog watchdog ([&] { relay.stop(); });
        list.add (1);
        list.add (2);
        list.remove (1);
        EXPECT_FALSE (watchdog.callReturned()) << "a change waited for walks that began after it";
    }
    EXPECT_TRUE (relay.advance (10)) << "the walks never stopped";
    const WalkCount::Walk walk (walks);
    EXPECT_EQ (list.walked(), std::vector<int> { 2 });
}

// Two readers back to back, never a moment without one, and a publisher between each of their
// readings: the copies alive stay the kept ones and one retired, not one more per publish.
TEST (PublishedCopiesReaders, ReadersBackToBackKeepABoundedNumberOfCopies)
{
    using Copies = PublishedCopies<Payload, 3>;
    const int before = Payload::alive;
    {
        Copies copies;
        RelayReaders<Copies::Reading, const Copies> relay (copies);
        int most = 0;
        for (int n = 1; n <= 300; ++n)
        {
            copies.publish (std::make_unique<const Payload> (n));
            // A reading that began during the publish ends only once the reading after the next
            // one has begun: three handovers leave no reader from the publish's phase behind.
            ASSERT_TRUE (relay.advance (3));
            most = std::max (most, Payload::alive - before);
        }
        // The empty copy, the three kept, one retired and waiting for the readers of its phase.
        EXPECT_LE (most, 5);
        relay.stop();
        copies.freeRetired();
        EXPECT_EQ (Payload::alive - before, 4) << "the empty copy and the three kept, once the readers have gone";
    }
    EXPECT_EQ (Payload::alive, before);
}

// Readers on four threads take the current copy and check it whole while a publisher replaces it
// thousands of times and frees what no reader holds (the sanitizers see any copy read after it
// was freed); readers never wait, and the publisher never waits for them.
TEST (PublishedCopiesReaders, ReadersOnManyThreadsNeverMeetAFreedCopy)
{
    using Copies = PublishedCopies<Payload, 1>;
    Copies copies;
    std::atomic<bool> stop { false };
    std::atomic<long> broken { 0 }, reads { 0 };
    std::vector<std::thread> readers;
    for (int t = 0; t < 4; ++t)
        readers.emplace_back ([&]
        {
            while (! stop)
            {
                const auto copy = copies.read();
                if (! copy->whole())
                    ++broken;
                ++reads;
            }
        });
    for (int n = 1; n <= 5000; ++n)
        copies.publish (std::make_unique<const Payload> (n));
    while (reads < 1000)
        std::this_thread::yield();
    stop = true;
    for (auto& t : readers)
        t.join();
    copies.freeRetired();
    EXPECT_EQ (broken, 0);
    EXPECT_EQ (copies.copiesAlive(), 1u);
}
