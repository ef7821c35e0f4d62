#pragma once

#include <cstddef>

// Counts the allocations of the calling thread while armed. The counting operator new lives in
// AllocationCounter.h, which one file of the test program includes; the other files include this.

namespace allocation
{
inline thread_local bool counting = false;
inline thread_local int count = 0;
inline thread_local size_t bytes = 0;

struct Counter
{
    Counter() { count = 0; bytes = 0; counting = true; }
    ~Counter() { counting = false; }
    Counter (const Counter&) = delete;
    Counter& operator= (const Counter&) = delete;
    int allocations() const { return count; }
    size_t bytesAllocated() const { return bytes; }
};
} // namespace allocation
