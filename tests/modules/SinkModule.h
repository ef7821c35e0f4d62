#pragma once

#include "support/GraphFakes.h"

#include <vector>

// End of a test graph: records every sample and the latency of the last call on its mono or stereo
// input, and answers with `reply`.
class SinkModule : public ADspModule
{
public:
    explicit SinkModule(CompoundModule* parent, uint32_t replyLatency = 0)
        : ADspModule(9998, "Sink", 44100.0, parent), reply(replyLatency)
    {
        addInput(mono = new InputPinM(this, "In", &SinkModule::processMono, false));
        addInputS(stereo = new InputPinS(this, "In S", &SinkModule::processStereo, false));
    }

    uint32_t processMono(float* block, int n, uint32_t latency, bool)
    {
        lastLatency = latency;
        left.insert(left.end(), block, block + n);
        return reply;
    }

    uint32_t processStereo(float* l, float* r, int n, uint32_t latency, bool)
    {
        lastLatency = latency;
        left.insert(left.end(), l, l + n);
        right.insert(right.end(), r, r + n);
        return reply;
    }

    void clear()
    {
        left.clear();
        right.clear();
    }

    void updateParams(int) override {}
    void reset() override {}

    InputPinM* mono;
    InputPinS* stereo;
    uint32_t reply;
    uint32_t lastLatency = 0;
    std::vector<float> left, right;
};
