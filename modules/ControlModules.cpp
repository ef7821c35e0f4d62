/*
 * Picks the class by a switch on the id and returns a new heap object on each match; the two
 * limiter cases differ only in the stereo flag they pass.
 */
#include "modules/ControlModules.h"

#include "modules/XYControl.h"
#include "modules/limit.h"

ADspModule* createControlModule (CompoundModule* parent, int32_t id, uint32_t sampleRate)
{
    const auto rate = (double) sampleRate;
    switch (id)
    {
        case LimiterModule::kStereoId: return new LimiterModule (id, "Limiter", rate, true, parent);
        case LimiterModule::kMonoId: return new LimiterModule (id, "Limiter", rate, false, parent);
        case XYControl::kModuleId: return new XYControl ("X-Y Control", rate, parent);
        default: return nullptr;
    }
}
