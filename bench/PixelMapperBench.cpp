// The pixel mapper at 16 universes: 2730 RGB heads (8190 channels) sampled from the lights image and
// handed to the universe (8192 channels). Goal: a pass under 0.5 ms with no allocation.
// A frame of each renderer: both targets (lights 320 x 240, video 800 x 600 or 1920 x 1080) of a
// scene of 10 shapes drawn and read back into the grab images. Goal: under 50 ms. The OpenGL
// renderer needs a display (Xvfb with Mesa's software OpenGL: xvfb-run -a -s "-screen 0 1280x1024x24"
// with LIBGL_ALWAYS_SOFTWARE=1); its figure is the render thread's own time per frame.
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

#include <cstdlib>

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

// An engine with a universe and a scene of 10 shapes, its video target at the setting's size.
struct FrameStage
{
    explicit FrameStage (int videoSetting)
    {
        const auto size = fxVideoSize (videoSetting);
        engine.setTargetSize (size.width, size.height);
        engine.setRefreshRate (60);
        engine.loadScene (juce::parseXML (sceneOf (10)).get(), 0.0f);
    }
    ~FrameStage() { clearFrames(); }

    CompoundModule root { "Pellaro", 44100, nullptr, true };
    DmxChannelArrays arrays { 1 };
    SpaceFx engine;
    DmxUniverse universe { DmxUniverse::kModuleId, "DMX Univ", 44100.0, &root, DmxUniverseServices { &arrays, nullptr, &engine } };
};

void BM_SoftwareFrame (benchmark::State& state)
{
    FrameStage stage ((int) state.range (0));
    FxSoftwareRenderer renderer (stage.engine);
    double now = 0.0;
    renderer.renderIfDue (now);
    for (auto _ : state)
    {
        now += 1000.0;
        renderer.renderIfDue (now);
    }
    state.counters["videoWidth"] = stage.engine.targetSize (1).x;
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
    FrameStage stage ((int) state.range (0));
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
    for (auto _ : state)
    {
        if (! nextFrame())
        {
            state.SkipWithError ("the renderer stopped drawing");
            break;
        }
        state.SetIterationTime (renderer.lastFrameMs() / 1000.0);
    }
    renderer.stop();
    state.counters["videoWidth"] = stage.engine.targetSize (1).x;
}
// Video sizes by their setting: 4 is 800 x 600, 8 is 1920 x 1080.
BENCHMARK (BM_SoftwareFrame)->Arg (4)->Arg (8)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_OpenGLFrame)->Arg (4)->Arg (8)->UseManualTime()->Iterations (60)->Unit (benchmark::kMillisecond);
} // namespace
