#pragma once

#include <string>
#include <sys/types.h>

// A desktop of the test program's own: an X server (Xvfb) on a display number the server picks
// itself, so that test programs run side by side, with a window manager (openbox, in its packaged
// configuration) managing every window as on a user's desktop. The window manager's home and
// cache are a temporary folder. DISPLAY names the new server while the object lives.
class PrivateDesktop
{
public:
    PrivateDesktop() = default;
    ~PrivateDesktop();
    PrivateDesktop (const PrivateDesktop&) = delete;
    PrivateDesktop& operator= (const PrivateDesktop&) = delete;

    // Starts the server and the window manager and waits until the manager runs; on failure the
    // reason is in error() and nothing is left running.
    bool start();
    const std::string& error() const { return failure; }
    const std::string& display() const { return displayName; }

    static constexpr int kWidth = 1600, kHeight = 1000;

private:
    bool startServer();
    bool startWindowManager();
    bool waitForWindowManager();
    void stop();

    pid_t server = -1, windowManager = -1;
    std::string displayName, failure, sessionFolder;
};
