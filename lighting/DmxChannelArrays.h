#pragma once

#include "framework/MeteredLock.h"
#include "lighting/DmxRecords.h"

#include <atomic>
#include <vector>

// One soft patch: 1-based global channel numbers (universe x 512 + channel).
struct DmxHandlerPatch
{
    int from = 0;
    int to = 0;
};

// The channel state that the lighting engine and the DMX driver share, for the configured universes
// only (global channel index = universe x 512 + channel - 1). Every reader and writer of the arrays
// and the patch list holds engineLock. The state outlives any one driver, so recreating the driver
// keeps what the engine configured.
class DmxChannelArrays
{
public:
    static constexpr int channelsPerUniverse = 512;
    static constexpr int maxUniverses = 16;

    // numUniverses is limited to 1..16.
    explicit DmxChannelArrays (int numUniverses);

    int numUniverses() const noexcept { return universes; }
    int numChannels() const noexcept { return universes * channelsPerUniverse; }

    // The process-wide state, created on first use with the configured universe count.
    static DmxChannelArrays& shared();
    // Sets the universe count that shared() uses; has no effect once shared() has been created.
    static void configureUniverses (int numUniverses);

    MeteredLock engineLock;

    std::vector<uint8_t> values;     // output value of every channel, inversion already applied
    std::vector<uint8_t> invert;     // 1 = the engine stores 255 - v for this channel
    std::vector<uint8_t> dimmable;   // not 0 = the grand master scales this channel
    std::vector<int> blackout;       // value at grand master 0; -1 = none
    std::vector<DmxHandlerPatch> patches;

    // Channel modifications, applied where modified is set. They change only through these two
    // calls, which count the changes so that the driver can reuse what it computed from a record.
    const DmxChMod& chMod (int i) const { return chMods[(size_t) i]; }
    void setChMod (int i, const DmxChMod& mod);
    void resetChMods();
    // Counts every change of channel i's record.
    uint32_t chModVersion (int i) const { return chModVersions[(size_t) i]; }
    // Counts every change of any record.
    uint64_t chModsGeneration() const noexcept { return chModChanges; }

    // Grand master level 0..1, written by the engine whenever it changes; 1 = no scaling.
    std::atomic<float> grandMaster { 1.0f };

private:
    int universes;
    std::vector<DmxChMod> chMods;
    std::vector<uint32_t> chModVersions;
    uint64_t chModChanges = 0;
};
