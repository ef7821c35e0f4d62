#pragma once

// Runs work in a child process of its own and reports how long it took and how much
// its address space and its resident memory grew at their peak (counters "ms", "addressMB",
// "residentMB", and "read": 1 when the work says it succeeded).
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <string>

namespace child_measure
{
// VmPeak and VmHWM of this process, in bytes.
inline void peaks (double& address, double& resident)
{
    std::ifstream status ("/proc/self/status");
    std::string line;
    while (std::getline (status, line))
    {
        if (line.rfind ("VmPeak:", 0) == 0)
            address = std::stod (line.substr (7)) * 1024.0;
        else if (line.rfind ("VmHWM:", 0) == 0)
            resident = std::stod (line.substr (6)) * 1024.0;
    }
}

struct Measure
{
    double ms = 0, addressMB = 0, residentMB = 0, read = 0;
};

// Runs work in a child; what it measured comes back through a pipe.
inline Measure inChild (const std::function<bool()>& work)
{
    int fds[2];
    if (::pipe (fds) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid == 0)
    {
        ::close (fds[0]);
        std::ofstream ("/proc/self/clear_refs") << "5"; // the resident peak starts from here
        double address0 = 0, resident0 = 0, address1 = 0, resident1 = 0;
        peaks (address0, resident0);
        const auto start = std::chrono::steady_clock::now();
        const bool read = work();
        const double ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        peaks (address1, resident1);
        const Measure m { ms, (address1 - address0) / 1048576.0, (resident1 - resident0) / 1048576.0, read ? 1.0 : 0.0 };
        (void) ::write (fds[1], &m, sizeof (m));
        ::_exit (0);
    }
    ::close (fds[1]);
    Measure m;
    if (::read (fds[0], &m, sizeof (m)) != (ssize_t) sizeof (m))
        m.ms = -1; // the child died
    ::close (fds[0]);
    int status = 0;
    ::waitpid (pid, &status, 0);
    return m;
}

inline void report (benchmark::State& state, const std::function<bool()>& work)
{
    Measure m;
    for (auto _ : state)
        m = inChild (work);
    state.counters["ms"] = m.ms;
    state.counters["addressMB"] = m.addressMB;
    state.counters["residentMB"] = m.residentMB;
    state.counters["read"] = m.read;
}
} // namespace child_measure
