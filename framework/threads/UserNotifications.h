#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// What the engine tells or asks the user: messages, yes/no questions, the choice of sample files,
// and jobs that run on a worker thread behind a progress window.
// Nothing here waits for the user: each call returns at once and a choice arrives later through
// its callback, on the message thread (or never, when the chooser goes away unanswered).
//
// The plug-in installs the implementation with JUCE's asynchronous windows, which open only while
// its editor is open (without it, messages wait for the next editor); tests install a fake
// that records the messages and answers from a script. With none installed, messages go to
// standard output, every question is answered "No", every choice is cancelled, and a progress job
// runs on the calling thread.
class UserNotifications
{
public:
    // What a job behind a progress window may tell it, from the job's thread.
    class ProgressReport
    {
    public:
        virtual ~ProgressReport() = default;
        virtual void setStatus (const juce::String& text) = 0;
        virtual void setProgress (double fraction) = 0; // 0 .. 1
    };

    virtual ~UserNotifications() = default;

    // A message with the information icon, the title, the text and an "OK" button.
    virtual void showInformation (const juce::String& title, const juce::String& text) = 0;
    // The same with the warning icon.
    virtual void showWarning (const juce::String& title, const juce::String& text) = 0;
    // showWarning (warning true) or showInformation, then dismissed runs once the user has closed
    // the message (at once where no window shows it): what follows comes after the message, not
    // over it.
    virtual void showMessageThen (bool warning, const juce::String& title, const juce::String& text,
                                  std::function<void()> dismissed)
    {
        if (warning)
            showWarning (title, text);
        else
            showInformation (title, text);
        if (dismissed)
            dismissed();
    }
    // A question with the question icon, "Yes" and "No"; the answer arrives true for "Yes".
    virtual void askYesNo (const juce::String& title, const juce::String& text, std::function<void (bool)> answer) = 0;
    // Runs work on a worker thread behind a window titled so, with a progress bar and no cancel
    // button; done follows on the message thread once work has returned.
    virtual void runWithProgress (const juce::String& title, std::function<void (ProgressReport&)> work,
                                  std::function<void()> done) = 0;
    // Lets the user pick WAVE or AIFF files; the answer holds their full paths, empty when the
    // user cancelled.
    virtual void chooseSampleFiles (const juce::String& title, std::function<void (juce::StringArray)> answer) = 0;

    // The installed notifications, or the ones that print.
    static UserNotifications& current();
    // Installs notifications (not owned); null restores the ones that print. Message thread.
    static void install (UserNotifications* notifications);
};
