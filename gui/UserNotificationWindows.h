#pragma once

#include "framework/threads/UserNotifications.h"
#include "gui/FilePicker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

// The user notifications of the plug-in: JUCE's asynchronous message box and file chooser. A call
// from another thread than the message thread is posted to it. No modal loop runs. Made on any
// thread; it holds the open chooser, so it is ended on the message thread (endOnMessageThread),
// and what was posted for it finds it gone there and does nothing.
class UserNotificationWindows : public UserNotifications
{
public:
    UserNotificationWindows();
    ~UserNotificationWindows() override;

    void showInformation (const juce::String& title, const juce::String& text) override;
    void showWarning (const juce::String& title, const juce::String& text) override;
    void showMessageThen (bool warning, const juce::String& title, const juce::String& text,
                          std::function<void()> dismissed) override;
    void askYesNo (const juce::String& title, const juce::String& text, std::function<void (bool)> answer) override;
    // The window deletes itself once the job has returned, then done runs.
    void runWithProgress (const juce::String& title, std::function<void (ProgressReport&)> work,
                          std::function<void()> done) override;
    void chooseSampleFiles (const juce::String& title, std::function<void (juce::StringArray)> answer) override;

private:
    std::unique_ptr<FilePicker> chooser;   // the open chooser, kept until it answers
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
};
