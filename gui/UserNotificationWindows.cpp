#include "gui/UserNotificationWindows.h"

#include "gui/DesktopWindows.h"
#include "gui/WindowOwner.h"

namespace
{
// Runs f now on the message thread, or posts it there, with the desktop readied for its window.
void postToMessageThread (std::function<void()> f)
{
    auto withDesktop = [f = std::move (f)] {
        readyDesktopForWindows();
        f();
    };
    if (juce::MessageManager::existsAndIsCurrentThread())
        withDesktop();
    else
        juce::MessageManager::callAsync (std::move (withDesktop));
}

void showNotificationBox (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text,
                          std::function<void()> dismissed = {})
{
    postToMessageThread ([icon, title, text, dismissed = std::move (dismissed)]() mutable {
        juce::AlertWindow::showMessageBoxAsync (icon, title, text, "OK", nullptr,
                                                juce::ModalCallbackFunction::create ([dismissed = std::move (dismissed)] (int) {
                                                    if (dismissed)
                                                        dismissed();
                                                }));
    });
}

// The job's window: shown while the job's thread runs, gone (deleting itself) once it returned.
class ProgressJobWindow : public juce::ThreadWithProgressWindow, public UserNotifications::ProgressReport
{
public:
    ProgressJobWindow (const juce::String& title, std::function<void (ProgressReport&)> job, std::function<void()> then)
        : juce::ThreadWithProgressWindow (title, true, false, 10000), work (std::move (job)), done (std::move (then))
    {
    }

    void run() override
    {
        if (work)
            work (*this);
    }

    void setStatus (const juce::String& text) override { setStatusMessage (text); }
    void setProgress (double fraction) override { juce::ThreadWithProgressWindow::setProgress (fraction); }

    // Its window stays in front of our other windows while it shows.
    void keepInFront()
    {
        if (auto* window = getAlertWindow())
            keeper = std::make_unique<KeepInFront> (*window);
    }

    void threadComplete (bool) override
    {
        keeper.reset();
        auto then = std::move (done);
        delete this;
        if (then)
            then();
    }

private:
    std::function<void (ProgressReport&)> work;
    std::function<void()> done;
    std::unique_ptr<KeepInFront> keeper;
};
} // namespace

UserNotificationWindows::UserNotificationWindows() = default;

UserNotificationWindows::~UserNotificationWindows() = default;

void UserNotificationWindows::showInformation (const juce::String& title, const juce::String& text)
{
    showNotificationBox (juce::MessageBoxIconType::InfoIcon, title, text);
}

void UserNotificationWindows::showWarning (const juce::String& title, const juce::String& text)
{
    showNotificationBox (juce::MessageBoxIconType::WarningIcon, title, text);
}

void UserNotificationWindows::showMessageThen (bool warning, const juce::String& title, const juce::String& text,
                                               std::function<void()> dismissed)
{
    showNotificationBox (warning ? juce::MessageBoxIconType::WarningIcon : juce::MessageBoxIconType::InfoIcon, title,
                         text, std::move (dismissed));
}

void UserNotificationWindows::askYesNo (const juce::String& title, const juce::String& text, std::function<void (bool)> answer)
{
    postToMessageThread ([title, text, answer = std::move (answer)]() mutable {
        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::QuestionIcon, title, text, "Yes", "No", nullptr,
                                            juce::ModalCallbackFunction::create ([answer = std::move (answer)] (int result) {
                                                if (answer)
                                                    answer (result != 0);
                                            }));
    });
}

void UserNotificationWindows::runWithProgress (const juce::String& title, std::function<void (ProgressReport&)> work,
                                               std::function<void()> done)
{
    postToMessageThread ([title, work = std::move (work), done = std::move (done)]() mutable {
        // The window belongs to the window in front of it (the media window behind an import, the
        // editor's host window): the window manager keeps it in front of that one while it shows.
        auto* owner = currentOwnerWindow();
        auto* job = new ProgressJobWindow (title, std::move (work), std::move (done));
        if (auto* window = job->getAlertWindow(); window != nullptr && owner != nullptr)
            belongTo (*window, *owner);
        job->launchThread (juce::Thread::Priority::normal);
        job->keepInFront();
    });
}

void UserNotificationWindows::chooseSampleFiles (const juce::String& title, std::function<void (juce::StringArray)> answer)
{
    std::weak_ptr<bool> living = alive;
    auto open = [this, living, title, answer = std::move (answer)]() mutable {
        if (living.expired())
            return;
        readyDesktopForWindows();
        chooser = pickFiles (title, juce::File(), "*.wav;*.WAV;*.aif;*.AIF;*.aiff;*.AIFF",
                             [answer = std::move (answer)] (juce::Array<juce::File> files) {
                                 juce::StringArray paths;
                                 for (const auto& file : files)
                                     paths.add (file.getFullPathName());
                                 if (answer)
                                     answer (paths);
                             });
    };
    if (juce::MessageManager::existsAndIsCurrentThread())
        open();
    else
        juce::MessageManager::callAsync (std::move (open));
}
