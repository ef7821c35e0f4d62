#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <pthread.h>

// A recursive lock with priority inheritance: a thread holding it while a higher-priority thread
// (the audio thread) waits runs at that thread's priority until it lets go, so other work of the
// machine cannot stretch the wait.
//
// It can also measure how long each thread holds it and how long each thread waited
// to take it, with the place (function and line) of the longest of each. It exists to keep the
// audio thread's locks honest: tests and benchmarks switch the meter on, run the work, and read
// the figures per thread.
//
// The meter is compiled in unless PELLARO_LOCK_METER is 0 (release builds); even then it measures
// only while switched on, and a switched-off meter costs one relaxed load per lock and unlock.
// A hold is measured from its outermost enter to its matching exit; nested enters of the same
// thread add nothing.
#ifndef PELLARO_LOCK_METER
#define PELLARO_LOCK_METER 1
#endif

class MeteredLock
{
public:
    static constexpr bool meterCompiledIn = PELLARO_LOCK_METER != 0;
    static constexpr int maxThreads = 32;

    // One thread's figures, in microseconds.
    struct ThreadFigures
    {
        juce::Thread::ThreadID thread = nullptr;
        double longestHoldUs = 0.0;
        const char* holdFunction = "";
        int holdLine = 0;
        // The same in the thread's processor time: what the work under the lock cost, without the
        // time the thread stood preempted while holding it (a loaded machine).
        double longestHoldCpuUs = 0.0;
        const char* cpuHoldFunction = "";
        int cpuHoldLine = 0;
        double longestWaitUs = 0.0;
        const char* waitFunction = "";
        int waitLine = 0;
        uint64_t holds = 0;
    };

    // One place the lock is taken at, over all threads: how often and how long on average (in the
    // holding thread's processor time). Averages show which places hold the lock long by their
    // work, where a single longest hold on a loaded machine may only show a preemption.
    struct SiteFigures
    {
        const char* function = "";
        int line = 0;
        uint64_t holds = 0;
        double meanCpuUs = 0.0;
    };
    static constexpr int maxSites = 96;

    MeteredLock();
    ~MeteredLock();

    // function and line name the place of the call (filled in there by default).
    void enter (const char* function = __builtin_FUNCTION(), int line = __builtin_LINE()) const noexcept;
    void exit() const noexcept;

    class ScopedHold
    {
    public:
        explicit ScopedHold (const MeteredLock& l, const char* function = __builtin_FUNCTION(), int line = __builtin_LINE()) noexcept
            : lock (l)
        {
            lock.enter (function, line);
        }
        ~ScopedHold() { lock.exit(); }
        ScopedHold (const ScopedHold&) = delete;
        ScopedHold& operator= (const ScopedHold&) = delete;

    private:
        const MeteredLock& lock;
    };

    // Starts measuring (true) or stops. Figures already taken stay until reset.
    void setMetering (bool on) noexcept { metering.store (on && meterCompiledIn, std::memory_order_relaxed); }
    bool isMetering() const noexcept { return meterCompiledIn && metering.load (std::memory_order_relaxed); }
    // Forgets every thread's figures. Call while no thread holds or waits for the lock.
    void resetFigures() noexcept;

    // The figures of one thread (all zero when it never took the lock while metering).
    ThreadFigures figuresOf (juce::Thread::ThreadID thread) const noexcept;
    // The figures of every thread that took the lock while metering; returns how many were written.
    int allFigures (ThreadFigures* out, int capacity) const noexcept;
    // The places measured since the last reset; returns how many were written.
    int siteFigures (SiteFigures* out, int capacity) const noexcept;

private:
    struct Slot
    {
        std::atomic<juce::Thread::ThreadID> thread { nullptr };
        std::atomic<int64_t> longestHoldNs { 0 };
        std::atomic<const char*> holdFunction { "" };
        std::atomic<int> holdLine { 0 };
        std::atomic<int64_t> longestHoldCpuNs { 0 };
        std::atomic<const char*> cpuHoldFunction { "" };
        std::atomic<int> cpuHoldLine { 0 };
        std::atomic<int64_t> longestWaitNs { 0 };
        std::atomic<const char*> waitFunction { "" };
        std::atomic<int> waitLine { 0 };
        std::atomic<uint64_t> holds { 0 };
    };

    struct Site
    {
        std::atomic<const char*> function { nullptr };
        std::atomic<int> line { 0 };
        std::atomic<uint64_t> holds { 0 };
        std::atomic<int64_t> cpuNs { 0 };
    };

    Slot* slotOfThisThread() const noexcept;
    void countAtSite (const char* function, int line, int64_t cpuNs) const noexcept;
    static ThreadFigures figuresFrom (const Slot& s) noexcept;

    mutable pthread_mutex_t mutex;
    std::atomic<bool> metering { false };

    // Written only by the thread that holds the lock.
    mutable int depth = 0;
    mutable int64_t holdStartNs = 0;
    mutable int64_t holdStartCpuNs = 0;
    mutable const char* holdFunction = "";
    mutable int holdLine = 0;

    mutable std::array<Slot, maxThreads> slots;
    mutable std::array<Site, maxSites> sites;

    JUCE_DECLARE_NON_COPYABLE (MeteredLock)
};

// Runs work (i) for i = begin .. end - 1 under the lock, letting it go and taking it again whenever a
// piece of the walk has held it for pieceUs microseconds, so that a thread waiting for the lock (the
// audio thread) never waits for the whole walk. Each work (i) runs entirely under the lock; the
// other thread may see the walk half done between pieces.
template <typename Work>
void forEachInPieces (const MeteredLock& lock, int begin, int end, Work&& work, int pieceUs = 40,
                      const char* function = __builtin_FUNCTION(), int line = __builtin_LINE())
{
    using Clock = std::chrono::steady_clock;
    const auto budget = std::chrono::microseconds (pieceUs);
    for (int i = begin; i < end;)
    {
        const MeteredLock::ScopedHold hold (lock, function, line);
        const auto started = Clock::now();
        do
        {
            work (i);
            ++i;
        } while (i < end && ((i & 7) != 0 || Clock::now() - started < budget));
    }
}
