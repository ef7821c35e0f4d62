#include "lighting/DmxUniverse.h"

uint32_t DmxUniverse::process2 (float* left, float* right, int n, uint32_t latency, bool flag)
{
    if (n == 0)
        return 0;
    return outPin->push (left, right, n, latency, flag);
}

void DmxUniverse::changed (Observable* o, ObsReason)
{
    const juce::ScopedLock sl (dmxuSect);
    changedQueue.push_back (o);
}

void DmxUniverse::timerCallback()
{
    loadQueuedPads();
    if (timerDivider++ < 2)
        return;
    timerDivider = 0;

    {
        const juce::ScopedLock sl (dmxuSect);
        handledQueue.swap (changedQueue);
    }
    for (auto* o : handledQueue)
        handleChange (o);
    handledQueue.clear();

    saveIfPending();
}

void DmxUniverse::handleChange (Observable* o)
{
    if (o == speedParam)
    {
        const float v = speedParam->getModulatedVal (0);
        dmxGlobals.modClockSpeed = isUnitSpeed (v) ? 1.0f : v;
    }
    else if (o == tempoParam)
    {
        const float v = tempoParam->getModulatedVal (0);
        auto* root = getRoot();
        if (root != nullptr && root->hostInfo != nullptr && (double) v != root->hostInfo->tempo && v != 0.0f)
        {
            root->hostInfo->tempo = v;
            root->hostInfo->notify (obsGeneric);
        }
    }
    else if (o == nextPageParam)
    {
        if (nextPageParam->value == 1.0f && pageParam->value < 16.0f)
            pageParam->setVal (pageParam->value + 1.0f, obsValueChanged);
    }
    else if (o == prevPageParam)
    {
        if (prevPageParam->value == 1.0f && pageParam->value > 1.0f)
            pageParam->setVal (pageParam->value - 1.0f, obsValueChanged);
    }

    if (auto* p = dynamic_cast<DmxChannelParam*> (o))
    {
        const float v = p->getModulatedVal (0) * 255.0f;
        const int c = p->channel;
        if (c < 1 || c > numChannels() || c > arrays->numChannels())
            return;
        const juce::ScopedLock sl (arrays->engineLock);
        const auto k = (size_t) (c - 1);
        arrays->values[k] = (uint8_t) ((0 - (int) arrays->invert[k]) ^ (int) v);
    }
}
