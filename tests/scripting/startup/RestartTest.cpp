// The start-up step, twice in one process: the second working instance finds the interpreter
// running and reruns the start-up script in the same __main__.
#include "scripting/ScriptingSupport.h"
#include "services/ShellFixture.h"

#include <gtest/gtest.h>

using namespace scripting_test;

using InterpreterStart = ShellFixture;

TEST_F (InterpreterStart, VersionLinePathAndStartupScriptOnEveryWorkingStart)
{
    const auto macros = publicDir.getChildFile ("Macros");
    writeScript (macros.getChildFile ("System/Startup.py"), R"(import sys, _DmxApi
starts = globals().get('starts', 0) + 1
banks_without_engine = _DmxApi.GetNumBanks()
if starts == 1:
    first_module = _DmxApi
    kept = [1, 2, 3]
def greet(name):
    return 'hello ' + name
)");
    const auto versionLine = std::string ("ORU Python Version : ") + Py_GetVersion() + "\n";
    const std::string macrosPath = publicDir.getFullPathName().toStdString() + "//Macros";

    {
        CapturedStream out (1);
        auto engine = startEngine();
        EXPECT_NE (engine->root(), nullptr);
        EXPECT_EQ (out.text().substr (0, versionLine.size()), versionLine);
    }
    EXPECT_EQ (mainValue ("starts"), "1");
    EXPECT_EQ (mainValue ("banks_without_engine"), "0") << "the engine is built after the start-up script";
    EXPECT_EQ (mainValue ("sys.path[:2]"), "['" + macrosPath + "', '" + macrosPath + "/Python']");
    // Then the standard library only: where os came from, and nothing site added.
    EXPECT_EQ (mainValue ("__import__('os').path.dirname(__import__('os').__file__) in sys.path[2:]"), "True");
    EXPECT_EQ (mainValue ("[p for p in sys.path[2:] if 'packages' in p]"), "[]");
    EXPECT_EQ (mainValue ("sys.stdin.read()"), "''");

    {
        CapturedStream out (1);
        auto engine = startEngine();
        EXPECT_NE (engine->root(), nullptr);
        EXPECT_EQ (out.text().substr (0, versionLine.size()), versionLine) << "every working start prints it";

        // A later script, as the Macros menu runs one, calls what the start-up script defined.
        PythonScriptHost host (ampleBound());
        const auto script = writeScript (macros.getChildFile ("Greet.py"), "result = greet('again')\n");
        EXPECT_EQ (host.runScriptFile (script), PythonScriptHost::Outcome::finished);
    }
    EXPECT_EQ (mainValue ("starts"), "2");
    EXPECT_EQ (mainValue ("result"), "'hello again'");
    EXPECT_EQ (mainValue ("kept"), "[1, 2, 3]");
    EXPECT_EQ (mainValue ("first_module is _DmxApi is __import__('sys').modules['_DmxApi']"), "True");
    EXPECT_EQ (mainValue ("sys.path[:2]"), "['" + macrosPath + "', '" + macrosPath + "/Python']");
}
