#pragma once

#include "framework/threads/MeteredLock.h"
#include "lighting/DmxRecords.h"

#include <atomic>
#include <cstdint>
#include <vector>

// The one mapping between a channel value (0..1) and the DMX byte it sends, used by every path to
// the wire: the value entry that the channel's 256 labels show for it, trunc(v x 256) kept within
// 0..255. Entry i is stored as (i + 0.5) / 256 (0 and 1 at the ends) and goes out as byte i; a value
// of b / 255 (an override, a macro fade) goes out as b too. Values below 0 or not a number send 0.
constexpr uint8_t dmxByteOf (float value) noexcept
{
    if (! (value > 0.0f))
        return 0;
    if (value >= 1.0f)
        return 255;
    return (uint8_t) (int) (value * 256.0f);
}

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
    std::vector<uint8_t> invert;     // 1 = the engine stores 255 - v for this channel (see setInvert)
    std::vector<uint8_t> dimmable;   // not 0 = the grand master scales this channel
    std::vector<int> blackout;       // value at grand master 0; -1 = none
    std::vector<DmxHandlerPatch> patches;

    // Sets channel i's invert flag (0 or 1). The stored value turns over with it, so the next
    // driver pass sends the channel inverted (or no longer inverted) whether or not its value
    // changes. Call with engineLock held.
    void setInvert (int i, bool on) noexcept;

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
