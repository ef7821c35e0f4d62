// libFuzzer target: any bytes as a universe configuration file. Whatever is read writes a text that
// reads back to the same text, and nothing read lies outside the universe.
#include "lighting/DmxConfigFile.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    constexpr int channels = 1024;
    // Text as a file read gives it: UTF-8 when valid, else each byte one character.
    const auto text = juce::String::createStringFromData (data, (int) size);
    const auto read = readDmxConfig (text, channels, "/pub/");
    for (const auto& p : read.config.patches)
        if (p.startFader < 1 || p.startFader > channels || p.targetCh < 1 || p.targetCh > channels)
            __builtin_trap();
    for (const auto& f : read.config.fixtures)
        if (f.firstCh < 1 || f.lastCh > channels)
            __builtin_trap();

    const auto written = writeDmxConfig (read.config);
    const auto again = readDmxConfig (written, channels, "/pub/");
    if (! again.readable || writeDmxConfig (again.config) != written)
        __builtin_trap();
    return 0;
}
