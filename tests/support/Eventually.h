#pragma once

// Waiting for what another thread does. Tests assert on order and cause, never on how long
// something took: where a test needs another thread to have reached a point, it waits for that
// point, bounded only so that a fault ends the test instead of hanging it. The bound is far beyond
// what a loaded machine, two cores or a sanitizer ever take; reaching it means the point never came.
#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include <sys/types.h>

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

// Watches a call that must return whatever other threads do: should it not have returned within the
// bound, the rescue ends what it may be waiting for (so that the test fails instead of hanging).
class Watchdog
{
public:
    explicit Watchdog (std::function<void()> rescue)
        : thread ([this, rescue = std::move (rescue)] {
              if (! eventually ([this] { return returned.load(); }))
              {
                  rescued = true;
                  rescue();
              }
          })
    {
    }
    ~Watchdog() { callReturned(); }
    Watchdog (const Watchdog&) = delete;
    Watchdog& operator= (const Watchdog&) = delete;

    // The call returned: whether it took the rescue to return.
    bool callReturned()
    {
        returned = true;
        if (thread.joinable())
            thread.join();
        return rescued;
    }

private:
    std::atomic<bool> returned { false };
    bool rescued = false;
    std::thread thread;
};

// Whether the thread tid of this process sleeps in the kernel: blocked on a lock, a condition or a
// device (state S in /proc). A thread that announced its tid and then only takes a lock sleeps there
// once it waits for the lock.
inline bool sleepsInTheKernel (pid_t tid)
{
    if (tid <= 0)
        return false;
    std::ifstream stat ("/proc/self/task/" + std::to_string (tid) + "/stat");
    std::string line;
    std::getline (stat, line);
    const auto name = line.rfind (')');   // the state follows the name, which may hold anything
    return name != std::string::npos && name + 2 < line.size() && line[name + 2] == 'S';
}
} // namespace test_wait
