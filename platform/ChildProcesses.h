#pragma once

#include <functional>
#include <vector>

// The processes a call on this thread starts and leaves behind: a library that forks a helper, waits
// a moment for its answer and then forgets it (the helper runs on, or ends and stays a zombie, in
// someone else's process). They are held from the call's return, each by a process descriptor that
// names that process alone, and ended when the holder goes: killed where still running, and reaped.
// Only the calling thread's own children count (the kernel lists a thread's children apart): what
// other threads (a host's) start meanwhile is left alone, and so is a child whoever started it has
// reaped before. Where the kernel lists no children per thread or has no process descriptors, it
// holds none and nothing changes.
class ChildrenStartedBy
{
public:
    // Runs the call and holds what it started and left running or unreaped.
    explicit ChildrenStartedBy (const std::function<void()>& call);
    ChildrenStartedBy() = default;
    ~ChildrenStartedBy();
    ChildrenStartedBy (ChildrenStartedBy&& other) noexcept;
    ChildrenStartedBy& operator= (ChildrenStartedBy&& other) noexcept;
    ChildrenStartedBy (const ChildrenStartedBy&) = delete;
    ChildrenStartedBy& operator= (const ChildrenStartedBy&) = delete;

    // How many it holds.
    int held() const { return (int) descriptors.size(); }
    // Kills and reaps them now.
    void end();

    // The calling thread's children, running or zombies; empty where the kernel does not list them.
    static std::vector<int> ofThisThread();

private:
    std::vector<int> descriptors;
};
