/*
 * Turns a module id into a new module object by looking it up twice: first in the id table, then
 * in a map of makers gathered once from the registration lists. Both lookups must succeed, and a
 * miss in either yields a null module instead of an error.
 */
#include "modules/DspModuleFactory.h"

#include "modules/ModuleRegistry.h"

#include <algorithm>
#include <unordered_map>

DspModuleFactory* DspModuleFactory::mfinst = nullptr;

namespace
{
// Deletes the factory at exit; the pointer is left as it is.
struct Guard
{
    ~Guard() { delete DspModuleFactory::mfinst; }
};

// id -> maker of every registered class that is built and stands in the table.
const std::unordered_map<DspId, ModuleMaker>& makers()
{
    static const auto byId = []
    {
        // When an id is registered twice, the later entry replaces the earlier one.
        std::unordered_map<DspId, ModuleMaker> m;
        for (auto* list : { &frameworkModules(), &lightingModules(), &mixingModules(), &effectModules(),
                            &controlModules(), &samplerModules() })
            for (const auto& reg : *list)
                if (reg.make != nullptr && DspModuleFactory::findRow (reg.id) != nullptr)
                    m[reg.id] = reg.make;
        return m;
    }();
    return byId;
}
} // namespace

DspModuleFactory::DspModuleFactory()
{
    className = "DspModuleFactory";
}

void DspModuleFactory::instance()
{
    static Guard guard;
    if (mfinst == nullptr)
        mfinst = new DspModuleFactory();
}

const ModuleIdRow* DspModuleFactory::findRow (DspId id)
{
    const auto all = table();
    // Binary search, so the table must stay sorted by ascending id; lower_bound stops at the next
    // larger id when the wanted one is absent, hence the equality test.
    auto it = std::lower_bound (all.begin(), all.end(), id,
                                [] (const ModuleIdRow& row, DspId wanted) { return row.id < wanted; });
    return it != all.end() && it->id == id ? &*it : nullptr;
}

bool DspModuleFactory::isBuilt (DspId id)
{
    return makers().count (id) != 0;
}

ADspModule* DspModuleFactory::createModule (CompoundModule* parent, DspId id, unsigned sampleRate)
{
    const auto* row = findRow (id);
    if (row == nullptr)
        return nullptr;
    auto it = makers().find (id);
    return it != makers().end() ? it->second (parent, *row, sampleRate) : nullptr;
}
