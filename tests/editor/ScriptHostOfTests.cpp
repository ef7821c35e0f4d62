#include "EditorFixture.h"
#include "services/StartupServices.h"

std::vector<juce::String>& scriptsRun()
{
    static std::vector<juce::String> paths;
    return paths;
}

// The editor tests run the processor without an interpreter: scripts are only recorded.
std::unique_ptr<ScriptHost> makeBundleScriptHost()
{
    struct RecordingScripts : NoScripting
    {
        void runScript (const juce::String& path) override { scriptsRun().push_back (path); }
    };
    return std::make_unique<RecordingScripts>();
}
