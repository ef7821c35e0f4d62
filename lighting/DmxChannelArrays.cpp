/*
 * Sets up the per-channel vectors, all of one length, and makes the changes that need bookkeeping.
 * setInvert keeps the stored byte in step with its flag, and setChMod and resetChMods raise
 * counters by which a reader can tell that a record changed.
 */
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
    chModVersions.assign (n, 0);
}

void DmxChannelArrays::setInvert (int i, bool on) noexcept
{
    auto& flag = invert[(size_t) i];
    // A repeated call must not flip the byte again: 200 becomes 55 once and stays 55.
    if ((flag != 0) == on)
        return;
    flag = on ? 1 : 0;
    values[(size_t) i] = (uint8_t) ~values[(size_t) i];
}

void DmxChannelArrays::setChMod (int i, const DmxChMod& mod)
{
    chMods[(size_t) i] = mod;
    ++chModVersions[(size_t) i];
    ++chModChanges;
}

void DmxChannelArrays::resetChMods()
{
    std::fill (chMods.begin(), chMods.end(), DmxChMod {});
    // The versions count on instead of restarting, so that a number remembered from before the
    // reset no longer matches.
    for (auto& v : chModVersions)
        ++v;
    ++chModChanges;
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
