// Module ids of the sampler, recorder and transport modules, one line per id.
// To register a class once it is built: include its header and replace `notBuilt` in its
// lines by the maker named above them.
#include "modules/ModuleRegistry.h"
#include "modules/sampler/MmSampler.h"

const std::vector<ModuleRegistration>& samplerModules()
{
    static const std::vector<ModuleRegistration> registrations {
        // makeWithoutId<MmSampler>
        { 184, makeWithoutId<MmSampler> },

        // makeParentFlag<Recorder>
        { 12000, notBuilt },
        { 12006, notBuilt },

        // makePlain<QrTransport>
        { 12001, notBuilt },

        // makePlain<QrMultitracker>
        { 12004, notBuilt },

        // makePlain<QrLabels>
        { 12005, notBuilt },
    };
    return registrations;
}
