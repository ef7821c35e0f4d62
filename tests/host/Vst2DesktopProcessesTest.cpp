// The processes the instrument starts in its host: none, neither at an instance's start nor while
// its editor opens and closes (JUCE asks the desktop's settings of programs it would start then),
// while the host plays on a real-time audio thread; and the host's own helper processes stay the
// host's, also those the kernel hands to the thread that opens the editor.
// Compiled alone: fst's AEffect and JUCE's may not meet in one translation unit.
#include <gtest/gtest.h>

#include "host/PlainVst2Entry.h"

#include "host/ProcessState.h"
#include "host/ProgramCopies.h"
#include "services/ControllerHostApi.h"
#include "support/Eventually.h"
#include "support/HostHelpers.h"

// After fst: Xlib's macros (None, Bool) would meet its names.
#include "host/X11HostWindow.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sched.h>
#include <thread>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <string>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <vector>

using namespace hosttest;

namespace
{
HostHelpers* helpers = nullptr;

// The children of this process, running or ended unreaped, but the host's helpers.
std::vector<int> childrenOfThisProcess()
{
    std::vector<int> pids;
    const auto list = [&pids] (const std::vector<pid_t>& helperPids) {
        for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
        {
            std::ifstream children (task.path() / "children");
            for (int pid = 0; children >> pid;)
                if (std::find (helperPids.begin(), helperPids.end(), pid) == helperPids.end())
                    pids.push_back (pid);
        }
    };
    if (helpers != nullptr)
        helpers->withStarted (list);
    else
        list ({});
    return pids;
}

// Them as "pid (name) state" each.
std::string describeChildren()
{
    std::string found;
    for (const int pid : childrenOfThisProcess())
    {
        std::ifstream stat ("/proc/" + std::to_string (pid) + "/stat");
        std::string line;
        std::getline (stat, line);
        found += " " + line.substr (0, line.find (')') + 3);
    }
    return found;
}

// What a failing run left: nothing runs on once the test is over.
void endChildren()
{
    for (const int pid : childrenOfThisProcess())
    {
        kill (pid, SIGKILL);
        waitpid (pid, nullptr, 0);
    }
}

// The host's audio thread: 128-sample blocks, one a period, at real-time priority where the system
// grants it (as a DAW's), from start until stop.
class AudioThread
{
public:
    explicit AudioThread (AEffect* effect)
        : thread ([this, effect] {
              sched_param priority {};
              priority.sched_priority = 10;
              pthread_setschedparam (pthread_self(), SCHED_FIFO, &priority); // refused without the right: plays anyway
              constexpr int block = 128;
              std::vector<std::vector<float>> ins ((size_t) std::max (effect->numInputs, 0), std::vector<float> (block));
              std::vector<std::vector<float>> outs ((size_t) std::max (effect->numOutputs, 0), std::vector<float> (block));
              std::vector<float*> in, out;
              for (auto& channel : ins)
                  in.push_back (channel.data());
              for (auto& channel : outs)
                  out.push_back (channel.data());
              while (! stopping)
              {
                  effect->processReplacing (effect, in.data(), out.data(), block);
                  ++played;
                  std::this_thread::sleep_for (std::chrono::microseconds (2667));
              }
          })
    {
    }
    ~AudioThread()
    {
        stopping = true;
        thread.join();
    }
    int blocks() const { return played.load(); }

private:
    std::atomic<bool> stopping { false };
    std::atomic<int> played { 0 };
    std::thread thread;
};
} // namespace

// What a copy of this program (a host process of its own, where nothing else starts a process) does
// for the test below: two editor sessions, each in an instance of its own playing on an audio thread
// while the host's threads start helpers, then an instance that runs until it has answered a
// controlling host's call.
TEST (DesktopProcessesCopy, DISABLED_EditorSessionsThenAnInstance)
{
    forksOfThisProcess(); // counting from here
    HostWindow host;
    ASSERT_NE (host.display, nullptr);
    const auto entry = plainVst2Entry (PELLARO_VST2_SO);
    ASSERT_NE (entry, nullptr) << dlerror();
    ASSERT_EQ (describeChildren(), "");
    HostHelpers started;
    helpers = &started;

    for (int session = 0; session < 2; ++session)
    {
        SCOPED_TRACE ("editor session " + std::to_string (session));
        AEffect* effect = openAndStartPlainVst2 (entry);
        ASSERT_NE (effect, nullptr);
        {
            AudioThread audio (effect);
            const int forksBefore = forksOfThisProcess();
            const int helpersBefore = started.count();
            effect->dispatcher (effect, effEditOpen, 0, 0, reinterpret_cast<void*> (host.window), 0);
            EXPECT_TRUE (test_wait::eventually ([&] {
                effect->dispatcher (effect, effEditIdle, 0, 0, nullptr, 0);
                const Window editor = host.child();
                return editor != 0 && host.pixel (editor, 1100, 340) != 0;
            })) << "the editor drawn in the host's window";
            EXPECT_EQ (describeChildren(), "") << "the editor has opened";
            // The editor stays open while the host plays on and its helpers come and go.
            const int blocksNow = audio.blocks();
            EXPECT_TRUE (test_wait::eventually ([&] { return audio.blocks() > blocksNow + 8 && started.count() > helpersBefore + 8; }));
            effect->dispatcher (effect, effEditClose, 0, 0, nullptr, 0);
            EXPECT_EQ (forksOfThisProcess(), forksBefore) << "the host forked while its editor opened and closed";
        }
        stopAndClosePlainVst2 (effect);
    }
    helpers = nullptr;
    EXPECT_GT (started.count(), 0);
    EXPECT_EQ (started.stopAndWaitForEach(), 0) << "helpers of the host reaped by someone else";

    const int before = forksOfThisProcess();
    AEffect* effect = openAndStartPlainVst2 (entry);
    ASSERT_NE (effect, nullptr);
    ASSERT_NE (effect->user, nullptr);
    // Meanwhile a window of another program moves (on a desktop they do all the time).
    XMoveWindow (host.display, host.window, 40, 30);
    XSync (host.display, False);
    // The instance's message thread carries each call out in a pass of its own, after whatever its
    // start posted and, by the second, the move it was told of.
    const auto& api = *static_cast<const VstApiTable*> (effect->user);
    api.setLumorCtrlApi (nullptr);
    ASSERT_TRUE (test_wait::eventually ([&api] { return api.getNumShows() == 1; }));
    api.loadShow ("A");
    ASSERT_TRUE (test_wait::eventually ([&api] { return std::string (api.getLoadedShow()) == "A"; }));
    EXPECT_EQ (forksOfThisProcess(), before) << "the instance started a process";
    stopAndClosePlainVst2 (effect);
    EXPECT_EQ (describeChildren(), "");
    endChildren();
}

TEST (HostTest, Vst2InstanceAndEditorsStartNoProcessAndLeaveTheHostsHelpers)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (the test command runs one)";
    // A home of the copy's own with one show; and gsettings, were it asked the desktop's theme and
    // scale, would not answer (its schema file is a pipe nobody writes to): a copy of JUCE that
    // starts it waits a moment, in which the kernel hands the host's helpers to the waiting thread.
    const auto home = std::filesystem::path (testHome()) / "desktop-processes";
    std::filesystem::create_directories (home / "public/Shows/A/Bank");
    const auto schemas = home / "schemas";
    std::filesystem::create_directories (schemas);
    ASSERT_EQ (mkfifo ((schemas / "gschemas.compiled").c_str(), 0600), 0);

    const auto log = (home / "host.log").string();
    // A plain host: the program's own JUCE asks nothing of the desktop.
    const auto copy = startCopy ({ "--gtest_also_run_disabled_tests", "--gtest_filter=DesktopProcessesCopy.*" }, log,
                                 { "PELLARO_HOST_TEST_HOME=" + home.string(), "GSETTINGS_SCHEMA_DIR=" + schemas.string(),
                                   "PELLARO_PLAIN_X_HOST=1" });
    ASSERT_GT (copy, 0);
    EXPECT_EQ (copyFailure (copy), "") << contentsOf (log);
}
