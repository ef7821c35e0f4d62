/*
 * Hands the four area lists, mixing first, to DspModuleFactory in one pass.
 */
#include "modules/DspModules.h"

#include "modules/registry/ModuleAreas.h"

void registerDspModules()
{
    for (auto* area : { &mixingModules(), &effectModules(), &controlModules(), &samplerModules() })
        DspModuleFactory::registerModules (*area);
}
