// libFuzzer target: any bytes as a fixture profile. Every channel read has 256 labels, and the
// grouping into heads names only channels of the fixture.
#include "lighting/FixtureProfile.h"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const std::string text (reinterpret_cast<const char*> (data), size);
    const auto profile = parseFixtureProfileText (text, 512);
    std::vector<HeadChannelInfo> info;
    for (const auto& ch : profile.channels)
    {
        if (ch.labels.size() != 256 || (ch.blackout && (*ch.blackout < -1 || *ch.blackout > 255)))
            __builtin_trap();
        info.push_back ({ ch.functionName, ch.dimmable.value_or (false) });
    }
    const int n = (int) info.size();
    for (const auto& h : groupChannelsIntoHeads (info))
        for (int c : { h.dimmer, h.pan, h.tilt, h.red, h.green, h.blue, h.amber, h.white, h.colour })
            if (c < -1 || c >= n)
                __builtin_trap();
    return 0;
}
