#pragma once

#include "lighting/DmxChannelArrays.h"

#include <array>

namespace dmxframe
{
constexpr int openDmxFrameSize = 513;   // start code 0x00 and 512 channels

// What the pipeline keeps from one frame to the next: the patch copy and, for every modified channel,
// its transfer table (each input's result, computed the first time that input comes). The tables
// are rebuilt for the channels whose record changed.
class PipelineState
{
public:
    // Makes room for numChannels channels, so that the first frame does not allocate (and fault in
    // megabytes of tables) while the engine lock is held. Call before the first frame.
    void prepare (int numChannels);

    // Applies the record of every modified channel of begin .. end - 1 to frame.
    void applyModifications (uint8_t* frame, const DmxChannelArrays& arrays, int begin, int end);

    std::vector<uint8_t> patchScratch;

private:
    struct Table
    {
        std::array<uint64_t, 4> known {};   // bit x: out[x] holds input x's result
        std::array<uint8_t, 256> out {};
    };

    void refresh (const DmxChannelArrays& arrays);

    uint64_t seenGeneration = ~uint64_t (0);
    std::vector<uint32_t> seenVersions;
    std::vector<int> modifiedChannels;  // ascending
    std::vector<Table> tables;          // one per channel
};

// The output-side processing of one frame of arrays.numChannels() bytes, in place, with the engine
// lock held: channel modifications (modified records only), the grand master on dimmable channels,
// blackout values at grand master 0, then soft patches (all sources cleared, then every destination
// takes its source's value from before patching; patches outside the channel range are skipped).
// state belongs to the caller and is kept between frames.
void applyOutputPipeline (uint8_t* frame, const DmxChannelArrays& arrays, float grandMaster,
                          PipelineState& state);

// The same in pieces, each with the engine lock held (the lock may be let go in between): the
// per-channel steps for the channels begin .. end - 1, then, once every channel has had them, the
// soft patches.
void applyChannelSteps (uint8_t* frame, const DmxChannelArrays& arrays, float grandMaster, PipelineState& state,
                        int begin, int end);
void applySoftPatches (uint8_t* frame, const DmxChannelArrays& arrays, PipelineState& state);

// The open-DMX frame for 512 channel bytes.
std::array<uint8_t, openDmxFrameSize> buildOpenDmxFrame (const uint8_t* channels);
} // namespace dmxframe
