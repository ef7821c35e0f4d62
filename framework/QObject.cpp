#include "framework/QObject.h"

#include "framework/Snapshot.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <optional>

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
            const auto kept = (size_t) std::count_if (first, last, [o] (const List::Entry& e) { return e.observer != o; });
            if (kept == 0)
            {
                publish (0, old);
            }
            else if (kept < old->size)
            {
                auto* next = List::make (kept);
                std::copy_if (first, last, next->entries(), [o] (const List::Entry& e) { return e.observer != o; });
                if (kept == 1 && next->entries()[0].number == 0)
                {
                    const auto sole = reinterpret_cast<uintptr_t> (next->entries()[0].observer);
                    delete next;
                    publish (sole, old);
                }
                else
                {
                    publish (next->word(), old);
                }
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
    if (held)
    {
        pending = true;
        pendingReason = reason;
        return;
    }
    deliver (reason);
}

void Observable::releaseNotifications()
{
    held = false;
    if (pending)
        deliver (pendingReason);
    listChanged();
}

// The live list is loaded again after every call. A list is read only under a SnapshotReading,
// started the first time the live word names one.
void Observable::deliver (ObsReason reason)
{
    std::optional<SnapshotReading> reading;
    uint64_t next = 0; // the lowest entry number not called yet
    const List* list = nullptr;
    size_t at = 0;
    for (;;)
    {
        const auto now = observers.load (std::memory_order_seq_cst);
        Observer* o;
        if (! List::holds (now))
        {
            if (now == 0 || next > 0)
                break;
            o = reinterpret_cast<Observer*> (now);
            next = 1;
        }
        else if (! reading)
        {
            reading.emplace();
            continue; // what was loaded before the reading began may be gone already
        }
        else
        {
            // A list loaded under the reading is never freed, nor made live again, while it lasts.
            const auto* l = List::of (now);
            at = l == list ? at + 1 : l->firstFrom (next);
            list = l;
            if (at >= l->size)
                break;
            o = l->entries()[at].observer;
            next = l->entries()[at].number + 1;
        }
        o->changed (this, reason);
    }
    pending = false;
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

size_t Observable::observerCount() const noexcept
{
    if (const auto now = observers.load (std::memory_order_seq_cst); ! List::holds (now))
        return now != 0 ? 1 : 0;
    const SnapshotReading reading;
    const auto now = observers.load (std::memory_order_seq_cst);
    return List::holds (now) ? List::of (now)->size : (now != 0 ? 1 : 0);
}

Observer* Observable::soleObserver() const noexcept
{
    if (const auto now = observers.load (std::memory_order_seq_cst); ! List::holds (now))
        return reinterpret_cast<Observer*> (now);
    const SnapshotReading reading;
    const auto now = observers.load (std::memory_order_seq_cst);
    if (! List::holds (now))
        return reinterpret_cast<Observer*> (now);
    const auto* l = List::of (now);
    return l->size == 1 ? l->entries()[0].observer : nullptr;
}
