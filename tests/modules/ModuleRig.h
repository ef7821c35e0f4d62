#pragma once

#include "framework/graph/DspModuleFactory.h"
#include "tests/modules/SinkModule.h"

#include <algorithm>
#include <memory>
#include <vector>

// A module made by the factory with its "Out" recorded by a sink; drives the module through its
// "In" in blocks, as an upstream output would. The sink outlives the module.
template <class M>
struct ModuleRig
{
    ModuleRig (CompoundModule& root, int32_t id, unsigned rate = 44100)
        : sink (&root), m (static_cast<M*> (DspModuleFactory::createModule (&root, id, rate)))
    {
        if (stereo())
            m->stereoOutputs[0]->connectTo (sink.stereo);
        else
            m->monoOutputs[0]->connectTo (sink.mono);
    }

    bool stereo() const { return ! m->stereoInputs.empty(); }

    // One block (n may be 0, the latency probe; buffers may then be null).
    uint32_t feed (float* l, float* r, int n, uint32_t latency = 0)
    {
        if (stereo())
        {
            auto* pin = m->stereoInputs[0];
            return (pin->owner->*(pin->process)) (l, r, n, latency, false);
        }
        auto* pin = m->monoInputs[0];
        return (pin->owner->*(pin->process)) (l, n, latency, false);
    }

    uint32_t probe (uint32_t latency) { return feed (nullptr, nullptr, 0, latency); }

    // Clears the sink, then runs l (and r, or l again, on the right) through in blocks.
    void run (std::vector<float> l, std::vector<float> r = {}, int blockSize = 64)
    {
        sink.clear();
        if (r.empty())
            r = l;
        for (size_t i = 0; i < l.size(); i += (size_t) blockSize)
            feed (l.data() + i, r.data() + i, (int) std::min<size_t> ((size_t) blockSize, l.size() - i));
    }

    SinkModule sink;
    std::unique_ptr<M> m;
};
