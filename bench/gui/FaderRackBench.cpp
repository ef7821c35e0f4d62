// The fader rack at its largest: 512 channel faders in one panel with every channel selected.
//   dragStep: one drag step of one fader, which moves all 512 selected channels with it;
//   refreshTick: one 100 ms refresh after every channel changed, each fader moved and painted.
// Goal: each well under 30 ms, inside the 100 ms refresh.
#include "gui/DmxChannelController.h"
#include "lighting/DmxModules.h"
#include "video/SpaceFx.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
// Builds a rack of faders over one DMX universe and times two paths through it: mouse input that
// goes in at one fader's view, and channel values that come out as painted faders. Each benchmark
// function makes its own rack before its timed loop, so set-up is not measured. Both alternate
// between two values so that each pass has a change to handle.
constexpr int kFaders = 512;

struct Rack
{
    Rack()
    {
        // The globals outlive a rack, and the library may call a benchmark function several times,
        // so each rack starts from defaults.
        dmxGlobals = DmxEngineGlobals {};
        for (int ch = 1; ch <= kFaders; ++ch)
        {
            // Offsets step by 42, from 10 for channel 1 to 10 + 511 * 42 = 21472 for channel 512,
            // within the panel's 22000.
            faders.push_back (std::make_unique<DmxChannelController> (&panel, universe.channels[(size_t) (ch - 1)],
                                                                      &root, nullptr, 10 + (ch - 1) * 42, 34));
            universe.channels[(size_t) (ch - 1)]->selected = true;
        }
    }
    // The faders were given pointers to the panel, the channels and the root, so they go first.
    ~Rack() { faders.clear(); }

    // The press point stays at y = 300 whatever y is, so a drag event at 200 lies 100 pixels above
    // it.
    juce::MouseEvent event (juce::Component& c, int y, bool dragging)
    {
        const auto now = juce::Time::getCurrentTime();
        return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), { 5.0f, (float) y },
                                 juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                                 { 5.0f, 300.0f }, now, 1, dragging);
    }

    // Order matters: the universe takes the addresses of the arrays, settings, effects and root,
    // so these are built before it and destroyed after it.
    DmxChannelArrays arrays { 1 };
    juce::PropertySet settings;
    SpaceFx fx;
    CompoundModule root { "Pellaro", 44100, nullptr, true };
    DmxUniverse universe { DmxUniverse::kModuleId, "DMX Univ", 44100.0, &root, DmxUniverseServices { &arrays, &settings, &fx } };
    juce::Component main;
    PluginViewContainer panel { &main, {}, false, false, 22000, 700 };
    std::vector<std::unique_ptr<DmxChannelController>> faders;
};

void dragStep (benchmark::State& state)
{
    Rack rack;
    auto& view = *rack.faders[100]->view;
    view.mouseDown (rack.event (view, 300, false));
    int y = 300;
    for (auto _ : state)
    {
        // The first pass gives 200, the next 300, so the pointer moves 100 pixels on every step.
        y = y == 300 ? 200 : 300;
        view.mouseDrag (rack.event (view, y, true));
    }
    view.mouseUp (rack.event (view, y, true));
    benchmark::DoNotOptimize (rack.universe.channels[500]->value);
}

void refreshTick (benchmark::State& state)
{
    Rack rack;
    juce::Image target (juce::Image::ARGB, 34, 600, true);
    juce::Graphics g (target);
    float v = 0.0f;
    for (auto _ : state)
    {
        // Goes 0.9, 0.1, 0.9 and so on; the start value 0 is never set.
        v = v > 0.5f ? 0.1f : 0.9f;
        // Setting the channels is kept out of the measured time; only refresh and paint count.
        state.PauseTiming();
        for (int ch = 1; ch <= kFaders; ++ch)
            rack.universe.channels[(size_t) (ch - 1)]->setVal (v, obsValueChanged);
        state.ResumeTiming();
        for (auto& f : rack.faders)
        {
            f->refreshGraphics();
            // Painting directly, without the parent's offset, puts every fader on the same 34 x
            // 600 image.
            f->view->paint (g);
        }
    }
    benchmark::DoNotOptimize (target.getPixelAt (5, 5));
}
} // namespace

int main (int argc, char** argv)
{
    // Must outlive the run, as the racks create and destroy their components inside it.
    juce::ScopedJuceInitialiser_GUI gui;
    benchmark::RegisterBenchmark ("dragStep/512selected", dragStep)->Unit (benchmark::kMillisecond);
    benchmark::RegisterBenchmark ("refreshTick/512faders", refreshTick)->Unit (benchmark::kMillisecond);
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
