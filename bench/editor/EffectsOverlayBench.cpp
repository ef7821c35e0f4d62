// One paint of the stage plot's effects overlay at 1000 x 600: the lights image stretched over the
// plot, the same with the edited shape's marks (Effects tab), and the live view's projected part of
// an 800 x 600 video image (goal: under 5 ms each). Run under a display (Xvfb).
#include "editor/EditorGlobals.h"
#include "editor/FxDisplay.h"
#include "tests/video/EffectsRig.h"
#include "video/FxFrames.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
juce::Image gradient (int w, int h)
{
    juce::Image image (juce::Image::ARGB, w, h, true);
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (juce::Colours::red, 0, 0, juce::Colours::blue, (float) w, (float) h, false));
    g.fillAll();
    return image;
}

void paintOverlay (benchmark::State& state, bool effectsTab, bool liveView)
{
    EffectsRig rig;
    rig.load (R"(<SpaceFx><FxRect name="A"/><FxCircle name="B"/></SpaceFx>)", 0.0f);
    rig.engine.liveScene->currentIndex = 0;
    auto* area = rig.universe->projectedArea;
    area[0] = 0.1f, area[1] = 0.1f, area[2] = 0.8f, area[3] = 0.8f;
    {
        const juce::ScopedLock sl (fxCritSect);
        fxImageGrab = gradient (320, 240);
        videoImageGrab = gradient (800, 600);
    }
    fxMode = effectsTab;
    FxDisplay display (&rig.engine, { [liveView] { return liveView; }, [] { return false; } });
    display.setSize (1000, 600);
    juce::Image target (juce::Image::ARGB, 1000, 600, true);
    for (auto _ : state)
    {
        juce::Graphics g (target);
        display.paint (g);
        benchmark::DoNotOptimize (target.getPixelAt (500, 300));
    }
    fxMode = false;
    clearFrames();
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    benchmark::RegisterBenchmark ("overlay/lights", [] (benchmark::State& s) { paintOverlay (s, false, false); })->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("overlay/lights+marks", [] (benchmark::State& s) { paintOverlay (s, true, false); })->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("overlay/liveView", [] (benchmark::State& s) { paintOverlay (s, false, true); })->Unit (benchmark::kMillisecond);
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
