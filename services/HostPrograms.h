#pragma once

#include <atomic>

class CompoundModule;

// The host's programs: the presets of the current show in load order (the root's allPresets). A
// host may set programs on any thread (a program automated on the audio thread), while the message
// thread replaces the list on a show load. So a program set is only recorded: the root's next
// background pass looks its preset up. Their count and names come from the published copies of the
// show (services/HostStateCopies.h).
class HostPrograms
{
public:
    // The number the host set last (also one out of range); 0 at first and after a user edit.
    int current() const noexcept { return currentNumber.load(); }
    // Any thread, without allocating or waiting: nothing when n is the current number; otherwise n
    // becomes it and the root's next background pass loads preset n, if there is one then.
    void select (CompoundModule& root, int n) noexcept;
    void clearCurrent() noexcept { currentNumber = 0; }

private:
    std::atomic<int> currentNumber { 0 };
};
