#include "plugin/core/StartupServices.h"

// The editor tests run the processor without an interpreter.
std::unique_ptr<ScriptHost> makeBundleScriptHost()
{
    return std::make_unique<NoScripting>();
}
