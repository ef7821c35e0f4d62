#pragma once

// Waiting for what another thread does. Tests assert on order and cause, never on how long
// something took: where a test needs another thread to have reached a point, it waits for that
// point, bounded only so that a fault ends the test instead of hanging it. The bound is far beyond
// what a loaded machine, two cores or a sanitizer ever take; reaching it means the point never came.
#include <chrono>
#include <thread>

namespace test_wait
{
inline constexpr std::chrono::milliseconds generousBound { 60000 };

// Polls until the condition holds or the bound passed; whether it holds.
template <class Condition>
bool eventually (Condition condition, std::chrono::milliseconds bound = generousBound)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return condition();
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return true;
}
} // namespace test_wait
