// Module ids of the lighting engine, one line per id.
// To register a class once it is built: include its header and replace `notBuilt` in its
// lines by the maker named above them.
#include "lighting/EngineModules.h"

#include "framework/graph/ModuleRegistry.h"
#include "lighting/DmxChannel.h"
#include "lighting/DmxScript.h"
#include "lighting/DmxSequencer.h"
#include "lighting/DmxUniverse.h"
#include "lighting/GlobalDmx.h"
#include "modules/DspModules.h"

const std::vector<ModuleRegistration>& lightingModules()
{
    static const std::vector<ModuleRegistration> registrations {
        // makePlain<DmxChannel>
        { 11000, makePlain<DmxChannel> },

        // makePlain<GlobalDmx>
        { 11002, makePlain<GlobalDmx> },

        // makePlain<DmxSequencer>
        { 11003, makePlain<DmxSequencer> },

        // makePlain<DmxScript>
        { 11004, makePlain<DmxScript> },

        // makePlain<DmxUniverse>
        { 11006, makePlain<DmxUniverse> },
    };
    return registrations;
}

void registerEngineModules()
{
    registerDspModules();
    DspModuleFactory::registerModules (lightingModules());
}
