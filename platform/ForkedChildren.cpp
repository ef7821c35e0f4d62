#include "platform/ForkedChildren.h"

#include <atomic>
#include <cstdint>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// A slot's state: the descriptor shifted left by two, and what the slot holds in the low bits.
enum Tag : int
{
    freeSlot = 0,
    filling = 1, // taken, the file not written yet: the descriptor is open
    holding = 2, // the descriptor and its file
    closing = 3  // its owner closes it: the descriptor may be closed already
};

constexpr int stateOf (int fd, Tag tag)
{
    return (fd << 2) | tag;
}

// One slot within one cache line, so that a child's copy of it is taken at one moment.
struct alignas (64) Slot
{
    std::atomic<int> state { freeSlot };
    std::atomic<uint64_t> device { 0 }, inode { 0 };
};
static_assert (std::atomic<int>::is_always_lock_free && std::atomic<uint64_t>::is_always_lock_free,
               "the child's handler reads the slots in the middle of anything");

Slot slots[forked_children::kSlots];

// Only what a child may do before its exec: atomic loads and stores, fstat and close.
void afterForkInChild()
{
    for (auto& slot : slots)
    {
        const int state = slot.state.load (std::memory_order_acquire);
        const int fd = state >> 2;
        const auto tag = (Tag) (state & 3);
        if (tag == freeSlot)
            continue;
        bool same = tag == filling;
        if (! same)
        {
            struct stat st {};
            same = ::fstat (fd, &st) == 0 && (uint64_t) st.st_dev == slot.device.load (std::memory_order_relaxed)
                   && (uint64_t) st.st_ino == slot.inode.load (std::memory_order_relaxed);
        }
        if (same)
            ::close (fd);
        slot.state.store (freeSlot, std::memory_order_relaxed);
    }
}

// Installed when the object that holds it is loaded, so that no call here ever waits for the C
// library's own lock of fork handlers.
[[maybe_unused]] const int handlerInstalled = ::pthread_atfork (nullptr, nullptr, afterForkInChild);
} // namespace

namespace forked_children
{
bool closeIn (int fd)
{
    if (fd < 0 || fd > (INT32_MAX >> 2))
        return false;
    for (auto& slot : slots)
    {
        int expected = freeSlot;
        if (! slot.state.compare_exchange_strong (expected, stateOf (fd, filling), std::memory_order_acq_rel))
            continue;
        struct stat st {};
        if (::fstat (fd, &st) != 0)
        {
            slot.state.store (freeSlot, std::memory_order_release);
            return false;
        }
        slot.device.store ((uint64_t) st.st_dev, std::memory_order_relaxed);
        slot.inode.store ((uint64_t) st.st_ino, std::memory_order_relaxed);
        slot.state.store (stateOf (fd, holding), std::memory_order_release);
        return true;
    }
    return false;
}

void closeOwned (int fd)
{
    if (fd < 0)
        return;
    // The slot is marked before the close, so that a registration of the number reused after it
    // takes another slot, and freed after it, so that no child made before the close misses it.
    Slot* owned = nullptr;
    for (auto& slot : slots)
    {
        int expected = stateOf (fd, holding);
        if (slot.state.compare_exchange_strong (expected, stateOf (fd, closing), std::memory_order_acq_rel))
        {
            owned = &slot;
            break;
        }
    }
    ::close (fd);
    if (owned != nullptr)
        owned->state.store (freeSlot, std::memory_order_release);
}
} // namespace forked_children
