#pragma once

#include "lighting/RemoteInputs.h"

#include <cstddef>
#include <vector>

// Machine inputs a test sets: the millisecond counter, a cycle of random numbers and the Alt key.
// Installed for its lifetime.
struct FakeRemoteInputs : RemoteInputs
{
    FakeRemoteInputs() { RemoteInputs::install (this); }
    ~FakeRemoteInputs() override { RemoteInputs::install (nullptr); }

    uint32_t millisecondCounter() override { return ms; }
    int randomNumber() override { return randoms.empty() ? 0 : randoms[next++ % randoms.size()]; }
    bool altKeyDown() override { return alt; }

    uint32_t ms = 100000;
    std::vector<int> randoms;
    size_t next = 0;
    bool alt = false;
};
