#pragma once

#include <atomic>

// Lists that one thread replaces while others (the audio thread) read them. A writer builds the new
// list aside, publishes it with an atomic store and retires the old one; a retired list is freed by
// a later writer call, once no reader that could still hold it is left. Readers never lock,
// allocate or free: they announce themselves with a SnapshotReading before they load a list and
// use what they loaded only while it lives.
//
// The reader count is shared by every published list in the process, so a retired list may wait
// for readers of other lists. Readers are short, and the next writer call or the root's background
// pass frees what has waited.
class Snapshot
{
public:
    virtual ~Snapshot() = default;

    // Hands a replaced list over to be freed once no reader can hold it (null is skipped). Any
    // thread; takes a short lock and may free lists retired earlier.
    static void retire (Snapshot* replaced);

    // Frees the retired lists now unless a reader is active anywhere. Any thread.
    static void collect();

    // The number of lists retired and not yet freed.
    static int retiredCount();

private:
    friend class SnapshotReading;
    static inline std::atomic<int> readers { 0 };
    Snapshot* nextRetired = nullptr;
};

// Marks a reader for its lifetime: every list it loads after its start stays alive until its end.
// Readings nest (a notification cascade); only a thread's outermost one touches the shared count.
class SnapshotReading
{
public:
    SnapshotReading() noexcept
    {
        if (depth++ == 0)
            Snapshot::readers.fetch_add (1, std::memory_order_seq_cst);
    }
    ~SnapshotReading()
    {
        if (--depth == 0)
            Snapshot::readers.fetch_sub (1, std::memory_order_release);
    }
    SnapshotReading (const SnapshotReading&) = delete;
    SnapshotReading& operator= (const SnapshotReading&) = delete;

private:
    [[gnu::tls_model ("initial-exec")]] static inline thread_local int depth = 0;
};
