// Files from outside that declare more than they hold, read as the product reads them: for each
// picture format, a video and the two sample formats, a tiny file declaring the largest size, one
// declaring more than its data holds and one cut short. Each read runs in a child process of its
// own, which reports how long it took and how much its address space and its resident memory grew
// at their peak (counters "ms", "addressMB", "residentMB", "read": 1 when it gave a picture, a
// frame or samples). Goal: each within 2 s, 512 MB and 256 MB.
#include "bench/support/ChildMeasure.h"
#include "framework/graph/DiskImage.h"
#include "modules/sampler/AudioFileHandle.h"
#include "tests/support/HostileMedia.h"
#include "tests/video/VideoMedia.h"
#include "video/FxMedia.h"
#include "video/VpxDecoder.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <string>

using namespace child_measure;
using namespace hostile_media;

namespace
{
void picture (benchmark::State& state, Format f, int which)
{
    const auto tiny = fileOf (f, noise (8, 8));
    const uint32_t side = largestPictureSide, rows = (uint32_t) (largestPicturePixels / largestPictureSide);
    Bytes file;
    switch (which)
    {
        case 0: file = f == Format::gif ? tinyGif (side, rows) : f == Format::rleBmp ? tinyRunLengthBmp (side, rows) : declaring (f, tiny, side, rows); break;
        case 1: file = declaring (f, fileOf (f, noise (512, 512)), side, rows); break;
        default: file = cut (fileOf (f, noise (2048, 1024)), 0.6); break;
    }
    state.SetLabel (std::to_string (file.size()) + " bytes");
    report (state, [&file] { return readPicture (file.data(), file.size()).isValid(); });
}

juce::File scratchFile (const juce::String& name)
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (name + "-" + juce::String (::getpid()));
}

void video (benchmark::State& state, int which)
{
    const auto ordinary = webmFile (encodeVideo (false, 320, 240, 10));
    auto file = ordinary;
    if (which < 2)
        for (size_t i = 0; i + 7 < file.size(); ++i)
            if (file[i] == 0x9d && file[i + 1] == 0x01 && file[i + 2] == 0x2a)
                putLe (file, i + 3, which == 0 ? 8192 : 3840, 2), putLe (file, i + 5, which == 0 ? 2025 : 2160, 2);
    if (which == 2)
        file = cut (ordinary, 0.6);
    const auto path = scratchFile ("hostile-video.webm");
    path.replaceWithData (file.data(), file.size());
    state.SetLabel (std::to_string (file.size()) + " bytes");
    report (state, [&path] {
        VpxDecoder decoder;
        int pictures = 0;
        if (decoder.loadFile (path.getFullPathName()))
            for (int k = 0; k < 20; ++k)
            {
                double ms = 0.0;
                bool finished = false;
                pictures += decoder.getNextFrame (0, 0, false, 0, ms, finished).isValid() ? 1 : 0;
                if (finished)
                    break;
            }
        return pictures > 0;
    });
    path.deleteFile();
}

void sound (benchmark::State& state, bool aiff, int which)
{
    Bytes file;
    switch (which)
    {
        case 0: file = soundFile (aiff, 65535, 32, 0xffffffffu / (65535u * 4u), 64); break;
        case 1: file = soundFile (aiff, 2, 16, 100000000, 400000); break;
        default: file = cut (soundFile (aiff, 2, 16, 1000000, 4000000), 0.6); break;
    }
    state.SetLabel (std::to_string (file.size()) + " bytes");
    std::string ignored;
    DiskImageStore::instance (ignored);
    report (state, [&file, aiff] {
        auto* wrapper = HarnwickFileWrapper::inMemoryCopy (aiff ? "s.aif" : "s.wav", file.data(), file.size());
        AudioFileHandle handle;
        std::vector<float> left, right;
        return handle.setFile (wrapper) && handle.decodeSampleData (left, right) > 0;
    });
}

const char* const cases[] = { "tiny, largest picture", "declaring more than its data", "cut short" };
} // namespace

static void BM_Picture (benchmark::State& state)
{
    const Format formats[] = { Format::png, Format::jpeg, Format::progressiveJpeg, Format::gif, Format::bmp, Format::rleBmp };
    picture (state, formats[state.range (0)], (int) state.range (1));
    state.SetLabel (std::string (nameOf (formats[state.range (0)])) + ", " + cases[state.range (1)]);
}
BENCHMARK (BM_Picture)->ArgsProduct ({ { 0, 1, 2, 3, 4, 5 }, { 0, 1, 2 } })->Iterations (1)->Unit (benchmark::kMillisecond);

static void BM_WebmVideo (benchmark::State& state)
{
    video (state, (int) state.range (0));
    const char* what[] = { "key frame declaring 8192 x 2025", "key frame declaring 3840 x 2160", "cut short" };
    state.SetLabel (what[state.range (0)]);
}
BENCHMARK (BM_WebmVideo)->DenseRange (0, 2)->Iterations (1)->Unit (benchmark::kMillisecond);

static void BM_Sound (benchmark::State& state)
{
    sound (state, state.range (0) == 1, (int) state.range (1));
    state.SetLabel (std::string (state.range (0) == 1 ? "AIFF, " : "WAVE, ")
                    + (state.range (1) == 0 ? "tiny, 65535 channels, largest size" : cases[state.range (1)]));
}
BENCHMARK (BM_Sound)->ArgsProduct ({ { 0, 1 }, { 0, 1, 2 } })->Iterations (1)->Unit (benchmark::kMillisecond);
