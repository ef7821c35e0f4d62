#pragma once

#include "modules/Modulator.h"

#include <array>
#include <cstdint>
#include <memory>

// Per-channel engine state of the universe that is not part of the channel parameter.

// Sound-to-light follower: turns one band level into an envelope that modulates the channel.
// The derived times, coefficients and floor change only through the setters. The settings only:
// the engine tick runs the envelope on its own copy (TickFollowers).
class StlFollower
{
public:
    StlFollower();

    // A new attack also raises the floor: 1 gives -86.4 dB, 10 gives 0 dB. Equal values change nothing.
    void setAttack (float a);
    // Equal values change nothing.
    void setRelease (float r);
    // Recomputes both coefficients for another sample rate.
    void setSampleRate (int rate);

    float attack = 1.0f;
    float attackTime = 0.01f;
    float release = 50.0f;
    float releaseTime = 0.06665f;
    float gain = 0.0f;          // 0 = no sound-to-light on this channel
    float attackCoef;
    float releaseCoef;
    int32_t direction = 0;      // 0: the envelope is added to the channel, else subtracted
    int32_t band = 0;           // 0 SUB, 1 LO, 2 MID, anything else HI
    int32_t sampleRate = 44100;
    float floor;                // band levels below it count as 0

private:
    void updateAttackCoef();
    void updateReleaseCoef();
};

// One value per channel, followed by a cache line of space. The engine tick walks many of these
// side by side; their sizes are multiples of the page size, so without the space they would all
// start in the same cache set and evict each other.
template <typename T, size_t channels>
struct alignas (64) ChannelLane : std::array<T, channels>
{
    char space[64];
};

// What the engine tick reads of each channel's running oscillator, copied from the record
// whenever its settings change: stepping channels then reads a few bytes in arrays walked in order
// instead of the records' cache lines, one array per field, so that the tick takes several channels
// at once. The phase lives here; in a crossfade, or when the reading is not a plain table entry,
// the tick steps the record and copies its phase.
template <size_t channels>
struct TickOscillators
{
    enum : uint8_t { crossfading = 1, specialRead = 2 };

    // The phase a clock sync gives depends on the period, phase offset, increment and length.
    ChannelLane<float, channels> period {};
    ChannelLane<float, channels> phaseOffset {};
    ChannelLane<float, channels> increment {};
    ChannelLane<int32_t, channels> length {};
    ChannelLane<float, channels> phase {};
    ChannelLane<const float*, channels> table {};
    ChannelLane<uint8_t, channels> flags {};
};

// The engine tick's copies of the followers' settings, with the envelopes it runs: one array per
// field, so that the tick takes several channels at once.
template <size_t channels>
struct TickFollowers
{
    ChannelLane<float, channels> gain {};
    ChannelLane<float, channels> envelope {};
    ChannelLane<float, channels> attackCoef {};
    ChannelLane<float, channels> releaseCoef {};
    ChannelLane<float, channels> floor {};
    ChannelLane<uint32_t, channels> signBit {};   // the sign bit when the envelope is subtracted
    ChannelLane<uint8_t, channels> band {};       // 0..3: SUB, LO, MID, HI
};

// A channel's oscillator pair: `current` carries the channel's settings, `previous` is faded out
// while a preset changes them. Both oscillators run 500-entry tables shared with every other
// oscillator of the same shape, depth and width.
struct DmxChannelOsc
{
    Modulator2* oscA = nullptr;
    Modulator2* oscB = nullptr;
    Modulator2* current = nullptr;
    Modulator2* previous = nullptr;
    bool xfadeActive = false;
    float sampleRate = 44100.0f;   // rate the crossfade length is counted in
    float xfadeLength = 0.0f;
    float xfadeProgress = 0.0f;
    int32_t xfadeCounter = 0;
};

// The oscillator pairs of every channel in two contiguous blocks, the records and their
// oscillators (each on cache lines of its own; every channel's first oscillator, then every
// channel's second), so that loops over all channels stream through them instead of chasing a heap
// object per oscillator (the engine tick itself reads its copies, TickOscillators, and a record only
// in a crossfade or for a special reading). Indexing gives a channel's record, null from the
// channel count on.
class DmxChannelOscPool
{
public:
    DmxChannelOscPool() = default;
    explicit DmxChannelOscPool (int channels);

    DmxChannelOsc* operator[] (size_t i) noexcept { return i < (size_t) channels ? &records[i] : nullptr; }
    const DmxChannelOsc* operator[] (size_t i) const noexcept
    {
        return i < (size_t) channels ? &records[i] : nullptr;
    }
    // Both oscillators of every channel, in no particular order.
    Modulator2& oscillator (size_t k) noexcept { return slots[k].m; }
    int oscillatorCount() const noexcept { return 2 * channels; }

private:
    struct alignas (64) Slot
    {
        Modulator2 m;
    };
    std::unique_ptr<Slot[]> slots;
    std::unique_ptr<DmxChannelOsc[]> records;
    int channels = 0;
};

// One soft patch of the universe: startFader (..endFader) go out on targetCh onwards. 1-based
// global channel numbers; endFader -1 = a single channel.
struct DmxChannelPatch
{
    virtual ~DmxChannelPatch() = default;

    int32_t startFader = 0;
    int32_t endFader = -1;
    int32_t targetCh = 0;
};
