#include "lighting/DmxFramePipeline.h"

#include <cstring>

void dmxframe::applyOutputPipeline (uint8_t* frame, const DmxChannelArrays& arrays, float grandMaster,
                                    std::vector<uint8_t>& patchScratch)
{
    const int n = arrays.numChannels();

    for (int i = 0; i < n; ++i)
        if (arrays.chMods[(size_t) i].modified)
            frame[i] = (uint8_t) arrays.chMods[(size_t) i].applyMods (frame[i]);

    if (grandMaster != 1.0f)
        for (int i = 0; i < n; ++i)
            if (arrays.dimmable[(size_t) i] != 0)
                frame[i] = (uint8_t) (int) ((float) frame[i] * grandMaster);

    if (grandMaster == 0.0f)
        for (int i = 0; i < n; ++i)
            if (const int b = arrays.blackout[(size_t) i]; b >= 0)
                frame[i] = (uint8_t) (b & 0xff);

    if (arrays.patches.empty())
        return;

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

std::array<uint8_t, dmxframe::proMessageSize> dmxframe::buildProMessage (const uint8_t* channels)
{
    std::array<uint8_t, proMessageSize> m {};
    m[0] = 0x7E;
    m[1] = 0x06;
    m[2] = 0x01;                          // payload length 513, little-endian
    m[3] = 0x02;
    m[4] = 0x00;                          // start code
    std::memcpy (m.data() + 5, channels, DmxChannelArrays::channelsPerUniverse);
    m[proMessageSize - 1] = 0xE7;
    return m;
}

std::array<uint8_t, dmxframe::openDmxFrameSize> dmxframe::buildOpenDmxFrame (const uint8_t* channels)
{
    std::array<uint8_t, openDmxFrameSize> f {};
    std::memcpy (f.data() + 1, channels, DmxChannelArrays::channelsPerUniverse);
    return f;
}
