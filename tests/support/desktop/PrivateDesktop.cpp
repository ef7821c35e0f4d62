#include "support/desktop/PrivateDesktop.h"
#include "support/desktop/XDesktop.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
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
    int fds[2];
    if (pipe (fds) != 0)
    {
        failure = "no pipe for the X server's display number";
        return false;
    }
    // -displayfd: the server takes the first free display number and writes it when it accepts
    // connections. Local connections only.
    // PELLARO_DESKTOP_WITHOUT_OPENGL=1: a server without GLX, as some remote desktops are.
    const auto size = std::to_string (kWidth) + "x" + std::to_string (kHeight) + "x24";
    std::vector<std::string> arguments { "Xvfb", "-displayfd", std::to_string (fds[1]), "-screen", "0", size,
                                         "-nolisten", "tcp", "-noreset" };
    if (const char* without = std::getenv ("PELLARO_DESKTOP_WITHOUT_OPENGL"); without != nullptr && std::string (without) == "1")
        arguments.insert (arguments.end(), { "-extension", "GLX" });
    server = launch (arguments, {}, fds[1], false);
    close (fds[1]);
    std::string number;
    char c = 0;
    // Returns when the server wrote its number or ended (end of file).
    while (true)
    {
        const auto got = read (fds[0], &c, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0 || c == '\n')
            break;
        number += c;
    }
    close (fds[0]);
    if (number.empty() || ! stillRunning (server))
    {
        failure = "Xvfb did not start (package xvfb, scripts/install-deps.sh)";
        return false;
    }
    displayName = ":" + number;
    setenv ("DISPLAY", displayName.c_str(), 1);
    return true;
}

bool PrivateDesktop::startWindowManager()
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

bool PrivateDesktop::waitForWindowManager()
{
    desktop::XDesktop x; // on the new server: DISPLAY names it now
    if (! x.connected())
    {
        failure = "cannot connect to the new X server " + displayName;
        return false;
    }
    // The wait ends once the manager runs, or when it ends; the bound only catches a manager that
    // hangs.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes (2);
    bool running = false;
    while (! (running = x.windowManagerRunning()) && stillRunning (windowManager) && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
    if (! running)
        failure = stillRunning (windowManager) ? "openbox did not take the display" : "openbox ended at start";
    return running;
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
