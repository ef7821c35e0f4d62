// libFuzzer target: any bytes as a video file, opened by the decoder and read for up to 50
// pictures at the video's own size, scaled, shaded and keyed. Every picture it gives is as large as
// asked (or its own size), and after "finished" only null pictures follow.
#include "FuzzScratch.h"
#include "video/VpxDecoder.h"

#include <cstdint>
#include <unistd.h>

namespace
{
void check (bool ok)
{
    if (! ok)
        __builtin_trap();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    static const juce::File file = fuzzScratchFolder().getChildFile ("pellaro-video-fuzz-" + juce::String (::getpid()));
    file.replaceWithData (data, size);
    VpxDecoder decoder;
    if (decoder.loadFile (file.getFullPathName()))
    {
        static const int sizes[][2] = { { 0, 0 }, { 32, 24 }, { 7, 5 }, { 0, 0 } };
        bool ended = false;
        for (int k = 0; k < 50; ++k)
        {
            double t = 0.0;
            bool finished = false;
            const auto* wanted = sizes[k % 4];
            const auto image = decoder.getNextFrame (wanted[0], wanted[1], k % 3 == 1, k % 2 == 0 ? 0x80ff8040u : 0xffffffffu, t,
                                                     finished);
            check (! (ended && image.isValid()));
            if (image.isValid() && wanted[0] != 0)
                check (image.getWidth() == wanted[0] && image.getHeight() == wanted[1]);
            ended = ended || (finished && ! image.isValid());
        }
    }
    decoder.kill();
    return 0;
}
