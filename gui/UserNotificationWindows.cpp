#include "gui/UserNotificationWindows.h"

#include "gui/DesktopWindows.h"
#include "gui/PluginWindows.h"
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
        plugin_windows::showBox (icon, title, text, { "OK" }, nullptr, [dismissed = std::move (dismissed)] (int) {
            if (dismissed)
                dismissed();
        });
    });
}

// A job on a thread of its own with its window (the title, the job's status and a progress bar, no
// button) in front while it runs. The window may end before the job, with the editor: the job runs
// on to its end all the same, and what follows it still follows. Once the job has returned, the
// window goes, then what follows runs and the job deletes itself.
class ProgressJob : private juce::Thread, private juce::Timer, public UserNotifications::ProgressReport
{
public:
    ProgressJob (const juce::String& title, std::function<void (ProgressReport&)> job, std::function<void()> then)
        : juce::Thread ("Progress job"), work (std::move (job)), done (std::move (then)),
          window (juce::LookAndFeel::getDefaultLookAndFeel().createAlertWindow (title, {}, {}, {}, {},
                                                                               juce::MessageBoxIconType::NoIcon, 0, nullptr))
    {
        window->setEscapeKeyCancels (false);
        window->addProgressBarComponent (progress);
    }

    juce::AlertWindow* getAlertWindow() const { return window.get(); }

    // Starts the job, and shows its window until the job returns or the window ends with the editor.
    void launch()
    {
        startThread (juce::Thread::Priority::normal);
        startTimer (100);
        showStatus();
        window->enterModalState();
        plugin_windows::add (*window, [this] { endWindow(); });
        keeper = std::make_unique<KeepInFront> (*window);
    }

    void setStatus (const juce::String& text) override
    {
        const juce::ScopedLock sl (statusLock);
        status = text;
    }
    void setProgress (double fraction) override { progress = fraction; }

private:
    void run() override
    {
        if (work)
            work (*this);
    }

    void timerCallback() override
    {
        if (isThreadRunning())
        {
            showStatus();
            return;
        }
        stopTimer();
        endWindow();
        auto then = std::move (done);
        delete this;
        if (then)
            then();
    }

    void showStatus()
    {
        if (window == nullptr)
            return;
        const juce::ScopedLock sl (statusLock);
        window->setMessage (status);
    }

    // Out of its modal state and off the screen first, then gone: the window manager hands the
    // window it belonged to the keyboard back as the window leaves.
    void endWindow()
    {
        keeper.reset();
        if (window != nullptr)
        {
            window->exitModalState (1);
            window->setVisible (false);
        }
        window.reset();
    }

    std::function<void (ProgressReport&)> work;
    std::function<void()> done;
    double progress = 0.0;
    juce::CriticalSection statusLock;
    juce::String status;
    std::unique_ptr<juce::AlertWindow> window;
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
        plugin_windows::showBox (juce::MessageBoxIconType::QuestionIcon, title, text, { "Yes", "No" }, nullptr,
                                 [answer = std::move (answer)] (int result) {
                                     if (answer)
                                         answer (result != 0);
                                 });
    });
}

void UserNotificationWindows::runWithProgress (const juce::String& title, std::function<void (ProgressReport&)> work,
                                               std::function<void()> done)
{
    postToMessageThread ([title, work = std::move (work), done = std::move (done)]() mutable {
        // The window belongs to the window in front of it (the media window behind an import, the
        // editor's host window): the window manager keeps it in front of that one while it shows.
        auto* owner = currentOwnerWindow();
        auto* job = new ProgressJob (title, std::move (work), std::move (done));
        if (auto* window = job->getAlertWindow(); window != nullptr && owner != nullptr)
            belongTo (*window, *owner);
        job->launch();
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
