#pragma once

#include "framework/threads/ReaderPhases.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

// Counts the walks of one or more WalkedLists. A walk covers every list sharing the count, and a
// change of any of them waits for the walks that began before it, never for those that begin
// meanwhile (framework/threads/ReaderPhases.h): an audio thread that walks without pause cannot hold a
// change up for longer than one walk.
class WalkCount
{
public:
    // Marks a walk for its lifetime.
    class Walk
    {
    public:
        explicit Walk (const WalkCount& c) noexcept : reading (c.phases) {}

    private:
        ReaderPhases::Reading reading;
    };

    // Returns once every walk that began before the call has ended; a walk that begins later reads
    // what was published before.
    void waitForWalks() const { phases.waitForReadersInside(); }

private:
    mutable ReaderPhases phases;
};

// A list that the message thread changes while the audio thread walks it. A change builds the new
// list aside, publishes it atomically and then waits until no walk that began before is left, so the
// old list can go and an item taken out is never touched by a walk once its removal has returned.
// A walk neither locks, allocates nor waits, and must not change a list it walks.
template <typename T>
class WalkedList
{
public:
    explicit WalkedList (const WalkCount& walks) : count (walks) {}
    ~WalkedList()
    {
        if (const auto* last = live.load(); last != &none)
            delete last;
    }
    WalkedList (const WalkedList&) = delete;
    WalkedList& operator= (const WalkedList&) = delete;

    void add (T item)
    {
        change ([item] (std::vector<T>& list) { list.push_back (item); });
    }
    // Takes every occurrence out.
    void remove (T item)
    {
        change ([item] (std::vector<T>& list) { std::erase (list, item); });
    }
    // Takes the first occurrence out.
    void removeFirst (T item)
    {
        change ([item] (std::vector<T>& list) {
            if (auto it = std::find (list.begin(), list.end(), item); it != list.end())
                list.erase (it);
        });
    }
    template <typename Picks>
    void removeIf (Picks picks)
    {
        change ([&picks] (std::vector<T>& list) { std::erase_if (list, picks); });
    }

    // Applies edit to a copy of the list and publishes the copy.
    template <typename Edit>
    void change (Edit edit)
    {
        const std::lock_guard<std::mutex> lock (writeLock);
        const auto* old = live.load();
        auto* next = new std::vector<T> (*old);
        edit (*next);
        live.store (next, std::memory_order_seq_cst);
        count.waitForWalks();
        if (old != &none)
            delete old;
    }

    // A copy of the list as it stands.
    std::vector<T> list() const
    {
        const std::lock_guard<std::mutex> lock (writeLock);
        return *live.load();
    }

    // The list as published, for a walk on this list's count that began before the call.
    const std::vector<T>& walked() const noexcept { return *live.load (std::memory_order_seq_cst); }

private:
    static inline const std::vector<T> none {};
    const WalkCount& count;
    std::atomic<const std::vector<T>*> live { &none };
    mutable std::mutex writeLock; // serialises changes; never taken by a walk
};
