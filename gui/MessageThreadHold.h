#pragma once

#include <juce_events/juce_events.h>

#include <optional>

// Holds JUCE's message thread while it lives, when the caller is another thread: what that thread
// runs (the desktop's events, repaints, timer callbacks) is not under way meanwhile, and a callback
// that was has ended. On the message thread itself it holds nothing and costs nothing.
//
// A host may create and delete the plug-in on a thread of its own: a VST3 host without its run loop
// attached calls it there while JUCE's plug-in message thread runs the desktop and every timer.
// Windows are put on the desktop and taken down, and objects with timers deleted, inside a hold.
//
// A process without a message manager has no message thread, and nothing is held (JUCE's own lock
// would wait for one for ever).
class MessageThreadHold
{
public:
    MessageThreadHold()
    {
        if (juce::MessageManager::getInstanceWithoutCreating() != nullptr)
            lock.emplace();
    }

    // Whether the message thread is held now, or there is none to hold.
    bool holds() const { return ! lock.has_value() || lock->lockWasGained(); }

private:
    std::optional<juce::MessageManagerLock> lock;
};
