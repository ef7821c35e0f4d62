#pragma once

#include <string>
#include <sys/types.h>

// A desktop of the test program's own: an X server (Xvfb) with a window manager (openbox, in its
// packaged configuration) managing every window as on a user's desktop. With
// PELLARO_DESKTOP_WINDOW_MANAGER=i3 the manager is i3, a tiling one, with every window floating at
// its own size: it leaves a workspace by unmapping the frames of its windows and marking them
// withdrawn, while they stay mapped inside; PELLARO_DESKTOP_I3_SOCKET then names its command socket. The server takes a free
// display number from :300 to :899, far above those a user's desktop, a remote session or
// `xvfb-run -a` (from :99 up) take and apart from the host tests' own (tests/host/on-bare-x.sh:
// :150 up; displays no server holds: :900 up), so test programs run side by side and beside other
// servers. The window manager's home and cache are a temporary folder. DISPLAY names the new server
// while the object lives.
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
    static constexpr int kFirstDisplayNumber = 300, kDisplayNumbers = 600;

private:
    enum class ServerStart { started, numberTaken, cannotRun };
    bool startServer();
    ServerStart startServerOn (int number, bool withoutOpenGl);
    bool startWindowManager();
    bool startOpenbox();
    bool startI3();
    bool waitForWindowManager();
    void stop();

    static constexpr int kServerAttempts = 100;
    pid_t server = -1, windowManager = -1;
    std::string displayName, failure, sessionFolder, windowManagerName = "openbox";
};
