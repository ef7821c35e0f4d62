#pragma once

#include "scripting/ScriptingSupport.h"
#include "support/PresetFakes.h"

#include "framework/files/PublicDir.h"
#include "lighting/DmxChannelArrays.h"

// The interpreter of this test program, started once with a public folder of its own; tests run
// their scripts through host().
namespace scripting_test
{
// One universe, whichever test first makes the process-wide channel state.
inline const bool oneUniverse = (DmxChannelArrays::configureUniverses (1), true);

inline TempFolder& programFolder()
{
    static TempFolder folder;
    return folder;
}

inline PythonScriptHost& host()
{
    static PythonScriptHost* started = []
    {
        installDir = programFolder().dir.getFullPathName();
        auto* h = new PythonScriptHost (ampleBound());
        CapturedStream quiet (1);
        h->startAndRunStartupScript();
        return h;
    }();
    return *started;
}

// Runs source as a script file in the program's folder.
inline PythonScriptHost::Outcome run (const std::string& source, const juce::String& name = "Test.py")
{
    auto& h = host();
    return h.runScriptFile (writeScript (programFolder().dir.getChildFile ("Macros/" + name), source));
}
} // namespace scripting_test
