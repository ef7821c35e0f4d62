#include "lighting/DmxChannelArrays.h"

namespace
{
std::atomic<int> configuredUniverses { DmxChannelArrays::maxUniverses };
}

DmxChannelArrays::DmxChannelArrays (int numUniverses)
    : universes (juce::jlimit (1, maxUniverses, numUniverses))
{
    const auto n = (size_t) numChannels();
    values.assign (n, 0);
    invert.assign (n, 0);
    dimmable.assign (n, 1);
    blackout.assign (n, -1);
    chMods.assign (n, DmxChMod {});
}

DmxChannelArrays& DmxChannelArrays::shared()
{
    static DmxChannelArrays state { configuredUniverses.load() };
    return state;
}

void DmxChannelArrays::configureUniverses (int numUniverses)
{
    configuredUniverses = numUniverses;
}
