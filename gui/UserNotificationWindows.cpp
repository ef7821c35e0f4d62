#include "gui/UserNotificationWindows.h"

namespace
{
// Runs f now on the message thread, or posts it there.
void postToMessageThread (std::function<void()> f)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
        f();
    else
        juce::MessageManager::callAsync (std::move (f));
}

void showNotificationBox (juce::MessageBoxIconType icon, const juce::String& title, const juce::String& text)
{
    postToMessageThread ([icon, title, text] { juce::AlertWindow::showMessageBoxAsync (icon, title, text, "OK"); });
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

    void threadComplete (bool) override
    {
        auto then = std::move (done);
        delete this;
        if (then)
            then();
    }

private:
    std::function<void (ProgressReport&)> work;
    std::function<void()> done;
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
        (new ProgressJobWindow (title, std::move (work), std::move (done)))->launchThread (juce::Thread::Priority::normal);
    });
}

void UserNotificationWindows::chooseSampleFiles (const juce::String& title, std::function<void (juce::StringArray)> answer)
{
    std::weak_ptr<bool> living = alive;
    auto open = [this, living, title, answer = std::move (answer)]() mutable {
        if (living.expired())
            return;
        chooser = std::make_unique<juce::FileChooser> (title, juce::File(), "*.wav;*.WAV;*.aif;*.AIF;*.aiff;*.AIFF");
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                                  | juce::FileBrowserComponent::canSelectMultipleItems,
                              [answer = std::move (answer)] (const juce::FileChooser& fc) {
                                  juce::StringArray paths;
                                  for (const auto& file : fc.getResults())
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
