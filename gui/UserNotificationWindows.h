#pragma once

#include "framework/threads/UserNotifications.h"
#include "gui/FilePicker.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class StatusParam;

// The user notifications of the plug-in: JUCE's asynchronous message box and file chooser. A call
// from another thread than the message thread is posted to it. No modal loop runs. Made on any
// thread; it holds the open chooser, so it is ended on the message thread (endOnMessageThread).
//
// The plug-in's windows belong to its editor: made for an editor (forAnEditor), it opens windows
// only while one is open (editorOpened .. editorClosed). Asked meanwhile, nothing opens a window: a
// message is kept for the next editor, in its status line and in a box (keepFor); a question is
// answered as a dismissed one is ("No"), and the next editor says it was not asked; a progress job
// runs without a window, and what follows it still follows; a choice of files is cancelled. Once
// the instance has ended (end), nothing posted for it shows, is kept or is answered any more.
// Whether a call opens a window is decided on the message thread, as it opens.
class UserNotificationWindows : public UserNotifications
{
public:
    // Opens a window whenever asked (a program of its own, a test).
    UserNotificationWindows();
    ~UserNotificationWindows() override;

    // Opens windows only while an editor is open.
    static std::unique_ptr<UserNotificationWindows> forAnEditor();

    // The editor opened or closed. Message thread.
    void editorOpened();
    void editorClosed();
    // The status text that keeps messages for the next editor (the engine's root's); what was kept
    // before it was given goes there now (the engine's start-up sends before it exists). Null stops
    // keeping. Any thread.
    void keepFor (StatusParam* status);
    // The instance has ended: once this returns, nothing is kept, shown or answered any more (a
    // message being kept has gone to the status text). Any thread.
    void end();

    void showInformation (const juce::String& title, const juce::String& text) override;
    void showWarning (const juce::String& title, const juce::String& text) override;
    void showMessageThen (bool warning, const juce::String& title, const juce::String& text,
                          std::function<void()> dismissed) override;
    void askYesNo (const juce::String& title, const juce::String& text, std::function<void (bool)> answer) override;
    // The window deletes itself once the job has returned, then done runs.
    void runWithProgress (const juce::String& title, std::function<void (ProgressReport&)> work,
                          std::function<void()> done) override;
    void chooseSampleFiles (const juce::String& title, std::function<void (juce::StringArray)> answer) override;

    struct State;

private:
    explicit UserNotificationWindows (bool onlyWithAnEditor);

    std::shared_ptr<State> state;
};
