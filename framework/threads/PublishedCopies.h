#pragma once

#include "framework/threads/ReaderPhases.h"

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

// Whole, immutable copies of something one side changes, for readers on any thread that must
// neither wait nor see a change half made. The side that changes it publishes a new copy once a
// change has completed; a reader takes the copy current when it starts and keeps it for the length
// of its Reading, without a lock, an allocation or a wait.
//
// The current copy and the kKept - 1 published before it stay; an older one is retired and freed
// once the readers that could hold it have left (framework/threads/ReaderPhases.h): never later than one
// reader's duration after the last of them started, however many readers keep coming, and without
// the publisher waiting. What a reader copied out of a copy (a juce::String shares its text) stays
// valid after the copy is freed.
//
// Publishers take a lock of their own, which no reader takes: the message thread and a thread that
// starts or stops the owner while no pass of the message thread runs may both publish.
template <typename Copy, int kKept = 3>
class PublishedCopies
{
public:
    // Answered until the first publish and after clear().
    explicit PublishedCopies (std::unique_ptr<const Copy> empty) : none (std::move (empty)), current (none.get()) {}
    PublishedCopies() : PublishedCopies (std::make_unique<const Copy>()) {}

    class Reading
    {
    public:
        explicit Reading (const PublishedCopies& c) : reading (c.phases), copy (c.current.load()) {}
        Reading (const Reading&) = delete;
        Reading& operator= (const Reading&) = delete;

        const Copy& operator*() const noexcept { return *copy; }
        const Copy* operator->() const noexcept { return copy; }

    private:
        ReaderPhases::Reading reading; // counted before the copy is taken
        const Copy* copy;
    };

    // Any thread, at once.
    Reading read() const { return Reading (*this); }

    // Publishers: makes the copy the current one.
    void publish (std::unique_ptr<const Copy> copy)
    {
        const std::lock_guard lock (publishing);
        current.store (copy.get());
        kept.push_back (std::move (copy));
        while (kept.size() > (size_t) kKept)
        {
            retirement.retired().push_back (std::move (kept.front()));
            kept.pop_front();
        }
        retirement.reclaim();
    }

    // Publishers: back to the empty copy.
    void clear()
    {
        const std::lock_guard lock (publishing);
        current.store (none.get());
        for (auto& c : kept)
            retirement.retired().push_back (std::move (c));
        kept.clear();
        retirement.reclaim();
    }

    // Publishers: frees the retired copies no reader can hold any more (a background pass calls it).
    void freeRetired()
    {
        const std::lock_guard lock (publishing);
        retirement.reclaim();
    }

    // Publishers: the copy last published (the empty one before any).
    const Copy& latest() const noexcept { return *current.load(); }

    // Copies alive: the kept ones and those retired but not yet freed.
    size_t copiesAlive()
    {
        const std::lock_guard lock (publishing);
        return kept.size() + retirement.notFlipped().size() + retirement.flipped().size();
    }

    PublishedCopies (const PublishedCopies&) = delete;
    PublishedCopies& operator= (const PublishedCopies&) = delete;

private:
    using Retired = std::vector<std::unique_ptr<const Copy>>;

    const std::unique_ptr<const Copy> none;
    std::atomic<const Copy*> current;
    mutable ReaderPhases phases;
    std::mutex publishing;
    std::deque<std::unique_ptr<const Copy>> kept;
    PhasedRetirement<Retired> retirement { phases };
};
