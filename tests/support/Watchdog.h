#pragma once

#include "support/Eventually.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

// Ends the test program when the call it guards never returns (a read blocked on a pipe, a device
// read without end): the failure then names the call instead of the run hanging.
class Watchdog
{
public:
    // bound: longer than the waits the call makes itself, so that one of those failing fails there.
    explicit Watchdog (std::string what, std::chrono::milliseconds bound = test_wait::generousBound)
        : guard ([this, what = std::move (what), bound] {
              if (! test_wait::eventually ([this] { return returned.load(); }, bound))
              {
                  std::fprintf (stderr, "FAILED: %s never returned\n", what.c_str());
                  std::_Exit (1);
              }
          })
    {
    }
    ~Watchdog()
    {
        returned = true;
        guard.join();
    }

private:
    std::atomic<bool> returned { false };
    std::thread guard;
};
