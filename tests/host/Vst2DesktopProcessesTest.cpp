// The processes the instrument starts in its host: none at an instance's start, also after editor
// sessions, and none left behind by an editor's opening (JUCE asks the desktop's settings of
// programs it starts then, and forgets one that is slow to answer).
// Compiled alone: fst's AEffect and JUCE's may not meet in one translation unit.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include "plugin/vst2/Vst2Opcodes.h"

#include "host/ProcessState.h"
#include "host/ProgramCopies.h"
#include "services/ControllerHostApi.h"
#include "support/Eventually.h"

// After fst: Xlib's macros (None, Bool) would meet its names.
#include "host/X11HostWindow.h"

#include <atomic>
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
std::atomic<int> forks { 0 };

VstIntPtr answerVersion (AEffect*, int opcode, int, VstIntPtr, void*, float)
{
    return opcode == audioMasterVersion ? 2400 : 0;
}

using Entry = AEffect* (*) (audioMasterCallback);

AEffect* openAndStart (Entry entry)
{
    AEffect* effect = entry (reinterpret_cast<audioMasterCallback> (&answerVersion));
    if (effect == nullptr)
        return nullptr;
    effect->dispatcher (effect, effOpen, 0, 0, nullptr, 0);
    effect->dispatcher (effect, effSetSampleRate, 0, 0, nullptr, 48000.0f);
    effect->dispatcher (effect, effSetBlockSize, 0, 256, nullptr, 0);
    effect->dispatcher (effect, effMainsChanged, 0, 1, nullptr, 0);
    return effect;
}

void stopAndClose (AEffect* effect)
{
    effect->dispatcher (effect, effMainsChanged, 0, 0, nullptr, 0);
    effect->dispatcher (effect, effClose, 0, 0, nullptr, 0);
}

// The children of this process, running or ended unreaped.
std::vector<int> childrenOfThisProcess()
{
    std::vector<int> pids;
    for (const auto& task : std::filesystem::directory_iterator ("/proc/self/task"))
    {
        std::ifstream list (task.path() / "children");
        for (int pid = 0; list >> pid;)
            pids.push_back (pid);
    }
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
} // namespace

// What a copy of this program (a host process of its own, where nothing else starts a process) does
// for the test below: two editor sessions, each in an instance of its own, then an instance that
// runs until it has answered a controlling host's call.
TEST (DesktopProcessesCopy, DISABLED_EditorSessionsThenAnInstance)
{
    pthread_atfork ([] { ++forks; }, nullptr, nullptr);
    HostWindow host;
    ASSERT_NE (host.display, nullptr);
    void* lib = dlopen (PELLARO_VST2_SO, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE (lib, nullptr) << dlerror();
    auto entry = reinterpret_cast<Entry> (dlsym (lib, "VSTPluginMain"));
    ASSERT_NE (entry, nullptr);
    ASSERT_EQ (describeChildren(), "");

    for (int session = 0; session < 2; ++session)
    {
        SCOPED_TRACE ("editor session " + std::to_string (session));
        AEffect* effect = openAndStart (entry);
        ASSERT_NE (effect, nullptr);
        effect->dispatcher (effect, effEditOpen, 0, 0, reinterpret_cast<void*> (host.window), 0);
        EXPECT_TRUE (test_wait::eventually ([&] {
            effect->dispatcher (effect, effEditIdle, 0, 0, nullptr, 0);
            const Window editor = host.child();
            return editor != 0 && host.pixel (editor, 1100, 340) != 0;
        })) << "the editor drawn in the host's window";
        EXPECT_EQ (describeChildren(), "") << "the editor has opened";
        effect->dispatcher (effect, effEditClose, 0, 0, nullptr, 0);
        stopAndClose (effect);
    }

    const int before = forks.load();
    AEffect* effect = openAndStart (entry);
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
    EXPECT_EQ (forks.load(), before) << "the instance started a process";
    stopAndClose (effect);
    EXPECT_EQ (describeChildren(), "");
    endChildren();
}

TEST (HostTest, Vst2InstanceStartsNoProcessAndEditorsLeaveNone)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (the test command runs one)";
    // A home of the copy's own with one show; and gsettings, which JUCE asks the desktop's theme
    // and scale, never answers (its schema file is a pipe nobody writes to).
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
