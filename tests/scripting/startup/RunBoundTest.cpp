// Scripts that do not end: the caller goes on at the bound, the script stops at its next line, and
// one stuck in a long call holds the script thread, refusing new runs until it returns.
#include "scripting/ScriptingSupport.h"
#include "services/ShellFixture.h"

#include "framework/CompoundModule.h"
#include "framework/TypedParams.h"
#include "services/scripting/DmxApiActions.h"

#include <gtest/gtest.h>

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
    const auto took = timed ([&] { engine = startEngine (bound (500ms)); });
    EXPECT_LT (took, 1500ms);
    EXPECT_NE (engine->root(), nullptr);

    ASSERT_TRUE (waitUntilIdle (2s)) << "stopped at its next line";
    EXPECT_NE (err.text().find ("TimeoutError"), std::string::npos) << err.text();
    PythonScriptHost host (bound (500ms));
    const auto next = writeScript (publicDir.getChildFile ("Macros/Next.py"), "after = True\n");
    EXPECT_EQ (host.runScriptFile (next), PythonScriptHost::Outcome::finished);
    EXPECT_EQ (mainValue ("after"), "True");
}

TEST_F (RunBound, ScriptStuckInOneCallHoldsTheThreadAndChangesNothingAfterwards)
{
    // One line: the call after the sleep comes before the next line's stop.
    writeScript (publicDir.getChildFile ("Macros/System/Startup.py"),
                 "import time, _DmxApi\ntime.sleep(3); _DmxApi.LumorWrite('woke')\n");
    dmx_api::pythonBuffer.clear();
    std::unique_ptr<PluginEngine> engine;
    CapturedStream err (2);
    const auto took = timed ([&] { engine = startEngine (bound (1000ms)); });
    EXPECT_GE (took, 1000ms);
    EXPECT_LT (took, 2000ms);
    ASSERT_NE (engine->root(), nullptr);

    // The Macros menu meanwhile: refused, said on the root's status text.
    PythonScriptHost host (bound (1000ms));
    const auto menu = writeScript (publicDir.getChildFile ("Macros/Menu.py"), "menu = True\n");
    EXPECT_EQ (host.runScriptFile (menu), PythonScriptHost::Outcome::refused);
    EXPECT_EQ (engine->root()->errorParam->text, "Timeout:A script is still running");

    ASSERT_TRUE (waitUntilIdle (5s));
    EXPECT_TRUE (dmx_api::pythonBuffer.empty()) << "the woken script's call changed nothing";
    EXPECT_NE (err.text().find ("TimeoutError"), std::string::npos) << err.text();
    EXPECT_EQ (host.runScriptFile (menu), PythonScriptHost::Outcome::finished);
    EXPECT_EQ (mainValue ("menu"), "True");
}
