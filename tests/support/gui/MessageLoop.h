#pragma once

// Waiting on the message loop in the GUI tests. A loaded machine can take far longer than a quiet
// one to deliver a message or to fire a timer, so tests wait for what they need, with a generous
// bound, never for a fixed short time.
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

inline void runLoop (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// Runs the message loop until the condition holds or the time passed; whether it holds.
template <class Condition>
bool waitFor (Condition condition, juce::uint32 ms = 10000)
{
    const auto end = juce::Time::getMillisecondCounter() + ms;
    while (! condition() && juce::Time::getMillisecondCounter() < end)
        runLoop (2);
    return condition();
}

// Runs the message loop until every message posted before the call has been delivered, and those
// they posted in turn, a few steps deep (the queue is first in, first out): a triggerClick, the
// button's listeners, the change messages they send. Timers are not messages: wait for what they do.
inline bool deliverPostedMessages (juce::uint32 ms = 10000)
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
