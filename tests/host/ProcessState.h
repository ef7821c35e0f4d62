#pragma once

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

// The DMX driver's output thread runs exactly while a working instance is open.
inline int dmxDriverThreads()
{
    return threadsNamed ("DmxHandler");
}

// The home and public folders the bundles see: set before any bundle loads.
std::string testHome();
std::string testPublicDir();
} // namespace hosttest
