// One frame of the effects renderer in software: the lights image (320 x 240), then the video image
// at 800 x 600 or 1920 x 1080, of a scene of 10 or 50 shapes (circles and rectangles, some turning,
// some scrolling). Goal: 10 shapes at 800 x 600 under 10 ms a frame.
#include "EffectScenes.h"
#include "lighting/DmxModules.h"
#include "video/SpaceFx.h"

#include <benchmark/benchmark.h>

namespace
{
void BM_EffectsFrame (benchmark::State& state)
{
    const int shapes = (int) state.range (0);
    const auto size = fxVideoSize ((int) state.range (1));
    CompoundModule root ("Pellaro", 44100, nullptr, true);
    DmxChannelArrays arrays (1);
    SpaceFx engine;
    DmxUniverse universe (DmxUniverse::kModuleId, "DMX Univ", 44100.0, &root, DmxUniverseServices { &arrays, nullptr, &engine });
    engine.setTargetSize (size.width, size.height);
    engine.loadScene (juce::parseXML (sceneOf (shapes)).get(), 0.0f);

    juce::Image lights (juce::Image::ARGB, SpaceFx::lightsWidth, SpaceFx::lightsHeight, true, juce::SoftwareImageType());
    juce::Image video (juce::Image::ARGB, size.width, size.height, true, juce::SoftwareImageType());
    const float levels[4] = { 0.3f, 0.5f, 0.2f, 0.1f };
    for (auto _ : state)
    {
        engine.addAudio (levels, 50.0f);
        lights.clear (lights.getBounds());
        video.clear (video.getBounds());
        {
            juce::Graphics g (lights);
            engine.tick (g, 0);
        }
        juce::Graphics g (video);
        engine.tick (g, 1);
    }
    state.counters["shapes"] = shapes;
    state.counters["videoWidth"] = size.width;
}
// Video sizes by their setting: 4 is 800 x 600, 8 is 1920 x 1080.
BENCHMARK (BM_EffectsFrame)->ArgsProduct ({ { 10, 50 }, { 4, 8 } })->Unit (benchmark::kMillisecond);
} // namespace
