#pragma once

#include <atomic>

// A value with one writer and readers on any thread. Loads and stores are relaxed atomics, plain moves
// on the targets we build for; it reads and assigns like a T and copies by value, so a record that
// holds it stays copyable and assignable.
template <class T>
class Relaxed
{
public:
    constexpr Relaxed (T v = T {}) noexcept : value (v) {}
    Relaxed (const Relaxed& other) noexcept : value (other.load()) {}
    Relaxed& operator= (const Relaxed& other) noexcept { return *this = other.load(); }
    Relaxed& operator= (T v) noexcept
    {
        value.store (v, std::memory_order_relaxed);
        return *this;
    }

    T load() const noexcept { return value.load (std::memory_order_relaxed); }
    operator T() const noexcept { return load(); }

private:
    static_assert (std::atomic<T>::is_always_lock_free);
    std::atomic<T> value;
};
