// Script runs on the running interpreter: what ends a script, what it reports and who may call
// _DmxApi.
#include "scripting/InterpreterOnce.h"

#include "lighting/DmxChannelArrays.h"

#include <gtest/gtest.h>

using namespace scripting_test;

// Every case runs in the same interpreter, so a case that finishes also shows that the exits and
// exceptions before it left the interpreter usable.
TEST (ScriptRun, ExceptionsAndExitsEndTheScriptOnly)
{
    struct Case
    {
        const char* source;
        // Compared with the text mainValue gives, hence the Python quotes inside the string; empty
        // skips the check in the loop.
        const char* reached;     // the last name the script set
        const char* reported;    // in standard error; empty: nothing
    };
    const Case cases[] {
        { "reached = 'raise'\nraise KeyError('no such key')\nreached = 'after'\n", "'raise'", "KeyError: 'no such key'" },
        { "import sys\nreached = 'exit'\nsys.exit(2)\nreached = 'after'\n", "'exit'", "" },
        { "reached = 'builtin exit'\nexit()\nreached = 'after'\n", "'builtin exit'", "" },
        { "reached = 'exit text'\nraise SystemExit('bye')\n", "'exit text'", "" },
        // The interpreter's own report would call the hook, and a hook that exits would end the host.
        { "import sys\nsys.excepthook = lambda *a: sys.exit(5)\nreached = 'hook'\nraise ValueError('hooked')\n",
          "'hook'", "ValueError: hooked" },
        { "reached = __file__\n", "", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.source);
        // A new capture for each case keeps one script's traceback out of the next case's text.
        CapturedStream err (2);
        EXPECT_EQ (run (c.source), PythonScriptHost::Outcome::finished);
        const auto reported = err.text();
        if (*c.reported != 0)
        {
            EXPECT_NE (reported.find (c.reported), std::string::npos) << reported;
            EXPECT_NE (reported.find ("Test.py\", line"), std::string::npos) << "the file's path names it: " << reported;
        }
        else
            EXPECT_EQ (reported, "");
        if (*c.reached != 0)
            EXPECT_EQ (mainValue ("reached"), c.reached);
    }
    // Reads what the last case left in reached, so the __file__ case has to stay at the end of the
    // table.
    EXPECT_EQ (mainValue ("reached"), "'" + programFolder().dir.getChildFile ("Macros/Test.py").getFullPathName().toStdString() + "'");
    EXPECT_EQ (mainValue ("'__file__' in globals()"), "False") << "only while the file runs";
}

TEST (ScriptRun, OnlyTheRunningScriptCallsDmxApi)
{
    // The same call is made twice within one run, so only the thread differs. The worker catches
    // its own exception to put the text in from_thread, and join makes sure it is there before the
    // script ends.
    ASSERT_EQ (run (R"(import threading, _DmxApi
from_thread = []
def call():
    try:
        _DmxApi.GetMaxNumCh()
    except Exception as e:
        from_thread.append(type(e).__name__ + ': ' + str(e))
worker = threading.Thread(target=call)
worker.start()
worker.join()
own = _DmxApi.GetMaxNumCh()
)"), PythonScriptHost::Outcome::finished);
    EXPECT_EQ (mainValue ("from_thread"), "['RuntimeError: _DmxApi.GetMaxNumCh works only on the thread of the script being run']");
    EXPECT_EQ (mainValue ("own"), std::to_string (DmxChannelArrays::shared().numChannels()));
    // The run is over here, so even the thread that got a number for own is now refused.
    EXPECT_EQ (mainValue ("_DmxApi.GetMaxNumCh()"), "RuntimeError: _DmxApi.GetMaxNumCh works only on the thread of the script being run")
        << "nor does any Python outside a run";
}

TEST (ScriptRun, MissingScriptIsSkippedWithALine)
{
    CapturedStream out (1);
    const auto missing = programFolder().dir.getChildFile ("Macros/Gone.py");
    // Calls runScriptFile directly because run() would first write the file. If this test is the
    // first to call host(), the interpreter starts while out is capturing; host() captures the
    // startup output itself, which matters for the exact comparison below.
    EXPECT_EQ (host().runScriptFile (missing.getFullPathName()), PythonScriptHost::Outcome::skipped);
    EXPECT_EQ (out.text(), "Python script " + missing.getFullPathName().toStdString() + " not found: not run\n");
}
