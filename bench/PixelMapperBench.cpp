// The pixel mapper at 16 universes: 2730 RGB heads (8190 channels) sampled from the lights image and
// handed to the universe (8192 channels). Goal: a pass under 0.5 ms with no allocation.
// A frame of each renderer: both targets (lights 320 x 240, video 800 x 600 or 1920 x 1080) of a
// scene of 10 or 50 shapes drawn and read back into the grab images. Goal: under 50 ms. Counters:
// "fps" the frames a second the renderer's thread could draw, "cpu ms/frame" the process's CPU time
// per frame (every thread: the OpenGL path's driver threads too). The software renderer (the
// bundles' one: no window, no context) draws on the benchmark's thread; the OpenGL renderer (a
// context on a hidden window, as the bundles drew before) needs a display (Xvfb with Mesa's software
// OpenGL: xvfb-run -a -s "-screen 0 1280x1024x24" with LIBGL_ALWAYS_SOFTWARE=1), its time is the
// render thread's own per frame.
#include "EffectScenes.h"
#include "bench/CountingNew.h"
#include "lighting/DmxModules.h"
#include "video/FxFrames.h"
#include "video/FxPixelMapper.h"
#include "video/FxSoftwareRenderer.h"
#include "video/PixelMapperOGL.h"
#include "video/SpaceFx.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>

namespace
{
void BM_PixelMapperPass (benchmark::State& state)
{
    CompoundModule root ("Pellaro", 44100, nullptr, true);
    DmxChannelArrays arrays (16);
    SpaceFx engine;
    DmxUniverse universe (DmxUniverse::kModuleId, "DMX Univ", 44100.0, &root, DmxUniverseServices { &arrays, nullptr, &engine });
    addRgbHeads (universe);
    publishFrame (0, gradientLights());
    FxPixelMapper mapper (engine);
    mapper.mapPass();

    bench_allocations::arm();
    for (auto _ : state)
        mapper.mapPass();
    bench_allocations::disarm();
    state.counters["allocs/pass"] = benchmark::Counter ((double) bench_allocations::count.load() / (double) state.iterations());
    clearFrames();
}
BENCHMARK (BM_PixelMapperPass)->Unit (benchmark::kMicrosecond);

double processCpuMs()
{
    timespec t {};
    clock_gettime (CLOCK_PROCESS_CPUTIME_ID, &t);
    return (double) t.tv_sec * 1000.0 + (double) t.tv_nsec / 1.0e6;
}

// An engine with a universe and a scene of that many shapes, its video target at the setting's size.
struct FrameStage
{
    FrameStage (int videoSetting, int shapes)
    {
        const auto size = fxVideoSize (videoSetting);
        engine.setTargetSize (size.width, size.height);
        engine.setRefreshRate (60);
        engine.loadScene (juce::parseXML (sceneOf (shapes)).get(), 0.0f);
    }
    ~FrameStage() { clearFrames(); }

    CompoundModule root { "Pellaro", 44100, nullptr, true };
    DmxChannelArrays arrays { 1 };
    SpaceFx engine;
    DmxUniverse universe { DmxUniverse::kModuleId, "DMX Univ", 44100.0, &root, DmxUniverseServices { &arrays, nullptr, &engine } };
};

void BM_SoftwareFrame (benchmark::State& state)
{
    FrameStage stage ((int) state.range (0), (int) state.range (1));
    FxSoftwareRenderer renderer (stage.engine);
    double now = 0.0;
    renderer.renderIfDue (now);
    const double cpuBefore = processCpuMs();
    const double wallBefore = juce::Time::getMillisecondCounterHiRes();
    for (auto _ : state)
    {
        now += 1000.0;
        renderer.renderIfDue (now);
    }
    const double frames = (double) state.iterations();
    state.counters["videoWidth"] = stage.engine.targetSize (1).x;
    state.counters["shapes"] = (double) state.range (1);
    state.counters["fps"] = frames * 1000.0 / std::max (1.0e-3, juce::Time::getMillisecondCounterHiRes() - wallBefore);
    state.counters["cpu ms/frame"] = (processCpuMs() - cpuBefore) / std::max (1.0, frames);
}

void BM_OpenGLFrame (benchmark::State& state)
{
    const char* display = std::getenv ("DISPLAY");
    if (display == nullptr || *display == 0)
    {
        state.SkipWithError ("no display");
        return;
    }
    // Never shut down: JUCE's lists of what it deletes at shutdown would be gone before a static
    // initialiser made here ends at exit.
    static const auto* gui = new juce::ScopedJuceInitialiser_GUI();
    (void) gui;
    FrameStage stage ((int) state.range (0), (int) state.range (1));
    PixelMapperOGL renderer (stage.engine);
    renderer.start();
    auto* messages = juce::MessageManager::getInstance();
    // The frame after the one seen last, waited for on the message loop (ten seconds at most).
    auto nextFrame = [&] {
        const int seen = renderer.framesRendered();
        const auto end = juce::Time::getMillisecondCounter() + 10000;
        while (renderer.framesRendered() == seen && juce::Time::getMillisecondCounter() < end)
            messages->runDispatchLoopUntil (1);
        return renderer.framesRendered() != seen;
    };
    if (! nextFrame() || ! nextFrame())
    {
        renderer.stop();
        state.SkipWithError ("no OpenGL context drew a frame");
        return;
    }
    const double cpuBefore = processCpuMs();
    const int framesBefore = renderer.framesRendered();
    double renderMs = 0.0;
    for (auto _ : state)
    {
        if (! nextFrame())
        {
            state.SkipWithError ("the renderer stopped drawing");
            break;
        }
        renderMs += renderer.lastFrameMs();
        state.SetIterationTime (renderer.lastFrameMs() / 1000.0);
    }
    const double frames = std::max (1, renderer.framesRendered() - framesBefore);
    const double cpuMs = processCpuMs() - cpuBefore;
    renderer.stop();
    state.counters["videoWidth"] = stage.engine.targetSize (1).x;
    state.counters["shapes"] = (double) state.range (1);
    state.counters["fps"] = (double) state.iterations() * 1000.0 / std::max (1.0e-3, renderMs);
    state.counters["cpu ms/frame"] = cpuMs / frames;
}
// Video sizes by their setting: 4 is 800 x 600, 8 is 1920 x 1080.
// Arguments: the video size's setting, the shapes.
BENCHMARK (BM_SoftwareFrame)->ArgsProduct ({ { 4, 8 }, { 10, 50 } })->Unit (benchmark::kMillisecond);
BENCHMARK (BM_OpenGLFrame)->ArgsProduct ({ { 4, 8 }, { 10, 50 } })->UseManualTime()->Iterations (60)->Unit (benchmark::kMillisecond);
} // namespace
