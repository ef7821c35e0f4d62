/*
 * Provides notifications that need no window: messages go to standard output, and callbacks run on
 * the calling thread before the call returns. current gives the installed object, or the printing
 * one while the pointer is null. install only replaces the pointer, so the installed object must
 * outlive its use.
 */
#include "framework/threads/UserNotifications.h"

#include <atomic>
#include <cstdio>

namespace
{
class PrintedNotifications : public UserNotifications
{
public:
    void showInformation (const juce::String& title, const juce::String& text) override
    {
        std::printf ("%s: %s\n", title.toRawUTF8(), text.toRawUTF8());
    }

    void showWarning (const juce::String& title, const juce::String& text) override { showInformation (title, text); }

    void askYesNo (const juce::String& title, const juce::String& text, std::function<void (bool)> answer) override
    {
        std::printf ("%s: %s (answered No)\n", title.toRawUTF8(), text.toRawUTF8());
        if (answer)
            answer (false);
    }

    void runWithProgress (const juce::String&, std::function<void (ProgressReport&)> work, std::function<void()> done) override
    {
        // silent lives in this stack frame, so work must not keep the reference once it has
        // returned.
        struct Silent : ProgressReport
        {
            void setStatus (const juce::String&) override {}
            void setProgress (double) override {}
        } silent;
        if (work)
            work (silent);
        if (done)
            done();
    }

    void chooseSampleFiles (const juce::String&, std::function<void (juce::StringArray)> answer) override
    {
        if (answer)
            answer ({});
    }
};

PrintedNotifications printed;
std::atomic<UserNotifications*> installedNotifications { nullptr };
} // namespace

UserNotifications& UserNotifications::current()
{
    // Pairs with the release store in install: a thread that sees the pointer also sees what was
    // written to the object before it was installed.
    auto* n = installedNotifications.load (std::memory_order_acquire);
    return n != nullptr ? *n : printed;
}

void UserNotifications::install (UserNotifications* notifications)
{
    installedNotifications.store (notifications, std::memory_order_release);
}
