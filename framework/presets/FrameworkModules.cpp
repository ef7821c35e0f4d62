// Module ids of the module graph itself and the preset controller, one line per id.
// To register a class once it is built: include its header and replace `notBuilt` in its
// lines by the maker named above them.
#include "framework/graph/ModuleRegistry.h"

#include "framework/presets/PresetControl.h"
#include "framework/graph/Terminator.h"

namespace
{
// A nested compound, modulation mode off: only the top compound's mode counts.
ADspModule* makeNested (CompoundModule* p, const ModuleIdRow& r, unsigned rate)
{
    return new CompoundModule (r.defaultName, (int) rate, p, false);
}
} // namespace

const std::vector<ModuleRegistration>& frameworkModules()
{
    static const std::vector<ModuleRegistration> registrations {
        // makeFlag<TerminatorS>
        { 0, makeFlag<TerminatorS> },
        { 1, makeFlag<TerminatorS> },

        // makeFlag<Terminator>
        { 25, makeFlag<Terminator> },
        { 26, makeFlag<Terminator> },

        // makePlain<PresetControl>
        { 163, makePlain<PresetControl> },
        { 11001, makePlain<PresetControl> },

        // makeNested
        { 20002, makeNested },
    };
    return registrations;
}
