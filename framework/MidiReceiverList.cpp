/*
 * Keeps a receiver list that is replaced whole and never edited in place. Each mutator passes an
 * edit to change, which applies it to a copy, swaps the live pointer and frees the old vector once
 * the walk count is zero.
 */
#include "framework/MidiReceiverList.h"

#include <thread>

MidiReceiverList::~MidiReceiverList()
{
    // The shared static none was never allocated, so it must not be deleted.
    if (const auto* last = live.load(); last != &none)
        delete last;
}

void MidiReceiverList::add (MidiReceiver* receiver)
{
    change ([receiver] (std::vector<MidiReceiver*>& list) { list.push_back (receiver); });
}

void MidiReceiverList::remove (MidiReceiver* receiver)
{
    change ([receiver] (std::vector<MidiReceiver*>& list) { std::erase (list, receiver); });
}

void MidiReceiverList::removeIf (const std::function<bool (MidiReceiver*)>& picks)
{
    change ([&picks] (std::vector<MidiReceiver*>& list) { std::erase_if (list, picks); });
}

std::vector<MidiReceiver*> MidiReceiverList::list() const
{
    const std::lock_guard<std::mutex> lock (writeLock);
    return *live.load();
}

// A walk that begins after the store reads the new list; the wait covers those that began before.
void MidiReceiverList::change (const std::function<void (std::vector<MidiReceiver*>&)>& edit)
{
    const std::lock_guard<std::mutex> lock (writeLock);
    const auto* old = live.load();
    auto* next = new std::vector<MidiReceiver*> (*old);
    edit (*next);
    live.store (next, std::memory_order_seq_cst);
    // Called from inside a Walk on the same thread, this would spin forever, as that walk's own
    // count cannot drop.
    while (walks.load (std::memory_order_seq_cst) != 0)
        std::this_thread::yield();
    if (old != &none)
        delete old;
}

MidiReceiverList::Walk::Walk (const MidiReceiverList& list) noexcept : owner (list)
{
    // Counting comes before loading: the other way round, change could see zero and free the list
    // just loaded.
    owner.walks.fetch_add (1, std::memory_order_seq_cst);
    walked = owner.live.load (std::memory_order_seq_cst);
}

MidiReceiverList::Walk::~Walk()
{
    owner.walks.fetch_sub (1, std::memory_order_release);
}
