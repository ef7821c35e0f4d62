#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// What the engine tells or asks the user: an information message and the choice of sample files.
// Nothing here waits for the user: each call returns at once and a choice arrives later through
// its callback, on the message thread (or never, when the chooser goes away unanswered).
//
// The plug-in installs the implementation with JUCE's asynchronous windows; tests install a fake
// that records the messages and answers from a script. With none installed, messages go to
// standard output and every choice is cancelled.
class UserNotifications
{
public:
    virtual ~UserNotifications() = default;

    // A message with the information icon, the title, the text and an "OK" button.
    virtual void showInformation (const juce::String& title, const juce::String& text) = 0;
    // Lets the user pick WAVE or AIFF files; the answer holds their full paths, empty when the
    // user cancelled.
    virtual void chooseSampleFiles (const juce::String& title, std::function<void (juce::StringArray)> answer) = 0;

    // The installed notifications, or the ones that print.
    static UserNotifications& current();
    // Installs notifications (not owned); null restores the ones that print. Message thread.
    static void install (UserNotifications* notifications);
};
