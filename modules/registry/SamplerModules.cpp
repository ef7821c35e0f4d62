// Module ids of the sampler, recorder and transport modules, one line per id.
// To register a class once it is built: include its header and replace `notBuilt` in its
// lines by the maker named above them.
#include "modules/registry/ModuleAreas.h"

#include "framework/graph/ModuleRegistry.h"
#include "modules/Multitracker.h"
#include "modules/Recorder.h"
#include "modules/RecorderLabels.h"
#include "modules/RecorderTransport.h"
#include "modules/sampler/MmSampler.h"

const std::vector<ModuleRegistration>& samplerModules()
{
    static const std::vector<ModuleRegistration> registrations {
        // makeWithoutId<MmSampler>
        { 184, makeWithoutId<MmSampler> },

        // makeParentFlag<Recorder>
        { 12000, makeParentFlag<Recorder> },
        { 12006, makeParentFlag<Recorder> },

        // makePlain<QrTransport>
        { 12001, makePlain<QrTransport> },

        // makePlain<QrMultitracker>
        { 12004, makePlain<QrMultitracker> },

        // makePlain<QrLabels>
        { 12005, makePlain<QrLabels> },
    };
    return registrations;
}
