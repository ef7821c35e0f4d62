/*
 * Turns a frame of channel bytes into its output values in place: channel modifications first,
 * then the grand master, then blackout values, and last the soft patches. The channel steps take a
 * range and can run piecewise, whereas patches move values between channels and need the whole
 * frame finished. PipelineState keeps lookup tables from frame to frame, filled on demand, so a
 * modification is computed once per channel and input value until its version changes.
 */
#include "lighting/DmxFramePipeline.h"

#include <algorithm>
#include <cstring>

void dmxframe::PipelineState::prepare (int numChannels)
{
    const auto n = (size_t) std::max (0, numChannels);
    tables.assign (n, Table {});
    seenVersions.assign (n, 0);
    modifiedChannels.reserve (n);
    patchScratch.reserve (n);
}

void dmxframe::PipelineState::refresh (const DmxChannelArrays& arrays)
{
    if (arrays.chModsGeneration() == seenGeneration)
        return;
    seenGeneration = arrays.chModsGeneration();

    const int n = arrays.numChannels();
    if (tables.size() != (size_t) n)
    {
        tables.assign ((size_t) n, Table {});
        seenVersions.assign ((size_t) n, 0);
    }

    modifiedChannels.clear();
    for (int i = 0; i < n; ++i)
    {
        if (seenVersions[(size_t) i] != arrays.chModVersion (i))
        {
            // Clearing the known bits is enough: applyModifications rewrites an output before it
            // sets the bit again, so stale ones are not read.
            seenVersions[(size_t) i] = arrays.chModVersion (i);
            tables[(size_t) i].known = {};
        }
        if (arrays.chMod (i).modified)
            modifiedChannels.push_back (i);
    }
}

void dmxframe::PipelineState::applyModifications (uint8_t* frame, const DmxChannelArrays& arrays, int begin, int end)
{
    refresh (arrays);
    // The binary search relies on refresh having listed the channels in ascending order.
    for (auto it = std::lower_bound (modifiedChannels.begin(), modifiedChannels.end(), begin);
         it != modifiedChannels.end() && *it < end; ++it)
    {
        const int i = *it;
        auto& t = tables[(size_t) i];
        const uint8_t x = frame[i];
        // Input 200, for example, is tracked by bit 8 of word 3.
        auto& word = t.known[x >> 6];
        const uint64_t bit = uint64_t (1) << (x & 63);
        if ((word & bit) == 0)
        {
            t.out[x] = (uint8_t) arrays.chMod (i).applyMods (x);
            word |= bit;
        }
        frame[i] = t.out[x];
    }
}

void dmxframe::applyOutputPipeline (uint8_t* frame, const DmxChannelArrays& arrays, float grandMaster,
                                    PipelineState& state)
{
    applyChannelSteps (frame, arrays, grandMaster, state, 0, arrays.numChannels());
    applySoftPatches (frame, arrays, state);
}

void dmxframe::applyChannelSteps (uint8_t* frame, const DmxChannelArrays& arrays, float grandMaster,
                                  PipelineState& state, int begin, int end)
{
    state.applyModifications (frame, arrays, begin, end);

    // The cast truncates: 255 at a master of 0.5 becomes 127.
    if (grandMaster != 1.0f)
        for (int i = begin; i < end; ++i)
            if (arrays.dimmable[(size_t) i] != 0)
                frame[i] = (uint8_t) (int) ((float) frame[i] * grandMaster);

    // Comes after the scaling, which would otherwise zero these values; a negative entry leaves
    // the channel as it is.
    if (grandMaster == 0.0f)
        for (int i = begin; i < end; ++i)
            if (const int b = arrays.blackout[(size_t) i]; b >= 0)
                frame[i] = (uint8_t) (b & 0xff);
}

void dmxframe::applySoftPatches (uint8_t* frame, const DmxChannelArrays& arrays, PipelineState& state)
{
    const int n = arrays.numChannels();
    if (arrays.patches.empty())
        return;

    auto& patchScratch = state.patchScratch;
    // Reading from a copy lets patches 1 to 2 and 2 to 1 swap two channels. All sources are
    // cleared before any destination is written, so a channel that is both keeps its patched
    // value.
    patchScratch.assign (frame, frame + n);
    const auto inRange = [n] (const DmxHandlerPatch& p)
    { return p.from >= 1 && p.from <= n && p.to >= 1 && p.to <= n; };

    for (const auto& p : arrays.patches)
        if (inRange (p))
            frame[p.from - 1] = 0;
    for (const auto& p : arrays.patches)
        if (inRange (p))
            frame[p.to - 1] = patchScratch[(size_t) (p.from - 1)];
}

std::array<uint8_t, dmxframe::openDmxFrameSize> dmxframe::buildOpenDmxFrame (const uint8_t* channels)
{
    std::array<uint8_t, openDmxFrameSize> f {};
    // Byte 0 stays zero as the DMX start code, so channel 1 lands at index 1.
    std::memcpy (f.data() + 1, channels, DmxChannelArrays::channelsPerUniverse);
    return f;
}
