#pragma once

#include "framework/threads/UserNotifications.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <utility>

namespace desktop
{
// The plug-in's own notifications, each progress job held on its worker thread until released: the
// window, its thread and what follows are the plug-in's.
class HeldProgressJobs : public UserNotifications
{
public:
    explicit HeldProgressJobs (UserNotifications& windows) : inner (windows) {}
    ~HeldProgressJobs() override { gate->open(); }

    void showInformation (const juce::String& t, const juce::String& text) override { inner.showInformation (t, text); }
    void showWarning (const juce::String& t, const juce::String& text) override { inner.showWarning (t, text); }
    void showMessageThen (bool warning, const juce::String& t, const juce::String& text, std::function<void()> dismissed) override
    {
        inner.showMessageThen (warning, t, text, std::move (dismissed));
    }
    void askYesNo (const juce::String& t, const juce::String& text, std::function<void (bool)> answer) override
    {
        inner.askYesNo (t, text, std::move (answer));
    }
    void chooseSampleFiles (const juce::String& t, std::function<void (juce::StringArray)> answer) override
    {
        inner.chooseSampleFiles (t, std::move (answer));
    }
    void runWithProgress (const juce::String& t, std::function<void (ProgressReport&)> work, std::function<void()> done) override
    {
        inner.runWithProgress (t, [held = gate, work = std::move (work)] (ProgressReport& report) {
            held->wait();
            work (report);
        }, std::move (done));
    }

    // Lets the jobs held so far run; the next ones wait again.
    void release() { std::exchange (gate, std::make_shared<Gate>())->open(); }

private:
    struct Gate
    {
        void wait()
        {
            std::unique_lock<std::mutex> held (lock);
            opened.wait (held, [this] { return isOpen; });
        }
        void open()
        {
            {
                const std::lock_guard<std::mutex> held (lock);
                isOpen = true;
            }
            opened.notify_all();
        }
        std::mutex lock;
        std::condition_variable opened;
        bool isOpen = false;
    };
    UserNotifications& inner;
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
};

// While it lives, the processor's notifications (those installed when it was made) hold their
// progress jobs; letGo lets them run and puts the processor's own back.
struct ProgressJobsHeld
{
    ProgressJobsHeld() : plugins (&UserNotifications::current()), jobs (*plugins) { UserNotifications::install (&jobs); }
    ~ProgressJobsHeld() { letGo(); }

    void letGo()
    {
        jobs.release();
        if (&UserNotifications::current() == &jobs)
            UserNotifications::install (plugins);
    }

    UserNotifications* plugins;
    HeldProgressJobs jobs;
};
} // namespace desktop
