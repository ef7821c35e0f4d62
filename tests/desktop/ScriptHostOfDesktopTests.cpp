#include "services/StartupServices.h"

// The desktop tests run the processor without an interpreter.
std::unique_ptr<ScriptHost> makeBundleScriptHost()
{
    return std::make_unique<NoScripting>();
}
