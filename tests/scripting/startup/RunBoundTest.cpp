// Scripts that do not end: the caller goes on at the bound, the script stops at its next line, and
// one stuck in a long call holds the script thread, refusing new runs until it returns.
#include "scripting/ScriptingSupport.h"
#include "services/ShellFixture.h"

#include "framework/graph/CompoundModule.h"
#include "framework/graph/TypedParams.h"
#include "services/scripting/DmxApiActions.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

using namespace scripting_test;
using namespace std::chrono_literals;

namespace
{
PythonScriptHost::Options bound (std::chrono::milliseconds ms)
{
    PythonScriptHost::Options options;
    options.runBound = ms;
    return options;
}

// The writer of the pipe comes and leaves, which ends a read of it waiting for one; false when no
// one waits to read it.
bool releasePipe (const juce::File& pipe)
{
    const int writer = ::open (pipe.getFullPathName().toRawUTF8(), O_WRONLY | O_NONBLOCK);
    if (writer < 0)
        return false;
    ::close (writer);
    return true;
}

template <typename Fn>
std::chrono::milliseconds timed (Fn&& fn)
{
    const auto start = std::chrono::steady_clock::now();
    fn();
    return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start);
}
} // namespace

using RunBound = ShellFixture;

TEST_F (RunBound, EndlessStartupScriptIsStoppedAndTheNextRunWorks)
{
    writeScript (publicDir.getChildFile ("Macros/System/Startup.py"), "spins = 0\nwhile True:\n    spins += 1\n");
    std::unique_ptr<PluginEngine> engine;
    CapturedStream err (2);
    // The script never ends: that start-up returns at all is the bound at work.
    const auto took = timed ([&] { engine = startEngine (bound (500ms)); });
    EXPECT_GE (took, 500ms);
    EXPECT_NE (engine->root(), nullptr);

    ASSERT_TRUE (waitUntilIdle()) << "stopped at its next line";
    EXPECT_NE (err.text().find ("TimeoutError"), std::string::npos) << err.text();
    PythonScriptHost host (ampleBound());
    const auto next = writeScript (publicDir.getChildFile ("Macros/Next.py"), "after = True\n");
    EXPECT_EQ (host.runScriptFile (next), PythonScriptHost::Outcome::finished);
    EXPECT_EQ (mainValue ("after"), "True");
}

TEST_F (RunBound, ScriptStuckInOneCallHoldsTheThreadAndChangesNothingAfterwards)
{
    // One line: the script waits in one call for a writer of a pipe, which comes only when the test
    // lets it; the call after it comes before the next line's stop. The bound leaves the script ample
    // time to reach that call.
    const auto pipe = publicDir.getChildFile ("release");
    ASSERT_TRUE (publicDir.createDirectory());
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    writeScript (publicDir.getChildFile ("Macros/System/Startup.py"),
                 "import _DmxApi; open(" + pythonLiteral (pipe) + ").read(); _DmxApi.LumorWrite('woke')\n");
    dmx_api::pythonBuffer.clear();
    std::unique_ptr<PluginEngine> engine;
    CapturedStream err (2);
    // Should the start wait for the script, the pipe is released after all, and the test fails.
    std::atomic<bool> started { false };
    std::thread watchdog ([&] {
        if (! test_wait::eventually ([&] { return started.load(); }))
            releasePipe (pipe);
    });
    const auto took = timed ([&] { engine = startEngine (bound (3000ms)); });
    started = true;
    watchdog.join();
    EXPECT_GE (took, 3000ms);
    ASSERT_NE (engine->root(), nullptr);

    // The Macros menu meanwhile: refused, said on the root's status text.
    PythonScriptHost host (ampleBound());
    const auto menu = writeScript (publicDir.getChildFile ("Macros/Menu.py"), "menu = True\n");
    EXPECT_EQ (host.runScriptFile (menu), PythonScriptHost::Outcome::refused);
    EXPECT_EQ (engine->root()->errorParam->text, "Timeout:A script is still running");

    ASSERT_TRUE (releasePipe (pipe)) << "the script does not wait in its call";
    ASSERT_TRUE (waitUntilIdle());
    EXPECT_TRUE (dmx_api::pythonBuffer.empty()) << "the woken script's call changed nothing";
    EXPECT_NE (err.text().find ("TimeoutError"), std::string::npos) << err.text();
    EXPECT_EQ (host.runScriptFile (menu), PythonScriptHost::Outcome::finished);
    EXPECT_EQ (mainValue ("menu"), "True");
}
