/*
 * Frees replaced lists once the readers that could hold them have left. All lists share one set of
 * reader phases and one retirement guarded by a mutex: retire adds to the waiting chain, then it
 * and collect run reclaim, which flips the phase and deletes what no reader can reach. Readers
 * touch only the phases, never the mutex.
 */
#include "framework/threads/Snapshot.h"

#include <mutex>
#include <utility>

// The retired lists, linked through the lists themselves (retiring allocates nothing).
struct RetiredSnapshots
{
    RetiredSnapshots() = default;
    RetiredSnapshots (const RetiredSnapshots&) = delete;
    RetiredSnapshots& operator= (const RetiredSnapshots&) = delete;
    ~RetiredSnapshots()
    {
        // exchange moves s on before delete destroys the node that holds the link.
        for (auto* s = head; s != nullptr;)
            delete std::exchange (s, s->nextRetired);
    }

    void add (Snapshot* s)
    {
        s->nextRetired = head;
        head = s;
        ++count;
    }
    bool empty() const { return head == nullptr; }
    int size() const { return count; }
    friend void swap (RetiredSnapshots& a, RetiredSnapshots& b) noexcept
    {
        std::swap (a.head, b.head);
        std::swap (a.count, b.count);
    }

    Snapshot* head = nullptr;
    int count = 0;
};

namespace
{
constinit ReaderPhases readerPhases; // constant-initialised: usable by any static constructor

struct Retirement
{
    std::mutex lock;
    PhasedRetirement<RetiredSnapshots> lists { readerPhases };
};

Retirement& retirement()
{
    static Retirement r; // outlives every list retired by static objects' destructors
    return r;
}
} // namespace

ReaderPhases& Snapshot::phases() noexcept
{
    return readerPhases;
}

void Snapshot::retire (Snapshot* replaced)
{
    if (replaced == nullptr)
        return;
    auto& r = retirement();
    const std::lock_guard<std::mutex> lock (r.lock);
    r.lists.retired().add (replaced);
    // With no reader inside, this frees replaced at once, so it must already be unreachable for
    // new readers. Freed lists' destructors run under the non-recursive mutex and must not retire
    // another list.
    r.lists.reclaim();
}

void Snapshot::collect()
{
    auto& r = retirement();
    const std::lock_guard<std::mutex> lock (r.lock);
    r.lists.reclaim();
}

int Snapshot::retiredCount()
{
    auto& r = retirement();
    const std::lock_guard<std::mutex> lock (r.lock);
    return r.lists.notFlipped().size() + r.lists.flipped().size();
}
