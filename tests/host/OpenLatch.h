#pragma once

#include <filesystem>

namespace hosttest
{
// Holds every open() and every pread() of one file in this process until released. The host test
// program has an open() and a pread() of its own, which the bundles it loads call too, so a test can
// stop the instrument's message thread at the moment a show's load reads a chosen preset (a plain
// file: the plug-in refuses pipes and devices). One latch at a time.
class OpenLatch
{
public:
    explicit OpenLatch (std::filesystem::path file);
    ~OpenLatch() { release(); }
    OpenLatch (const OpenLatch&) = delete;
    OpenLatch& operator= (const OpenLatch&) = delete;

    // Whether a thread waits in open() or pread() of the file.
    bool reached() const;
    // Lets the waiting opens go on, and every later one.
    void release();
};
} // namespace hosttest
