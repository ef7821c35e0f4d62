#pragma once

#include "services/StartupServices.h"

#include <juce_core/juce_core.h>

#include <chrono>

class ScriptThread;

// The embedded Python interpreter: one per process, started by the first working instance and
// never shut down. Scripts run in the interpreter's __main__, one at a time, on a script thread of
// their own; the thread that asks for a run waits for it at most runBound and meanwhile performs
// the engine changes the script asks for through _DmxApi. A run that overstays its bound is
// abandoned: its caller goes on, its _DmxApi calls raise TimeoutError and change nothing, and its
// Python code gets TimeoutError at its next line.
class PythonScriptHost : public ScriptHost
{
public:
    static constexpr std::chrono::milliseconds kRunBound { 5000 };

    struct Options
    {
        std::chrono::milliseconds runBound = kRunBound;
        // The interpreter's home; empty: where the system's Python has its standard library.
        // Only the start that initialises the interpreter uses it.
        juce::String home;
    };

    enum class Outcome
    {
        finished,     // the script ran (raising or not)
        skipped,      // the file could not be read or holds no script
        timedOut,     // abandoned at the bound
        refused,      // a script still runs
        unavailable   // the interpreter did not start
    };

    PythonScriptHost();
    explicit PythonScriptHost (Options options);

    // Prints the version line, starts the interpreter the first time in the process, puts the
    // macro folders on sys.path and runs getPublicDir() + "/Macros/System/Startup.py".
    void startAndRunStartupScript() override;
    // Runs a script file for the Macros menu; refusals and timeouts show on the root's status text.
    void runScript (const juce::String& path) override;

    // Runs a script file (full path) and says how it went; a refusal, an unavailable interpreter
    // or a timeout is also reported on the root's status text (standard output without a root).
    Outcome runScriptFile (const juce::String& path);

    // "ORU Python Version : " and the interpreter's version text.
    static juce::String versionLine();

private:
    Options options;
};

// The thread every script of this bundle runs on (the _DmxApi functions hand their engine changes
// to its waiting caller).
ScriptThread& pythonScriptThread();
