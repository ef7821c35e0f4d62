#pragma once

#include "framework/graph/QObject.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <thread>

// The changes an observer of a module gets on a thread other than the module's own (the audio
// thread: host automation, MIDI-learned controllers), kept for the module's next background pass,
// where the reaction (list rebuilds, file writes, group edits) then runs. The module's own thread
// is the one that built it and, from its first pass on, the one that runs the passes.
//
// Keeping a change never allocates and holds a spin lock for a few instructions. A parameter's
// value is kept with its change and put back just before the reaction, so the reactions see the
// values in the order they arrived (a button pressed and released within one pass still acts).
// A ramping parameter and a notification that is not a parameter's are kept once per source and
// reason, and their reaction sees the value at the pass. A burst beyond the capacity is dropped.
class DeferredChanges
{
public:
    static constexpr size_t capacity = 64;

    DeferredChanges() = default;

    // For the observer's changed(). On another thread it keeps the change and returns false. On
    // the module's own thread it first reacts to what other threads left (the source keeps its new
    // value) and returns true: the caller reacts now, as it always did.
    template <typename React>
    bool arrive (Observable* source, ObsReason reason, React&& react)
    {
        if (std::this_thread::get_id() != owner.load (std::memory_order_relaxed))
        {
            keep (source, reason);
            return false;
        }
        if (! replaying && pending())
        {
            const KeptValue current (source);
            replay (react);
        }
        return true;
    }

    // For the module's background pass: runs react (source, reason) for each kept change in arrival
    // order. Changes kept meanwhile wait for the next pass; a call while one runs does nothing.
    template <typename React>
    void replay (React&& react)
    {
        owner.store (std::this_thread::get_id(), std::memory_order_relaxed);
        if (replaying)
            return;
        replaying = true;
        const size_t n = take();
        for (size_t i = 0; i < n; ++i)
        {
            putBack (work[i]);
            react (work[i].source, work[i].reason);
        }
        replaying = false;
    }

private:
    struct Entry
    {
        Observable* source;
        ObsReason reason;
        float value;
        bool hasValue;
    };

    // Puts a parameter's value back when it goes out of scope.
    class KeptValue
    {
    public:
        explicit KeptValue (Observable* source);
        ~KeptValue();
        KeptValue (const KeptValue&) = delete;
        KeptValue& operator= (const KeptValue&) = delete;

    private:
        Entry entry;
    };

    static Entry entryFor (Observable* source, ObsReason reason) noexcept;
    static void putBack (const Entry& e) noexcept;
    void keep (Observable* source, ObsReason reason) noexcept;
    bool pending() noexcept;
    // Moves the kept changes to work; returns their number.
    size_t take() noexcept;

    std::atomic<std::thread::id> owner { std::this_thread::get_id() };
    juce::SpinLock lock;
    std::array<Entry, capacity> queue {};   // under lock
    size_t count = 0;                       // under lock
    std::array<Entry, capacity> work {};    // the own thread's copy while it replays
    bool replaying = false;
};
