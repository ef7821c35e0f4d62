#pragma once

#include "lighting/DmxChannelArrays.h"

#include <array>

namespace dmxframe
{
constexpr int proMessageSize = 518;     // 0x7E, label 6, length 513 LE, start code, 512 channels, 0xE7
constexpr int openDmxFrameSize = 513;   // start code 0x00 and 512 channels

// The output-side processing of one frame of arrays.numChannels() bytes, in place, with the engine
// lock held: channel modifications (modified records only), the grand master on dimmable channels,
// blackout values at grand master 0, then soft patches (all sources cleared, then every destination
// takes its source's value from before patching; patches outside the channel range are skipped).
// patchScratch is a buffer the caller keeps between frames.
void applyOutputPipeline (uint8_t* frame, const DmxChannelArrays& arrays, float grandMaster,
                          std::vector<uint8_t>& patchScratch);

// The Pro-widget send-DMX message for 512 channel bytes.
std::array<uint8_t, proMessageSize> buildProMessage (const uint8_t* channels);
// The open-DMX frame for 512 channel bytes.
std::array<uint8_t, openDmxFrameSize> buildOpenDmxFrame (const uint8_t* channels);
} // namespace dmxframe
