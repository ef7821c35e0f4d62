#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

class CompoundModule;

// The host's programs: the presets of the current show in load order (the root's allPresets).
// A host may set and ask about programs on any thread (a program automated on the audio thread),
// while the message thread replaces the list on a show load. So a program set is only recorded:
// the root's next background pass looks its preset up. A question asked on another thread than the
// own one (the one that built this object and refreshes it) is answered from a copy of the names,
// which every refresh brings up to date.
class HostPrograms
{
public:
    // The number the host set last (also one out of range); 0 at first and after a user edit.
    int current() const noexcept { return currentNumber.load(); }
    // Any thread, without allocating or waiting: nothing when n is the current number; otherwise n
    // becomes it and the root's next background pass loads preset n, if there is one then.
    void select (CompoundModule& root, int n) noexcept;
    void clearCurrent() noexcept { currentNumber = 0; }

    // Own thread: brings the copy of the names up to date with the root's list.
    void refresh (const CompoundModule& root);
    int count (const CompoundModule& root) const;
    // Empty out of range.
    juce::String name (const CompoundModule& root, int n) const;

private:
    bool onOwnThread() const noexcept { return std::this_thread::get_id() == owner.load(); }

    std::atomic<int> currentNumber { 0 };
    std::atomic<std::thread::id> owner { std::this_thread::get_id() };
    mutable juce::SpinLock lock;
    std::vector<std::string> names; // changed on the own thread under lock
};
