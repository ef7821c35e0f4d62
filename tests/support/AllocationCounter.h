#pragma once

// Counts the allocations of the calling thread while armed, to show that audio-thread code never
// allocates. Defines the global operator new and delete: include it in one file per test program,
// and AllocationCount.h in the others.

#include "support/AllocationCount.h"

#include <cstdlib>
#include <new>

void* operator new (std::size_t size)
{
    if (allocation::counting)
        ++allocation::count, allocation::bytes += size;
    if (auto* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// The library's nothrow forms (temporary buffers of stable sorts) free through the plain delete
// below, so they must come from the same heap.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    if (allocation::counting)
        ++allocation::count, allocation::bytes += size;
    return std::malloc (size == 0 ? 1 : size);
}

// Array forms too: sanitizer runtimes take new[] directly instead of through operator new.
void* operator new[] (std::size_t size) { return operator new (size); }
void* operator new[] (std::size_t size, const std::nothrow_t& tag) noexcept { return operator new (size, tag); }

// GCC sees free() on what operator new returned once it inlines these: both are ours, on one heap.
#if defined (__GNUC__) && ! defined (__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void operator delete (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }
#if defined (__GNUC__) && ! defined (__clang__)
#pragma GCC diagnostic pop
#endif
