// What the effects renderer costs with a scene of 30 shapes (circles and rectangles, some turning,
// some scrolling) at the default video size (800 x 600) and 20 frames a second:
// - "unseen": no fixture head takes levels from the lights image, no projector, no editor;
// - "16 fixtures": 16 RGB heads under the scene, the pixel mapper sampling them every 40 ms;
// - "16 fixtures and the projector": the same with the projector window open (both images drawn,
//   as every frame was before the renderer asked who looks).
// BM_RendererFrame: one frame on the benchmark's thread; "cpu ms/frame" and "core % at 20 fps"
// (the share of one core the frames take at the default rate). BM_RendererThread: the renderer's
// own thread running for three seconds of real time; "core %" is that thread's CPU time (the
// process's less the benchmark thread's) over the wall time, what a user reads in a process
// monitor; "frames drawn" the lights frames it drew. BM_FramePiece: where a frame's time goes, one
// piece a run: the scene moved on without drawing (both targets skipped), the lights image drawn, the
// video image drawn, both copied into the grab images.
#include "EffectScenes.h"
#include "lighting/DmxModules.h"
#include "video/FxFrames.h"
#include "video/FxPixelMapper.h"
#include "video/FxSoftwareRenderer.h"
#include "video/SpaceFx.h"

#include <benchmark/benchmark.h>

#include <ctime>

namespace
{
constexpr int kShapes = 30;
constexpr int kRate = 20;

double cpuMsOf (clockid_t clock)
{
    timespec t {};
    clock_gettime (clock, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

enum Case
{
    unseen,
    fixtures16,
    fixtures16AndProjector
};

// An engine with a universe, the scene of 30 shapes and, when asked, 16 RGB heads spread under it
// and the projector window's wish for the video image.
struct Stage
{
    explicit Stage (Case c)
    {
        const bool fixtures = c != unseen;
        if (c == fixtures16AndProjector)
            projector.want (false, true);
        engine.setRefreshRate (kRate);
        engine.loadScene (juce::parseXML (sceneOf (kShapes)).get(), 0.0f);
        if (! fixtures)
            return;
        universe.fixtures.resize (16);
        for (int k = 0; k < 16; ++k)
        {
            auto& head = universe.fixtures[(size_t) k].heads.emplace_back (3 * k + 1);
            head.redCh = universe.channels[(size_t) (3 * k)];
            head.greenCh = universe.channels[(size_t) (3 * k + 1)];
            head.blueCh = universe.channels[(size_t) (3 * k + 2)];
            head.xpos = 0.1f + 0.2f * (float) (k % 4);
            head.ypos = 0.1f + 0.2f * (float) (k / 4);
            head.sz = 0.02f;
        }
    }
    ~Stage() { clearFrames(); }

    CompoundModule root { "Pellaro", 44100, nullptr, true };
    DmxChannelArrays arrays { 1 };
    SpaceFx engine;
    DmxUniverse universe { DmxUniverse::kModuleId, "DMX Univ", 44100.0, &root, DmxUniverseServices { &arrays, nullptr, &engine } };
    FxPixelMapper mapper { engine };
    FxFrameViewer projector;
};

const char* caseName (Case c)
{
    const char* names[] = { "unseen", "16 fixtures", "16 fixtures and the projector" };
    return names[c];
}

void BM_RendererFrame (benchmark::State& state)
{
    const auto c = (Case) state.range (0);
    Stage stage (c);
    FxSoftwareRenderer renderer (stage.engine);
    stage.mapper.mapPass();
    double now = 0.0;
    renderer.renderIfDue (now);
    const float levels[4] = { 0.3f, 0.5f, 0.2f, 0.1f };
    const double cpuBefore = cpuMsOf (CLOCK_THREAD_CPUTIME_ID);
    for (auto _ : state)
    {
        stage.engine.addAudio (levels, 1000.0f / kRate);
        now += 1000.0 / kRate;
        renderer.renderIfDue (now);
    }
    const double perFrame = (cpuMsOf (CLOCK_THREAD_CPUTIME_ID) - cpuBefore) / std::max (1.0, (double) state.iterations());
    state.SetLabel (caseName (c));
    state.counters["cpu ms/frame"] = perFrame;
    state.counters["core % at 20 fps"] = perFrame * kRate / 10.0;
}
BENCHMARK (BM_RendererFrame)->DenseRange (0, 2)->Unit (benchmark::kMillisecond);

void BM_RendererThread (benchmark::State& state)
{
    const auto c = (Case) state.range (0);
    Stage stage (c);
    FxSoftwareRenderer renderer (stage.engine);
    double corePercent = 0.0, framesDrawn = 0.0;
    for (auto _ : state)
    {
        const int framesBefore = fxImageCounter.load();
        stage.mapper.mapPass();
        renderer.start();
        // The process's CPU time less this thread's: the renderer's thread (nothing else runs).
        const auto othersMs = [] { return cpuMsOf (CLOCK_PROCESS_CPUTIME_ID) - cpuMsOf (CLOCK_THREAD_CPUTIME_ID); };
        const double cpuBefore = othersMs();
        const double wallBefore = juce::Time::getMillisecondCounterHiRes();
        // The pixel mapper's passes, every 40 ms as on the message thread.
        while (juce::Time::getMillisecondCounterHiRes() - wallBefore < 3000.0)
        {
            juce::Thread::sleep (40);
            stage.mapper.mapPass();
        }
        const double cpu = othersMs() - cpuBefore;
        const double wall = juce::Time::getMillisecondCounterHiRes() - wallBefore;
        renderer.stop();
        corePercent = 100.0 * cpu / wall;
        framesDrawn = fxImageCounter.load() - framesBefore;
    }
    state.SetLabel (caseName (c));
    state.counters["core %"] = corePercent;
    state.counters["frames drawn"] = framesDrawn;
}
BENCHMARK (BM_RendererThread)->DenseRange (0, 2)->Iterations (1)->Unit (benchmark::kMillisecond);

void BM_FramePiece (benchmark::State& state)
{
    const int piece = (int) state.range (0);
    Stage stage (unseen);
    juce::Image images[2];
    for (int target : { 0, 1 })
    {
        const auto size = stage.engine.targetSize (target);
        images[target] = juce::Image (juce::Image::ARGB, size.x, size.y, true, juce::SoftwareImageType());
    }
    const float levels[4] = { 0.3f, 0.5f, 0.2f, 0.1f };
    for (auto _ : state)
    {
        stage.engine.addAudio (levels, 1000.0f / kRate);
        if (piece == 0)
        {
            stage.engine.skip (0);
            stage.engine.skip (1);
        }
        else if (piece == 3)
        {
            publishFrame (0, images[0]);
            publishFrame (1, images[1]);
        }
        else
        {
            auto& image = images[piece - 1];
            image.clear (image.getBounds());
            juce::Graphics g (image);
            stage.engine.tick (g, piece - 1);
        }
    }
    const char* names[] = { "scene moved on, nothing drawn", "lights image drawn", "video image drawn", "both copied to the grabs" };
    state.SetLabel (names[piece]);
}
BENCHMARK (BM_FramePiece)->DenseRange (0, 3)->Unit (benchmark::kMillisecond);
} // namespace
