#include "framework/Snapshot.h"

#include <mutex>
#include <utility>

namespace
{
std::mutex retireLock;
Snapshot* retiredHead = nullptr; // guarded by retireLock
int retiredTotal = 0;            // guarded by retireLock
} // namespace

void Snapshot::retire (Snapshot* replaced)
{
    if (replaced == nullptr)
        return;
    {
        const std::lock_guard<std::mutex> lock (retireLock);
        replaced->nextRetired = retiredHead;
        retiredHead = replaced;
        ++retiredTotal;
    }
    collect();
}

// The replacement was published before the count is read: a reader that starts later loads the new
// list, so a count of zero means that nobody holds any list retired so far.
void Snapshot::collect()
{
    const std::lock_guard<std::mutex> lock (retireLock);
    if (retiredHead == nullptr || readers.load (std::memory_order_seq_cst) != 0)
        return;
    for (auto* s = std::exchange (retiredHead, nullptr); s != nullptr;)
        delete std::exchange (s, s->nextRetired);
    retiredTotal = 0;
}

int Snapshot::retiredCount()
{
    const std::lock_guard<std::mutex> lock (retireLock);
    return retiredTotal;
}
