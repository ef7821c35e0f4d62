#pragma once

#include <atomic>
#include <thread>
#include <utility>
#include <vector>

// A test's threads that run until a flag tells them to stop. However the test leaves (a failed
// ASSERT returns early too), they are told to stop and joined before anything declared ahead of
// this guard ends: declare it after what the threads use.
class StoppedThreads
{
public:
    explicit StoppedThreads (std::atomic<bool>& stopFlag) : stop (stopFlag) {}
    ~StoppedThreads() { stopAndJoin(); }
    StoppedThreads (const StoppedThreads&) = delete;
    StoppedThreads& operator= (const StoppedThreads&) = delete;

    template <typename Body>
    void start (Body&& body)
    {
        threads.emplace_back (std::forward<Body> (body));
    }

    void stopAndJoin()
    {
        stop = true;
        for (auto& t : threads)
            if (t.joinable())
                t.join();
    }

private:
    std::atomic<bool>& stop;
    std::vector<std::thread> threads;
};
