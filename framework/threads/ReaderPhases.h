#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <utility>

// framework/threads/: how threads share data without waiting on each other (readers' phases,
// published copies and texts, snapshots, lists walked while they change, work for the message
// thread, the metered lock). The rule: it uses nothing else of the product.

// Reclamation with a bounded wait: when may what one side replaced be freed, or when may a change go
// on, while readers on other threads (the audio thread, a host's threads) use it without a lock?
//
// Readers count themselves in the current of two phases for the length of their reading and take
// what they read after counting. A publisher first makes the old object unreachable (replaces the
// pointer), then flips the phase: readers that come after the flip count in the new phase and can
// only reach the new object, so the old one is free once the phase left has emptied. No new reader
// counts in a phase that has been left, so it empties within one reader's duration, however many
// readers keep coming: nothing ever waits for a moment with no reader.
//
// A flip needs the phase it returns to empty (the readers of the flip before it gone), so that
// readers left behind are always in one phase; a publisher that finds it still in use keeps what
// it retired and moves on at a later call (PhasedRetirement below) or waits for it (waitForReadersInside).
//
// Readers take no lock, allocate nothing and never wait: counting in costs two atomic increments at
// most twice (once more only when a flip lands between reading the phase and counting in it).
class ReaderPhases
{
public:
    // ---- Readers: any thread ---------------------------------------------------------------------
    // Counts the caller in the current phase; returns the phase, for leave().
    int enter() noexcept
    {
        for (;;)
        {
            const auto seen = flips.load();
            auto& count = inside[seen & 1];
            count.fetch_add (1);
            if (flips.load() == seen)
                return (int) (seen & 1);
            count.fetch_sub (1); // a flip came between: count in the new phase
        }
    }

    void leave (int phase) noexcept { inside[phase & 1].fetch_sub (1); }

    // One reading for its lifetime.
    class Reading
    {
    public:
        explicit Reading (ReaderPhases& p) noexcept : phases (p), phase (p.enter()) {}
        ~Reading() { phases.leave (phase); }
        Reading (const Reading&) = delete;
        Reading& operator= (const Reading&) = delete;

    private:
        ReaderPhases& phases;
        const int phase;
    };

    // ---- Publishers: any thread; flips are serialised by a lock no reader takes ---------------
    // Whether every reader counted before the last flip has left.
    bool earlierReadersGone() const noexcept { return inside[(flips.load() + 1) & 1].load() == 0; }

    // Flips to the other phase when it has emptied; false, nothing changed, while it has not. After a
    // flip every reader still inside counted before it, in the phase left.
    bool tryFlip()
    {
        const std::lock_guard lock (flipping);
        return flipLocked();
    }

    // Returns once every reader inside at the call has left; readers that come meanwhile are not
    // waited for. Never call it from inside a reading of the same phases.
    void waitForReadersInside();

    // Readers inside now, in both phases (tests, statistics).
    int readersInside() const noexcept { return inside[0].load() + inside[1].load(); }

private:
    bool flipLocked()
    {
        if (! earlierReadersGone())
            return false;
        flips.fetch_add (1);
        return true;
    }

    std::atomic<uint32_t> flips { 0 };
    std::atomic<int> inside[2] {};
    std::mutex flipping;
};

// What publishers retired, freed once no reader can hold it, without ever waiting. List is a
// container of owners that clear() frees (a vector of unique_ptr, an intrusive list) with empty() and
// swap. Publishers serialise their calls among themselves (the lock they publish under).
template <typename List>
class PhasedRetirement
{
public:
    explicit PhasedRetirement (ReaderPhases& p) : phases (p) {}

    // Where the publisher adds what it replaced, after making it unreachable for new readers.
    List& retired() noexcept { return waiting; }
    // Retired, and retired at an earlier flip but not yet freed.
    const List& notFlipped() const noexcept { return waiting; }
    const List& flipped() const noexcept { return afterFlip; }

    // Frees what the readers of an earlier phase have let go of and flips for what was retired
    // since, freeing that too when no reader was inside. Objects leave at most two calls after
    // their readers have: what a publisher retires stays bounded by what it retires during one
    // reader's duration.
    void reclaim()
    {
        if (! isEmpty (afterFlip) && phases.earlierReadersGone())
            clearList (afterFlip);
        if (isEmpty (afterFlip) && ! isEmpty (waiting) && phases.tryFlip())
        {
            using std::swap;
            swap (afterFlip, waiting);
            if (phases.earlierReadersGone())
                clearList (afterFlip);
        }
    }

private:
    static bool isEmpty (const List& l) { return l.empty(); }
    // Freed outside the container, in case a destructor reaches the container's owner.
    static void clearList (List& l)
    {
        List freed;
        using std::swap;
        swap (freed, l);
    }

    ReaderPhases& phases;
    List waiting, afterFlip;
};
