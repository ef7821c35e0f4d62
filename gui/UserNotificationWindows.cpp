#include "gui/UserNotificationWindows.h"

#include "gui/DesktopWindows.h"
#include "gui/WindowAtItsSize.h"
#include "gui/PluginWindows.h"
#include "gui/WindowOwner.h"
#include "framework/graph/TypedParams.h"

#include <cstdio>
#include <mutex>
#include <utility>
#include <vector>

struct UserNotificationWindows::State
{
    // Where a call goes: a window, the next editor, or nowhere (the instance has ended).
    enum class Place
    {
        window,
        kept,
        nowhere
    };

    explicit State (bool onlyWithAnEditor) : onlyWithEditor (onlyWithAnEditor) {}

    // Message thread.
    Place placeNow()
    {
        const std::lock_guard<std::mutex> hold (lock);
        if (ended)
            return Place::nowhere;
        return ! onlyWithEditor || editorsOpen > 0 ? Place::window : Place::kept;
    }

    bool hasEnded()
    {
        const std::lock_guard<std::mutex> hold (lock);
        return ended;
    }

    // A message for the next editor: its status line's banner, and a box after those still waiting.
    void keep (const juce::String& heading, const juce::String& text)
    {
        std::printf ("%s: %s\n", heading.toRawUTF8(), text.toRawUTF8());
        const std::lock_guard<std::mutex> hold (lock);
        if (ended)
            return;
        if (status != nullptr)
            tell (*status, heading, text);
        else if (waiting.size() < kMostWaiting)
            waiting.push_back ({ heading, text });
    }

    static void tell (StatusParam& to, const juce::String& heading, const juce::String& text)
    {
        to.setValueX ("Flash:" + heading + ": " + text.replaceCharacters ("\r\n", "  "), true);
        to.sendAfterUnseen (heading + "\n" + text);
    }

    void keepFor (StatusParam* to)
    {
        const std::lock_guard<std::mutex> hold (lock);
        if (ended)
            return;
        status = to;
        if (status != nullptr)
            for (const auto& [heading, text] : std::exchange (waiting, {}))
                tell (*status, heading, text);
    }

    void end()
    {
        const std::lock_guard<std::mutex> hold (lock);
        ended = true;
        status = nullptr;
        waiting.clear();
    }

    static constexpr size_t kMostWaiting = 16;

    const bool onlyWithEditor;
    int editorsOpen = 0;                  // message thread
    std::unique_ptr<FilePicker> chooser;  // message thread: the open chooser, kept until it answers
    std::mutex lock;
    bool ended = false;                   // under lock
    StatusParam* status = nullptr;        // under lock
    std::vector<std::pair<juce::String, juce::String>> waiting; // under lock: kept before status came
};

namespace
{
using NotificationPlace = UserNotificationWindows::State::Place;

// Runs f on the message thread (at once where called there, else posted) with where the call goes,
// the desktop readied for a window; not at all once the instance has ended.
void decideOnMessageThread (std::shared_ptr<UserNotificationWindows::State> state, std::function<void (NotificationPlace)> f)
{
    auto run = [state = std::move (state), f = std::move (f)] {
        const auto place = state->placeNow();
        if (place == NotificationPlace::nowhere)
            return;
        if (place == NotificationPlace::window)
            readyDesktopForWindows();
        f (place);
    };
    if (juce::MessageManager::existsAndIsCurrentThread())
        run();
    else
        juce::MessageManager::callAsync (std::move (run));
}

void tellOrKeep (const std::shared_ptr<UserNotificationWindows::State>& state, juce::MessageBoxIconType icon,
                  const juce::String& title, const juce::String& text, std::function<void()> dismissed = {})
{
    decideOnMessageThread (state, [state, icon, title, text, dismissed = std::move (dismissed)] (NotificationPlace place) mutable {
        if (place == NotificationPlace::kept)
        {
            state->keep (title, text);
            if (dismissed)
                dismissed();
            return;
        }
        plugin_windows::showBox (icon, title, text, { "OK" }, nullptr, [dismissed = std::move (dismissed)] (int) {
            if (dismissed)
                dismissed();
        });
    });
}

// A job on a thread of its own, with its window (the title, the job's status and a progress bar, no
// button) in front while it runs, or without one. The window may end before the job, with the
// editor: the job runs on to its end all the same, and what follows it still follows (unless the
// instance has ended meanwhile). Once the job has returned, the window goes, then what follows runs
// and the job deletes itself.
class ProgressJob : private juce::Thread, private juce::Timer, public UserNotifications::ProgressReport
{
public:
    ProgressJob (std::shared_ptr<UserNotificationWindows::State> owner, const juce::String* windowTitle,
                 std::function<void (ProgressReport&)> job, std::function<void()> then)
        : juce::Thread ("Progress job"), state (std::move (owner)), work (std::move (job)), done (std::move (then))
    {
        if (windowTitle == nullptr)
            return;
        window.reset (juce::LookAndFeel::getDefaultLookAndFeel().createAlertWindow (*windowTitle, {}, {}, {}, {},
                                                                                     juce::MessageBoxIconType::NoIcon, 0, nullptr));
        window->setEscapeKeyCancels (false);
        window->addProgressBarComponent (progress);
    }

    juce::AlertWindow* getAlertWindow() const { return window.get(); }

    // Starts the job, and shows its window until the job returns or the window ends with the editor.
    void launch()
    {
        startThread (juce::Thread::Priority::normal);
        startTimer (100);
        if (window == nullptr)
            return;
        showStatus();
        window_at_its_size::renewNativeWindow (*window);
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
        auto then = state->hasEnded() ? std::function<void()>() : std::move (done);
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

    std::shared_ptr<UserNotificationWindows::State> state;
    std::function<void (ProgressReport&)> work;
    std::function<void()> done;
    double progress = 0.0;
    juce::CriticalSection statusLock;
    juce::String status;
    std::unique_ptr<juce::AlertWindow> window;
    std::unique_ptr<KeepInFront> keeper;
};
} // namespace

UserNotificationWindows::UserNotificationWindows() : UserNotificationWindows (false) {}

UserNotificationWindows::UserNotificationWindows (bool onlyWithAnEditor) : state (std::make_shared<State> (onlyWithAnEditor)) {}

UserNotificationWindows::~UserNotificationWindows()
{
    state->end();
    state->chooser.reset();
}

std::unique_ptr<UserNotificationWindows> UserNotificationWindows::forAnEditor()
{
    return std::unique_ptr<UserNotificationWindows> (new UserNotificationWindows (true));
}

void UserNotificationWindows::editorOpened()
{
    ++state->editorsOpen;
}

void UserNotificationWindows::editorClosed()
{
    state->editorsOpen = std::max (0, state->editorsOpen - 1);
}

void UserNotificationWindows::keepFor (StatusParam* status)
{
    state->keepFor (status);
}

void UserNotificationWindows::end()
{
    state->end();
}

void UserNotificationWindows::showInformation (const juce::String& title, const juce::String& text)
{
    tellOrKeep (state, juce::MessageBoxIconType::InfoIcon, title, text);
}

void UserNotificationWindows::showWarning (const juce::String& title, const juce::String& text)
{
    tellOrKeep (state, juce::MessageBoxIconType::WarningIcon, title, text);
}

void UserNotificationWindows::showMessageThen (bool warning, const juce::String& title, const juce::String& text,
                                               std::function<void()> dismissed)
{
    tellOrKeep (state, warning ? juce::MessageBoxIconType::WarningIcon : juce::MessageBoxIconType::InfoIcon, title,
                 text, std::move (dismissed));
}

void UserNotificationWindows::askYesNo (const juce::String& title, const juce::String& text, std::function<void (bool)> answer)
{
    decideOnMessageThread (state, [state = state, title, text, answer = std::move (answer)] (NotificationPlace place) mutable {
        if (place == NotificationPlace::kept)
        {
            state->keep (title, "Not asked while the editor was closed, and taken as \"No\": " + text);
            if (answer)
                answer (false);
            return;
        }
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
    decideOnMessageThread (state, [state = state, title, work = std::move (work), done = std::move (done)] (NotificationPlace place) mutable {
        auto* job = new ProgressJob (state, place == NotificationPlace::window ? &title : nullptr, std::move (work), std::move (done));
        // The window belongs to the window in front of it (the media window behind an import, the
        // editor's host window): the window manager keeps it in front of that one while it shows.
        auto* owner = place == NotificationPlace::window ? currentOwnerWindow() : nullptr;
        if (auto* window = job->getAlertWindow(); window != nullptr && owner != nullptr)
            belongTo (*window, *owner);
        job->launch();
    });
}

void UserNotificationWindows::chooseSampleFiles (const juce::String& title, std::function<void (juce::StringArray)> answer)
{
    decideOnMessageThread (state, [state = state, title, answer = std::move (answer)] (NotificationPlace place) mutable {
        if (place == NotificationPlace::kept)
        {
            if (answer)
                answer ({});
            return;
        }
        state->chooser = pickFiles (title, juce::File(), "*.wav;*.WAV;*.aif;*.AIF;*.aiff;*.AIFF",
                                    [answer = std::move (answer)] (juce::Array<juce::File> files) {
                                        juce::StringArray paths;
                                        for (const auto& file : files)
                                            paths.add (file.getFullPathName());
                                        if (answer)
                                            answer (paths);
                                    });
    });
}
