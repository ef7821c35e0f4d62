#pragma once

// Waiting on the message loop in the GUI tests. A loaded machine can take far longer than a quiet
// one to deliver a message or to fire a timer, so tests wait for what they need, with a generous
// bound, never for a fixed short time.
#include "support/Eventually.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <limits>
#include <memory>

namespace test_wait
{
// One fault fails a test once, where it happened. A wait bounded by at least failingBound that runs
// out means a step of the test never came (a window that never came to its size, keys that never
// landed): the wait marks it, and from then on every wait of the test looks once and gives up
// instead of spending its bound again at every later step. Off unless a fixture sets the bound (the
// desktop tests' fixture does, and clears the mark as each test starts and before it cleans up).
struct StepWatch
{
    juce::uint32 failingBound = std::numeric_limits<juce::uint32>::max();
    bool stepNeverCame = false;
};
inline StepWatch& stepWatch()
{
    static StepWatch watch;
    return watch;
}
} // namespace test_wait

inline void runLoop (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// Runs the message loop until the condition holds or the time passed; whether it held. (A condition
// read from another process, such as an X server's windows, may hold at one look and not at the
// next: the look that saw it hold is the answer.)
// After a step of the test never came, it looks once (test_wait::StepWatch).
template <class Condition>
bool waitFor (Condition condition, juce::uint32 ms = (juce::uint32) test_wait::generousBound.count())
{
    auto& watch = test_wait::stepWatch();
    if (watch.stepNeverCame)
        return condition();
    const auto end = juce::Time::getMillisecondCounter() + ms;
    while (juce::Time::getMillisecondCounter() < end)
    {
        if (condition())
            return true;
        runLoop (2);
    }
    if (condition())
        return true;
    if (ms >= watch.failingBound)
        watch.stepNeverCame = true;
    return false;
}

// Runs the message loop until every message posted before the call has been delivered, and those
// they posted in turn, a few steps deep (the queue is first in, first out): a triggerClick, the
// button's listeners, the change messages they send. Timers are not messages: wait for what they do.
inline bool deliverPostedMessages (juce::uint32 ms = (juce::uint32) test_wait::generousBound.count())
{
    for (int step = 0; step < 3; ++step)
    {
        auto delivered = std::make_shared<std::atomic<bool>> (false);
        juce::MessageManager::callAsync ([delivered] { *delivered = true; });
        if (! waitFor ([&delivered] { return delivered->load(); }, ms))
            return false;
    }
    return true;
}

// Runs the message loop until a timer of periodMs, started now, has fired `passes` times. Timers are
// called in the order they come due, so every timer of that period or a shorter one that was running
// before has fired too, at least passes - 1 times, however late a loaded machine fires them: for
// checks that a timer's passes change nothing (or only what they should).
inline bool runTimerPasses (int periodMs, int passes)
{
    struct Counter : juce::Timer
    {
        void timerCallback() override { ++fired; }
        int fired = 0;
    } counter;
    counter.startTimer (periodMs);
    const bool ran = waitFor ([&counter, passes] { return counter.fired >= passes; });
    counter.stopTimer();
    return ran;
}
