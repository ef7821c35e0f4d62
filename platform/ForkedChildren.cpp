#include "platform/ForkedChildren.h"

#include <atomic>
#include <mutex>
#include <pthread.h>
#include <unistd.h>

namespace
{
constexpr int kForkedChildrenSlots = 64;

// Each slot holds a descriptor + 1; 0 is a free slot.
std::atomic<int> closedInChildren[kForkedChildrenSlots];
// Held from just before a fork until just after it, in the parent and the child.
pthread_mutex_t forkingNow = PTHREAD_MUTEX_INITIALIZER;
std::once_flag handlersInstalled;

void beforeFork()
{
    pthread_mutex_lock (&forkingNow);
}

void afterForkInParent()
{
    pthread_mutex_unlock (&forkingNow);
}

// Only what a child may do before its exec: close and plain memory.
void afterForkInChild()
{
    for (auto& slot : closedInChildren)
        if (const int held = slot.load (std::memory_order_relaxed); held > 0)
        {
            ::close (held - 1);
            slot.store (0, std::memory_order_relaxed);
        }
    pthread_mutex_unlock (&forkingNow);
}

void installHandlers()
{
    pthread_atfork (beforeFork, afterForkInParent, afterForkInChild);
}
} // namespace

namespace forked_children
{
bool closeIn (int fd)
{
    if (fd < 0)
        return false;
    std::call_once (handlersInstalled, installHandlers);
    pthread_mutex_lock (&forkingNow);
    bool registered = false;
    for (auto& slot : closedInChildren)
        if (slot.load (std::memory_order_relaxed) == 0)
        {
            slot.store (fd + 1, std::memory_order_relaxed);
            registered = true;
            break;
        }
    pthread_mutex_unlock (&forkingNow);
    return registered;
}

void closeOwned (int fd)
{
    if (fd < 0)
        return;
    std::call_once (handlersInstalled, installHandlers);
    pthread_mutex_lock (&forkingNow);
    for (auto& slot : closedInChildren)
        if (slot.load (std::memory_order_relaxed) == fd + 1)
            slot.store (0, std::memory_order_relaxed);
    ::close (fd);
    pthread_mutex_unlock (&forkingNow);
}
} // namespace forked_children
