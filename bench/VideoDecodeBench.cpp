// The video decoder, one picture per call of getNextFrame: VP8 and VP9 at 640 x 480, 1280 x 720 and
// 1920 x 1080, at their own size and scaled to 800 x 600, with a shade and the luma key (goal: a
// 1080p picture under 33 ms on one core). Also the heap a playing video shape holds.
#include "tests/video/VideoMedia.h"
#include "video/FxMedia.h"
#include "video/FxVPX.h"
#include "video/VpxDecoder.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <chrono>
#include <thread>

namespace
{
// A 30-frame video of the size, in a temporary WebM file.
juce::File videoFile (bool vp9, int w, int h)
{
    static std::map<std::tuple<bool, int, int>, std::unique_ptr<juce::TemporaryFile>> made;
    auto& f = made[{ vp9, w, h }];
    if (f == nullptr)
    {
        f = std::make_unique<juce::TemporaryFile> (".webm");
        writeBytes (f->getFile(), webmFile (encodeVideo (vp9, w, h, 30, 30)));
    }
    return f->getFile();
}
} // namespace

// Arguments: VP9 (0 or 1), width, height, scaled to 800 x 600 (0 or 1).
static void BM_VideoDecodeFrame (benchmark::State& state)
{
    const bool vp9 = state.range (0) != 0, scaled = state.range (3) != 0;
    const auto file = videoFile (vp9, (int) state.range (1), (int) state.range (2));
    VpxDecoder decoder;
    decoder.loadFile (file.getFullPathName());
    int pictures = 0;
    for (auto _ : state)
    {
        double t = 0;
        bool finished = false;
        auto image = decoder.getNextFrame (scaled ? 800 : 0, scaled ? 600 : 0, true, 0xff8080ffu, t, finished);
        if (finished)
        {
            state.PauseTiming();
            decoder.loadFile (file.getFullPathName());
            state.ResumeTiming();
        }
        pictures += image.isValid() ? 1 : 0;
        benchmark::DoNotOptimize (image);
    }
    state.counters["pictures"] = pictures;
}

// Heap held by a video shape playing a 640 x 480 video: its decoder, queue and frames.
static void BM_VideoShapeBytes (benchmark::State& state)
{
    const auto file = videoFile (false, 640, 480);
    setFxMediaPlaces ([file] { return FxMediaPlaces { file.getParentDirectory().getFullPathName(), "Default Show", {} }; });
    double bytes = 0;
    for (auto _ : state)
    {
        const auto before = mallinfo2().uordblks + mallinfo2().hblkhd;
        juce::XmlElement e ("FxVPX");
        e.setAttribute ("path", file.getFileName());
        auto shape = std::make_unique<FxVPX> (e);
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        bytes = (double) (mallinfo2().uordblks + mallinfo2().hblkhd - before);
    }
    setFxMediaPlaces ({});
    state.counters["bytes_per_shape"] = bytes;
}

BENCHMARK (BM_VideoDecodeFrame)
    ->ArgNames ({ "vp9", "w", "h", "to800x600" })
    ->ArgsProduct ({ { 0, 1 }, { 640 }, { 480 }, { 0, 1 } })
    ->Args ({ 0, 1280, 720, 0 })->Args ({ 0, 1280, 720, 1 })->Args ({ 1, 1280, 720, 0 })->Args ({ 1, 1280, 720, 1 })
    ->Args ({ 0, 1920, 1080, 0 })->Args ({ 0, 1920, 1080, 1 })->Args ({ 1, 1920, 1080, 0 })->Args ({ 1, 1920, 1080, 1 })
    ->Unit (benchmark::kMillisecond);
BENCHMARK (BM_VideoShapeBytes)->Iterations (1)->Unit (benchmark::kMillisecond);
