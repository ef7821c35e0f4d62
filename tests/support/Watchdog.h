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
    explicit Watchdog (std::string what)
        : guard ([this, what = std::move (what)] {
              if (! test_wait::eventually ([this] { return returned.load(); }))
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
