#include "framework/threads/ReaderPhases.h"

#include <chrono>
#include <thread>

namespace
{
// Readers are short: yield at first, then sleep a little so that a long one costs no processor.
template <typename Condition>
void waitUntil (Condition done)
{
    for (int round = 0; ! done(); ++round)
    {
        if (round < 64)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for (std::chrono::microseconds (200));
    }
}
} // namespace

void ReaderPhases::waitForReadersInside()
{
    const std::lock_guard lock (flipping);
    // Readers of the flip before are inside since before this call; then those of the phase left.
    waitUntil ([this] { return flipLocked(); });
    waitUntil ([this] { return earlierReadersGone(); });
}
