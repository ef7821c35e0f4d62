#pragma once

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
// A copy leaves the current one and the kKept - 1 published before it only when no Reading is under
// way: a Reading counts itself before it takes the pointer and the publisher replaces the pointer
// before it looks at the count, so a Reading the count missed holds the newer copy. What a reader
// copied out of a copy (a juce::String shares its text) stays valid after the copy is freed.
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
        explicit Reading (const PublishedCopies& c) : copies (c), copy ((c.readers.fetch_add (1), c.current.load())) {}
        ~Reading() { copies.readers.fetch_sub (1); }
        Reading (const Reading&) = delete;
        Reading& operator= (const Reading&) = delete;

        const Copy& operator*() const noexcept { return *copy; }
        const Copy* operator->() const noexcept { return copy; }

    private:
        const PublishedCopies& copies;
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
            retired.push_back (std::move (kept.front()));
            kept.pop_front();
        }
        freeRetiredLocked();
    }

    // Publishers: back to the empty copy.
    void clear()
    {
        const std::lock_guard lock (publishing);
        current.store (none.get());
        for (auto& c : kept)
            retired.push_back (std::move (c));
        kept.clear();
        freeRetiredLocked();
    }

    // Publishers: frees the copies left over when no reader is under way.
    void freeRetired()
    {
        const std::lock_guard lock (publishing);
        freeRetiredLocked();
    }

    // Publishers: the copy last published (the empty one before any).
    const Copy& latest() const noexcept { return *current.load(); }

    PublishedCopies (const PublishedCopies&) = delete;
    PublishedCopies& operator= (const PublishedCopies&) = delete;

private:
    void freeRetiredLocked()
    {
        if (! retired.empty() && readers.load() == 0)
            retired.clear();
    }

    const std::unique_ptr<const Copy> none;
    std::atomic<const Copy*> current;
    mutable std::atomic<int> readers { 0 };
    std::mutex publishing;
    std::deque<std::unique_ptr<const Copy>> kept;
    std::vector<std::unique_ptr<const Copy>> retired;
};
