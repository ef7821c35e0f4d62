#pragma once

#include "support/Eventually.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace hosttest
{
// Threads of this process whose name is name (as the kernel lists them).
inline int threadsNamed (const std::string& name)
{
    int count = 0;
    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        std::ifstream comm (task.path() / "comm");
        std::string line;
        if (std::getline (comm, line) && line == name)
            ++count;
    }
    return count;
}

// The DMX driver's output thread runs exactly while a working instance is open. The kernel lists a
// new thread under its name only once the thread itself has set it, and an ended thread until the
// system has let it go, so the count settles a moment after an open or a close (long on a busy
// machine): this waits for the count expected, and returns the count it settled at.
inline int dmxDriverThreads (int expected)
{
    test_wait::eventually ([expected] { return threadsNamed ("DmxHandler") == expected; });
    return threadsNamed ("DmxHandler");
}

// The home and public folders the bundles see: set before any bundle loads.
std::string testHome();
std::string testPublicDir();
} // namespace hosttest
