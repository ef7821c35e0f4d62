/*
 * Implements a recursive mutex that, while metering is on, records how long threads wait for it
 * and hold it, and where in the source they took it. Entering stamps the start of the outermost
 * hold; leaving turns that stamp into wall and CPU times, kept as maxima in a slot per thread and
 * as totals per call site. Depth and hold stamps are plain fields touched only while the mutex is
 * held, whereas slots and sites are atomics, so the figures are read without taking the lock.
 */
#include "framework/threads/MeteredLock.h"

#include <chrono>
#include <time.h>

namespace
{
int64_t lockClockNs() noexcept
{
    return std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
}

int64_t threadCpuNs() noexcept
{
    // CPU time leaves out the stretches in which the thread was descheduled, so a hold long by the
    // wall clock but short here was mostly spent not running.
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (int64_t) t.tv_sec * 1'000'000'000 + t.tv_nsec;
}

// Raises a longest figure and, when it rose, the place it belongs to.
void raise (std::atomic<int64_t>& longest, int64_t ns, std::atomic<const char*>& function, std::atomic<int>& line,
            const char* where, int whereLine) noexcept
{
    // A failed exchange reloads seen: with ns 700 against 500, if another thread stores 900 first,
    // the loop ends and the place stays untouched.
    int64_t seen = longest.load (std::memory_order_relaxed);
    while (ns > seen)
    {
        if (longest.compare_exchange_weak (seen, ns, std::memory_order_relaxed))
        {
            function.store (where, std::memory_order_relaxed);
            line.store (whereLine, std::memory_order_relaxed);
            return;
        }
    }
}
} // namespace

MeteredLock::MeteredLock()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init (&attributes);
    // Recursive, because enter may be called again by the holder; depth counts those levels.
    pthread_mutexattr_settype (&attributes, PTHREAD_MUTEX_RECURSIVE);
    // A holder inherits the priority of a more urgent thread waiting for it.
    pthread_mutexattr_setprotocol (&attributes, PTHREAD_PRIO_INHERIT);
    pthread_mutex_init (&mutex, &attributes);
    pthread_mutexattr_destroy (&attributes);
}

MeteredLock::~MeteredLock()
{
    pthread_mutex_destroy (&mutex);
}

void MeteredLock::enter (const char* function, int line) const noexcept
{
    if (! isMetering())
    {
        pthread_mutex_lock (&mutex);
        ++depth;
        return;
    }

    const int64_t asked = lockClockNs();
    pthread_mutex_lock (&mutex);
    // Only the outermost enter is timed; a nested one keeps the first caller's stamp and place.
    if (depth++ > 0)
        return;

    const int64_t now = lockClockNs();
    holdStartNs = now;
    holdStartCpuNs = threadCpuNs();
    holdFunction = function;
    holdLine = line;
    if (auto* slot = slotOfThisThread())
        raise (slot->longestWaitNs, now - asked, slot->waitFunction, slot->waitLine, holdFunction, holdLine);
}

void MeteredLock::exit() const noexcept
{
    // A hold that began before the meter was switched on has no start to measure from.
    if (--depth == 0 && isMetering() && holdStartNs != 0)
    {
        const int64_t held = lockClockNs() - holdStartNs;
        const int64_t heldCpu = threadCpuNs() - holdStartCpuNs;
        if (auto* slot = slotOfThisThread())
        {
            raise (slot->longestHoldNs, held, slot->holdFunction, slot->holdLine, holdFunction, holdLine);
            raise (slot->longestHoldCpuNs, heldCpu, slot->cpuHoldFunction, slot->cpuHoldLine, holdFunction, holdLine);
            slot->holds.fetch_add (1, std::memory_order_relaxed);
        }
        countAtSite (holdFunction, holdLine, heldCpu);
    }
    // Cleared even with the meter off, otherwise a later unmetered hold could be measured from
    // this old start.
    if (depth == 0)
        holdStartNs = 0;
    pthread_mutex_unlock (&mutex);
}

MeteredLock::Slot* MeteredLock::slotOfThisThread() const noexcept
{
    const auto me = juce::Thread::getCurrentThreadId();
    for (auto& s : slots)
    {
        // A thread meets its own slot or claims the first free one; losing the exchange to another
        // thread just moves the search on.
        auto owner = s.thread.load (std::memory_order_acquire);
        if (owner == me)
            return &s;
        if (owner == nullptr && s.thread.compare_exchange_strong (owner, me, std::memory_order_acq_rel))
            return &s;
    }
    return nullptr; // more threads than slots: not measured
}

void MeteredLock::countAtSite (const char* function, int line, int64_t cpuNs) const noexcept
{
    for (auto& s : sites)
    {
        // Sites match on the function's pointer, not its text, together with the line. When every
        // place belongs to another site, the hold goes uncounted here.
        auto* f = s.function.load (std::memory_order_acquire);
        if (f == nullptr)
        {
            // Claims the empty place; the line is set before anyone can match on the function.
            if (! s.function.compare_exchange_strong (f, function, std::memory_order_acq_rel))
            {
                if (f != function || s.line.load (std::memory_order_acquire) != line)
                    continue;
            }
            else
                s.line.store (line, std::memory_order_release);
        }
        else if (f != function || s.line.load (std::memory_order_acquire) != line)
            continue;
        s.holds.fetch_add (1, std::memory_order_relaxed);
        s.cpuNs.fetch_add (cpuNs, std::memory_order_relaxed);
        return;
    }
}

int MeteredLock::siteFigures (SiteFigures* out, int capacity) const noexcept
{
    int n = 0;
    for (const auto& s : sites)
    {
        const uint64_t holds = s.holds.load();
        if (n >= capacity || s.function.load() == nullptr || holds == 0)
            continue;
        // Nanoseconds become mean microseconds per hold: 10000 ns over 4 holds gives 2.5.
        out[n++] = { s.function.load(), s.line.load(), holds, (double) s.cpuNs.load() * 0.001 / (double) holds };
    }
    return n;
}

void MeteredLock::resetFigures() noexcept
{
    for (auto& s : sites)
    {
        s.holds = 0;
        s.cpuNs = 0;
        s.line = 0;
        // The function goes last, since null marks the place as free to claim; its counts are zero
        // by then.
        s.function = nullptr;
    }
    for (auto& s : slots)
    {
        s.longestHoldNs = 0;
        s.holdFunction = "";
        s.holdLine = 0;
        s.longestHoldCpuNs = 0;
        s.cpuHoldFunction = "";
        s.cpuHoldLine = 0;
        s.longestWaitNs = 0;
        s.waitFunction = "";
        s.waitLine = 0;
        s.holds = 0;
        s.thread = nullptr;
    }
}

MeteredLock::ThreadFigures MeteredLock::figuresFrom (const Slot& s) noexcept
{
    ThreadFigures f;
    f.thread = s.thread.load();
    f.longestHoldUs = (double) s.longestHoldNs.load() * 0.001;
    f.holdFunction = s.holdFunction.load();
    f.holdLine = s.holdLine.load();
    f.longestHoldCpuUs = (double) s.longestHoldCpuNs.load() * 0.001;
    f.cpuHoldFunction = s.cpuHoldFunction.load();
    f.cpuHoldLine = s.cpuHoldLine.load();
    f.longestWaitUs = (double) s.longestWaitNs.load() * 0.001;
    f.waitFunction = s.waitFunction.load();
    f.waitLine = s.waitLine.load();
    f.holds = s.holds.load();
    return f;
}

MeteredLock::ThreadFigures MeteredLock::figuresOf (juce::Thread::ThreadID thread) const noexcept
{
    // Null is refused because unclaimed slots hold it and would match.
    for (const auto& s : slots)
        if (thread != nullptr && s.thread.load() == thread)
            return figuresFrom (s);
    return {};
}

int MeteredLock::allFigures (ThreadFigures* out, int capacity) const noexcept
{
    int n = 0;
    for (const auto& s : slots)
        if (n < capacity && s.thread.load() != nullptr)
            out[n++] = figuresFrom (s);
    return n;
}
