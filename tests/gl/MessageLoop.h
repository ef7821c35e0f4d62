#pragma once

// Waiting on the message loop in the display tests.
#include <juce_events/juce_events.h>

inline void runLoop (int ms)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (ms);
}

// Runs the message loop until the condition holds or five seconds passed; whether it holds.
template <class Condition>
bool waitFor (Condition condition)
{
    const auto end = juce::Time::getMillisecondCounter() + 5000;
    while (! condition() && juce::Time::getMillisecondCounter() < end)
        runLoop (10);
    return condition();
}
