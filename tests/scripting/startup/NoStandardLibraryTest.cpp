// An interpreter home without a standard library: the interpreter does not start, the plug-in runs
// without scripting and says so.
#include "scripting/ScriptingSupport.h"
#include "services/ShellFixture.h"

#include "framework/graph/CompoundModule.h"
#include "framework/graph/TypedParams.h"

#include <gtest/gtest.h>

using namespace scripting_test;

using NoStandardLibrary = ShellFixture;

TEST_F (NoStandardLibrary, PluginRunsWithoutScripting)
{
    PythonScriptHost::Options options;
    options.home = root.getChildFile ("empty-home").getFullPathName();
    ASSERT_TRUE (juce::File (options.home).createDirectory());
    writeScript (publicDir.getChildFile ("Macros/System/Startup.py"), "started = True\n");

    std::string output;
    {
        CapturedStream out (1);
        auto engine = startEngine (options);
        EXPECT_NE (engine->root(), nullptr);
        output = out.text();
    }
    EXPECT_NE (output.find ("ORU Python Version : "), std::string::npos);
    EXPECT_NE (output.find ("Python scripting is not available: "), std::string::npos) << output;
    EXPECT_FALSE (Py_IsInitialized());

    // A later working instance and a script from the menu: told, not run.
    auto engine = startEngine (options);
    ASSERT_NE (engine->root(), nullptr);
    PythonScriptHost host (options);
    const auto script = writeScript (publicDir.getChildFile ("Macros/Menu.py"), "menu = True\n");
    EXPECT_EQ (host.runScriptFile (script), PythonScriptHost::Outcome::unavailable);
    EXPECT_EQ (engine->root()->errorParam->text, "Timeout:Python scripting is not available");
}
