#include "framework/graph/QObject.h"

#include "framework/threads/Snapshot.h"

#include <algorithm>
#include <mutex>
#include <new>

void QObject::release (QObject* object)
{
    if (object != nullptr && --object->refCount == 0)
        delete object;
}

// An observer list of two or more entries, or of one entry numbered above 0. Entry numbers rise
// along the list: an added entry takes the last one's number plus one, and a list that empties
// starts again at 0. A delivery remembers the number of the entry it called last and goes on with
// the first entry above it in whichever list is live by then.
struct Observable::List final : Snapshot
{
    struct Entry
    {
        Observer* observer;
        uint64_t number;
    };

    uint32_t size = 0;

    static List* make (size_t entries)
    {
        auto* list = new (::operator new (sizeof (List) + entries * sizeof (Entry))) List();
        list->size = (uint32_t) entries;
        return list;
    }
    static void operator delete (void* p) { ::operator delete (p); }

    static bool holds (uintptr_t word) noexcept { return (word & 1) != 0; }
    static List* of (uintptr_t word) noexcept { return reinterpret_cast<List*> (word & ~uintptr_t (1)); }
    uintptr_t word() const noexcept { return reinterpret_cast<uintptr_t> (this) | 1; }

    Entry* entries() noexcept { return reinterpret_cast<Entry*> (this + 1); }
    const Entry* entries() const noexcept { return reinterpret_cast<const Entry*> (this + 1); }
    void set (size_t i, Entry e) noexcept { new (entries() + i) Entry (e); }

    // The index of the first entry numbered from `number` on, or size.
    size_t firstFrom (uint64_t number) const noexcept
    {
        const auto* e = entries();
        if (number <= e[0].number)
            return 0;
        return (size_t) (std::lower_bound (e, e + size, number,
                                           [] (const Entry& x, uint64_t n) { return x.number < n; })
                         - e);
    }
};

static_assert (alignof (Observer) > 1, "the low bit of an observer's address tells a list from one observer");

namespace
{
std::mutex writeLock; // serialises every change of every observer list; held only to rebuild one
} // namespace

Observable::~Observable()
{
    if (const auto now = observers.load (std::memory_order_relaxed); List::holds (now))
        Snapshot::retire (List::of (now));
}

void Observable::publish (uintptr_t next, List* replaced)
{
    observers.store (next, std::memory_order_seq_cst);
    Snapshot::retire (replaced);
}

void Observable::addObs (Observer* o)
{
    if (o == nullptr)
        return;
    {
        const std::lock_guard<std::mutex> lock (writeLock);
        const auto now = observers.load (std::memory_order_relaxed);
        if (now == 0)
        {
            publish (reinterpret_cast<uintptr_t> (o), nullptr);
        }
        else
        {
            List* old = List::holds (now) ? List::of (now) : nullptr;
            const size_t n = old != nullptr ? old->size : 1;
            auto* next = List::make (n + 1);
            if (old != nullptr)
                std::copy (old->entries(), old->entries() + n, next->entries());
            else
                next->set (0, { reinterpret_cast<Observer*> (now), 0 });
            next->set (n, { o, next->entries()[n - 1].number + 1 });
            publish (next->word(), old);
        }
    }
    listChanged();
}

void Observable::removeObs (Observer* o)
{
    {
        const std::lock_guard<std::mutex> lock (writeLock);
        const auto now = observers.load (std::memory_order_relaxed);
        if (List::holds (now))
        {
            auto* old = List::of (now);
            const auto* first = old->entries();
            const auto* last = first + old->size;
            const auto keeps = [o] (const List::Entry& e) { return e.observer != o; };
            const auto kept = (size_t) std::count_if (first, last, keeps);
            if (kept == 0)
            {
                publish (0, old);
            }
            else if (const auto* sole = std::find_if (first, last, keeps); kept == 1 && sole->number == 0)
            {
                publish (reinterpret_cast<uintptr_t> (sole->observer), old);
            }
            else if (kept < old->size)
            {
                auto* next = List::make (kept);
                std::copy_if (first, last, next->entries(), keeps);
                publish (next->word(), old);
            }
        }
        else if (now != 0 && reinterpret_cast<Observer*> (now) == o)
        {
            publish (0, nullptr);
        }
    }
    listChanged();
}

void Observable::notify (ObsReason reason)
{
    if (held.load (std::memory_order_acquire))
    {
        pendingReason.store (reason, std::memory_order_relaxed);
        pending.store (true, std::memory_order_release);
        return;
    }
    deliver (reason);
}

void Observable::releaseNotifications()
{
    held = false;
    if (pending.load (std::memory_order_acquire))
        deliver (pendingReason.load (std::memory_order_relaxed));
    listChanged();
}

// The live word is loaded again after every call. No observer or one added first needs no reading:
// the word itself names it.
void Observable::deliver (ObsReason reason)
{
    if (const auto now = observers.load (std::memory_order_acquire); ! List::holds (now))
    {
        if (now == 0)
        {
            pending.store (false, std::memory_order_relaxed);
            return;
        }
        reinterpret_cast<Observer*> (now)->changed (this, reason);
        if (! List::holds (observers.load (std::memory_order_acquire)))
        {
            pending.store (false, std::memory_order_relaxed);
            return;
        }
        deliverList (1, reason); // the call added an observer
        return;
    }
    deliverList (0, reason);
}

// Calls the entries numbered from `next` on. A list loaded under the reading is neither freed nor
// made live again while the reading lasts, so an unchanged word means an unchanged list.
void Observable::deliverList (uint64_t next, ObsReason reason)
{
    const SnapshotReading reading;
    uintptr_t seen = 0; // the word that entries and size were taken from
    const List::Entry* entries = nullptr;
    size_t size = 0, at = 0;
    for (;;)
    {
        const auto now = observers.load (std::memory_order_seq_cst);
        if (now == seen)
        {
            ++at;
        }
        else if (List::holds (now))
        {
            const auto* l = List::of (now);
            entries = l->entries();
            size = l->size;
            at = l->firstFrom (next);
            seen = now;
        }
        else
        {
            if (now == 0 || next > 0)
                break;
            next = 1;
            reinterpret_cast<Observer*> (now)->changed (this, reason);
            continue;
        }
        if (at >= size)
            break;
        next = entries[at].number + 1;
        entries[at].observer->changed (this, reason);
    }
    pending.store (false, std::memory_order_relaxed);
}

std::vector<Observer*> Observable::observerList() const
{
    const SnapshotReading reading;
    const auto now = observers.load (std::memory_order_seq_cst);
    if (! List::holds (now))
        return now == 0 ? std::vector<Observer*>() : std::vector<Observer*> { reinterpret_cast<Observer*> (now) };
    const auto* l = List::of (now);
    std::vector<Observer*> out;
    out.reserve (l->size);
    for (size_t i = 0; i < l->size; ++i)
        out.push_back (l->entries()[i].observer);
    return out;
}

Observer* Observable::soleListed() const noexcept
{
    const SnapshotReading reading;
    const auto now = observers.load (std::memory_order_seq_cst);
    if (! List::holds (now))
        return reinterpret_cast<Observer*> (now);
    const auto* l = List::of (now);
    return l->size == 1 ? l->entries()[0].observer : nullptr;
}
