#pragma once

// Waiting on the message loop in the display tests.
#include <juce_events/juce_events.h>

inline void runLoop (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// Runs the message loop until the condition holds or the time passed; whether it holds.
template <class Condition>
bool waitFor (Condition condition, juce::uint32 ms = 5000)
{
    const auto end = juce::Time::getMillisecondCounter() + ms;
    while (! condition() && juce::Time::getMillisecondCounter() < end)
        runLoop (10);
    return condition();
}
