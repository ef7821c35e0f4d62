#include "support/desktop/PrivateDesktop.h"
#include "support/desktop/XDesktop.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
// Forks a program with the environment changes given as "NAME=value"; its output goes to /dev/null
// unless keepOutput. -1 when it cannot be started.
pid_t launch (const std::vector<std::string>& arguments, const std::vector<std::string>& environment, int keepFd,
              bool keepOutput)
{
    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);
    const pid_t pid = fork();
    if (pid != 0)
        return pid;
    // The child ends with the test program, however that ends (a crash, a killed test run).
    prctl (PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() == 1)
        _exit (1);
    for (const auto& e : environment)
        putenv (const_cast<char*> (e.c_str()));
    if (! keepOutput)
        if (const int null = open ("/dev/null", O_WRONLY); null >= 0)
        {
            dup2 (null, STDOUT_FILENO);
            dup2 (null, STDERR_FILENO);
        }
    for (int fd = 3; fd < 1024; ++fd)
        if (fd != keepFd)
            close (fd);
    execvp (argv[0], argv.data());
    _exit (127);
}

bool stillRunning (pid_t pid)
{
    int status = 0;
    return pid > 0 && waitpid (pid, &status, WNOHANG) == 0;
}

void end (pid_t& pid)
{
    if (pid <= 0)
        return;
    kill (pid, SIGTERM);
    int status = 0;
    waitpid (pid, &status, 0);
    pid = -1;
}

// Whether a server holds the display number, or has held it and left its lock file: its lock file,
// its socket file, or its abstract socket (which clients try first, and which a server of another
// mount namespace may hold without a file here).
bool displayNumberTaken (int number)
{
    const auto n = std::to_string (number);
    if (std::filesystem::exists ("/tmp/.X" + n + "-lock") || std::filesystem::exists ("/tmp/.X11-unix/X" + n))
        return true;
    std::ifstream sockets ("/proc/net/unix");
    const std::string abstract = " @/tmp/.X11-unix/X" + n;
    for (std::string line; std::getline (sockets, line);)
        if (line.size() >= abstract.size() && line.compare (line.size() - abstract.size(), abstract.size(), abstract) == 0)
            return true;
    return false;
}

} // namespace

PrivateDesktop::~PrivateDesktop()
{
    stop();
}

bool PrivateDesktop::start()
{
    char folder[] = "/tmp/pellaro-desktop-XXXXXX";
    if (mkdtemp (folder) == nullptr)
    {
        failure = "no temporary folder for the desktop session";
        return false;
    }
    sessionFolder = folder;
    if (startServer() && startWindowManager() && waitForWindowManager())
        return true;
    stop();
    return false;
}

bool PrivateDesktop::startServer()
{
    // PELLARO_DESKTOP_WITHOUT_OPENGL=1: a server without GLX, as some remote desktops are.
    const char* without = std::getenv ("PELLARO_DESKTOP_WITHOUT_OPENGL");
    const bool withoutOpenGl = without != nullptr && std::string (without) == "1";
    // Programs started together begin at different numbers, so they seldom try the same one.
    const int start = (int) (getpid() % kDisplayNumbers);
    for (int step = 0, tried = 0; step < kDisplayNumbers && tried < kServerAttempts; ++step)
    {
        const int number = kFirstDisplayNumber + (start + step) % kDisplayNumbers;
        if (displayNumberTaken (number))
            continue;
        ++tried;
        switch (startServerOn (number, withoutOpenGl))
        {
            case ServerStart::started:
                displayName = ":" + std::to_string (number);
                setenv ("DISPLAY", displayName.c_str(), 1);
                return true;
            case ServerStart::numberTaken:
                continue;
            case ServerStart::cannotRun:
                failure = "Xvfb cannot be run (package xvfb, scripts/install-deps.sh)";
                return false;
        }
    }
    failure = "Xvfb did not start on any free display number from :" + std::to_string (kFirstDisplayNumber);
    return false;
}

PrivateDesktop::ServerStart PrivateDesktop::startServerOn (int number, bool withoutOpenGl)
{
    int fds[2];
    if (pipe (fds) != 0)
        return ServerStart::cannotRun;
    // -displayfd: the server writes its number once it accepts connections. Local connections only.
    // Of two programs starting a server on one number, one gets the server's lock file; the other's
    // server ends at once and the program tries the next number.
    const auto size = std::to_string (kWidth) + "x" + std::to_string (kHeight) + "x24";
    std::vector<std::string> arguments { "Xvfb", ":" + std::to_string (number), "-displayfd", std::to_string (fds[1]),
                                         "-screen", "0", size, "-nolisten", "tcp", "-noreset" };
    if (withoutOpenGl)
        arguments.insert (arguments.end(), { "-extension", "GLX" });
    server = launch (arguments, {}, fds[1], false);
    close (fds[1]);
    std::string written;
    char c = 0;
    // Returns when the server wrote its number or ended (end of file).
    while (true)
    {
        const auto got = read (fds[0], &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || c == '\n')
            break;
        written += c;
    }
    close (fds[0]);
    if (! written.empty() && stillRunning (server))
        return ServerStart::started;
    int status = 0;
    if (server > 0)
        waitpid (server, &status, 0);
    server = -1;
    return WIFEXITED (status) && WEXITSTATUS (status) == 127 ? ServerStart::cannotRun : ServerStart::numberTaken;
}

bool PrivateDesktop::startWindowManager()
{
    const char* chosen = std::getenv ("PELLARO_DESKTOP_WINDOW_MANAGER");
    if (chosen != nullptr && std::string (chosen) == "i3")
        return startI3();
    return startOpenbox();
}

bool PrivateDesktop::startOpenbox()
{
    // The packaged configuration: what a user of the desktop gets before changing anything.
    std::vector<std::string> arguments { "openbox", "--sm-disable" };
    if (std::filesystem::exists ("/etc/xdg/openbox/rc.xml"))
        arguments.insert (arguments.end(), { "--config-file", "/etc/xdg/openbox/rc.xml" });
    windowManager = launch (arguments,
                            { "DISPLAY=" + displayName, "HOME=" + sessionFolder, "XDG_CONFIG_HOME=" + sessionFolder,
                              "XDG_CACHE_HOME=" + sessionFolder, "XDG_DATA_HOME=" + sessionFolder },
                            -1, false);
    if (windowManager <= 0)
    {
        failure = "openbox could not be started (package openbox, scripts/install-deps.sh)";
        return false;
    }
    return true;
}

bool PrivateDesktop::startI3()
{
    windowManagerName = "i3";
    // Every window floats at its own size, as the plug-in's host and dialogs want it; no bar.
    const auto socket = sessionFolder + "/i3-ipc";
    const auto config = sessionFolder + "/i3-config";
    std::ofstream (config) << "# i3 config file (v4)\n" // read as a first-version file otherwise
                           << "font pango:monospace 8\n"
                           << "ipc-socket " << socket << "\n"
                           << "focus_follows_mouse no\n"
                           << "for_window [all] floating enable\n";
    windowManager = launch ({ "i3", "-c", config }, { "DISPLAY=" + displayName, "HOME=" + sessionFolder,
                                                      "XDG_CONFIG_HOME=" + sessionFolder, "XDG_CACHE_HOME=" + sessionFolder,
                                                      "XDG_DATA_HOME=" + sessionFolder, "XDG_RUNTIME_DIR=" + sessionFolder },
                            -1, false);
    if (windowManager <= 0)
    {
        failure = "i3 could not be started (package i3-wm, scripts/install-deps.sh)";
        return false;
    }
    setenv ("PELLARO_DESKTOP_I3_SOCKET", socket.c_str(), 1);
    return true;
}

bool PrivateDesktop::waitForWindowManager()
{
    desktop::XDesktop x; // on the new server: DISPLAY names it now
    if (! x.connected())
    {
        failure = "cannot connect to the new X server " + displayName;
        return false;
    }
    // The wait ends once the manager runs and manages a window of ours (a manager announces itself
    // before it has finished starting, and drops a request to show a window that comes meanwhile: the
    // request is made again now and then), or when it ends; the bound only catches a manager that
    // hangs.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes (2);
    const auto waitUntil = [&] (const std::function<bool()>& condition) {
        bool holds = false;
        while (! (holds = condition()) && stillRunning (windowManager) && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        return holds;
    };
    if (! waitUntil ([&] { return x.windowManagerRunning(); }))
    {
        failure = windowManagerName + (stillRunning (windowManager) ? " did not take the display" : " ended at start");
        return false;
    }
    const auto probe = x.showProbeWindow();
    int polls = 0;
    const bool managed = waitUntil ([&] {
        if (x.isManaged (probe))
            return true;
        if (++polls % 25 == 0)
            x.showWindow (probe);
        return false;
    });
    x.destroyWindow (probe);
    if (! managed)
        failure = windowManagerName + (stillRunning (windowManager) ? " did not manage a window" : " ended at start");
    return managed;
}

void PrivateDesktop::stop()
{
    end (windowManager);
    end (server);
    if (! sessionFolder.empty())
    {
        std::error_code ignored;
        std::filesystem::remove_all (sessionFolder, ignored);
        sessionFolder.clear();
    }
}
