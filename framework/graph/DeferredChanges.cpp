/*
 * Captures each change with the value its parameter had at that moment, then hands the kept batch
 * over in one copy, so replaying it needs no lock.
 */
#include "framework/graph/DeferredChanges.h"

#include "framework/graph/ADspParam.h"

#include <algorithm>

DeferredChanges::Entry DeferredChanges::entryFor (Observable* source, ObsReason reason) noexcept
{
    auto* param = dynamic_cast<ADspParam*> (source);
    const bool hasValue = param != nullptr && ! param->smoothing;
    // A smoothing parameter gets no stored value, so putBack leaves its ramp alone.
    return { source, reason, hasValue ? param->value : 0.0f, hasValue };
}

void DeferredChanges::putBack (const Entry& e) noexcept
{
    if (e.hasValue)
        static_cast<ADspParam*> (e.source)->value = e.value;
}

DeferredChanges::KeptValue::KeptValue (Observable* source) : entry (entryFor (source, obsGeneric)) {}

DeferredChanges::KeptValue::~KeptValue()
{
    putBack (entry);
}

void DeferredChanges::keep (Observable* source, ObsReason reason) noexcept
{
    const auto e = entryFor (source, reason);
    const juce::SpinLock::ScopedLockType sl (lock);
    const auto begin = queue.begin(), end = queue.begin() + (std::ptrdiff_t) count;
    // Entries with a value skip this merge: a button's 1 and then 0 stay two entries in order.
    if (! e.hasValue && std::any_of (begin, end, [&e] (const Entry& k) { return k.source == e.source && k.reason == e.reason; }))
        return;
    if (count < capacity)
        queue[count++] = e;
}

bool DeferredChanges::pending() noexcept
{
    const juce::SpinLock::ScopedLockType sl (lock);
    return count > 0;
}

size_t DeferredChanges::take() noexcept
{
    const juce::SpinLock::ScopedLockType sl (lock);
    const size_t n = count;
    // Copying into work lets the lock go before the reactions run, while keep() refills queue from
    // index 0.
    std::copy_n (queue.begin(), n, work.begin());
    count = 0;
    return n;
}
