#pragma once
// Counts heap allocations while armed, for benchmarks that report allocations per call: those of
// the thread that armed the count (count, bytes) and, apart, those of every other thread (others:
// the driver, timers, renderers running beside the measured calls). Defines the global operator new
// and delete: include it in one file of a benchmark program.

#include <atomic>
#include <cstdlib>
#include <new>

namespace bench_allocations
{
inline std::atomic<bool> counting { false };
inline std::atomic<long> count { 0 };  // the arming thread's allocations while armed
inline std::atomic<long> bytes { 0 };  // the bytes the arming thread requested while armed
inline std::atomic<long> others { 0 }; // every other thread's allocations while armed
inline thread_local bool armingThread = false;

// Zeroes the counts and counts from now on.
inline void arm()
{
    count = 0;
    bytes = 0;
    others = 0;
    armingThread = true;
    counting = true;
}

inline void disarm()
{
    counting = false;
    armingThread = false;
}
} // namespace bench_allocations

void* operator new (std::size_t size)
{
    if (bench_allocations::counting.load (std::memory_order_relaxed))
    {
        if (bench_allocations::armingThread)
        {
            bench_allocations::count.fetch_add (1, std::memory_order_relaxed);
            bench_allocations::bytes.fetch_add ((long) size, std::memory_order_relaxed);
        }
        else
        {
            bench_allocations::others.fetch_add (1, std::memory_order_relaxed);
        }
    }
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// GCC sees free() on what operator new returned once it inlines these: both are ours, on one heap.
#if defined (__GNUC__) && ! defined (__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
#if defined (__GNUC__) && ! defined (__clang__)
#pragma GCC diagnostic pop
#endif
