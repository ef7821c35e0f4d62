#pragma once

#include "framework/threads/ReaderPhases.h"

// Lists that one thread replaces while others (the audio thread) read them. A writer builds the new
// list aside, publishes it with an atomic store and retires the old one; a retired list is freed by
// a later writer call or the root's background pass, once no reader that could still hold it is
// left (framework/threads/ReaderPhases.h: within one reader's duration, however many readers keep coming).
// Readers never lock, allocate, free or wait: they announce themselves with a SnapshotReading before
// they load a list and use what they loaded only while it lives.
//
// The reader phases are shared by every published list in the process, so a retired list may wait
// for readers of other lists; readers are short.
class Snapshot
{
public:
    virtual ~Snapshot() = default;

    // Hands a replaced list over to be freed once no reader can hold it (null is skipped). Any
    // thread; takes a short lock and may free lists retired earlier.
    static void retire (Snapshot* replaced);

    // Frees the retired lists no reader can hold any more. Any thread.
    static void collect();

    // The number of lists retired and not yet freed.
    static int retiredCount();

private:
    friend class SnapshotReading;
    static ReaderPhases& phases() noexcept;
    Snapshot* nextRetired = nullptr;
    friend struct RetiredSnapshots;
};

// Marks a reader for its lifetime: every list it loads after its start stays alive until its end.
// Readings nest (a notification cascade); only a thread's outermost one counts itself.
class SnapshotReading
{
public:
    SnapshotReading() noexcept
    {
        if (depth++ == 0)
            phase = Snapshot::phases().enter();
    }
    ~SnapshotReading()
    {
        if (--depth == 0)
            Snapshot::phases().leave (phase);
    }
    SnapshotReading (const SnapshotReading&) = delete;
    SnapshotReading& operator= (const SnapshotReading&) = delete;

private:
    [[gnu::tls_model ("initial-exec")]] static inline thread_local int depth = 0;
    [[gnu::tls_model ("initial-exec")]] static inline thread_local int phase = 0;
};
