#include "services/StartupServices.h"

// The processor built into this program runs without scripting: the program holds no interpreter of
// its own, so each bundle it loads has to make the one it brings work on its own.
std::unique_ptr<ScriptHost> makeBundleScriptHost()
{
    return std::make_unique<NoScripting>();
}
