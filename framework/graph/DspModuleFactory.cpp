#include "framework/graph/DspModuleFactory.h"

#include "framework/graph/ModuleRegistry.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

DspModuleFactory* DspModuleFactory::mfinst = nullptr;

namespace
{
// Deletes the factory at exit; the pointer is left as it is.
struct Guard
{
    ~Guard() { delete DspModuleFactory::mfinst; }
};

// id -> maker of every registered class that is built and stands in the table. Areas register at
// start-up while loaders may already make modules on another thread, hence the lock.
struct Makers
{
    std::mutex lock;
    std::unordered_map<DspId, ModuleMaker> byId;
};

void addMakers (Makers& m, const std::vector<ModuleRegistration>& registrations)
{
    const std::scoped_lock hold (m.lock);
    for (const auto& reg : registrations)
        if (reg.make != nullptr && DspModuleFactory::findRow (reg.id) != nullptr)
            m.byId[reg.id] = reg.make;
}

// The makers registered so far; the module graph's own classes are always there.
Makers& makers()
{
    static Makers m;
    static const bool withGraphModules = (addMakers (m, frameworkModules()), true);
    (void) withGraphModules;
    return m;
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
    auto it = std::lower_bound (all.begin(), all.end(), id,
                                [] (const ModuleIdRow& row, DspId wanted) { return row.id < wanted; });
    return it != all.end() && it->id == id ? &*it : nullptr;
}

void DspModuleFactory::registerModules (const std::vector<ModuleRegistration>& registrations)
{
    addMakers (makers(), registrations);
}

bool DspModuleFactory::isBuilt (DspId id)
{
    auto& m = makers();
    const std::scoped_lock hold (m.lock);
    return m.byId.count (id) != 0;
}

ADspModule* DspModuleFactory::createModule (CompoundModule* parent, DspId id, unsigned sampleRate)
{
    const auto* row = findRow (id);
    if (row == nullptr)
        return nullptr;
    ModuleMaker make = nullptr;
    {
        auto& m = makers();
        const std::scoped_lock hold (m.lock);
        if (auto it = m.byId.find (id); it != m.byId.end())
            make = it->second;
    }
    return make != nullptr ? make (parent, *row, sampleRate) : nullptr;
}
