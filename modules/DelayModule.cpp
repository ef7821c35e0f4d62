/*
 * Gives delay modules their pins and a common block path. Both input callbacks lead to run, which
 * caps the count, calls render and pushes what is in work through the output that matches the
 * stereo flag. createPins has to come before the first block, because the constructor makes no
 * pins and run uses the output directly.
 */
#include "modules/DelayModule.h"

#include "framework/graph/ADspParam.h"

DelayModule::DelayModule (int32_t moduleId, const juce::String& moduleName, double rate,
                          CompoundModule* parentModule, bool isStereo)
    : ADspModule (moduleId, moduleName, rate, parentModule), stereo (isStereo)
{
}

DelayModule::~DelayModule()
{
    delays::leaveClock (this);
}

void DelayModule::createPins()
{
    if (stereo)
    {
        addInputS (new InputPinS (this, "In", &DelayModule::process2, false));
        addOutputS (stereoOut = new OutputPinS (this, "Out", false));
    }
    else
    {
        addInput (new InputPinM (this, "In", &DelayModule::process, false));
        addOutput (monoOut = new OutputPinM (this, "Out", false));
    }
}

ADspParam* DelayModule::addPlainParam (const juce::String& paramName, float min, float max, float defaultValue,
                                       bool smoothed, const char* help)
{
    auto* p = new ADspParam (this, paramName, min, max, defaultValue, false, smoothed);
    addParam (p);
    // With a null help text the parameter keeps the help key it was constructed with.
    if (help != nullptr)
        p->helpKey = help;
    return p;
}

uint32_t DelayModule::process (float* block, int n, uint32_t latency, bool flag)
{
    return run (block, nullptr, n, latency, flag);
}

uint32_t DelayModule::process2 (float* left, float* right, int n, uint32_t latency, bool flag)
{
    return run (left, right, n, latency, flag);
}

uint32_t DelayModule::run (const float* left, const float* right, int n, uint32_t latency, bool flag)
{
    n = std::clamp (n, 0, delays::kMaxBlock);
    if (n == 0)
    {
        // An empty block, or a negative count clamped to 0, skips render; it only passes on the
        // latency that probeLatency returns for the incoming one.
        latency = probeLatency (latency);
        return stereo ? stereoOut->push (nullptr, nullptr, 0, latency, flag) : monoOut->push (nullptr, 0, latency, flag);
    }
    // In the mono form render gets a null right channel and only work[0] is pushed.
    render (left, stereo ? right : nullptr, n);
    return stereo ? stereoOut->push (work[0], work[1], n, latency, flag) : monoOut->push (work[0], n, latency, flag);
}
