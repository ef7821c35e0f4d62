// A control's repaint when nothing changed (one copy of its cached picture) against a repaint that
// draws the picture again, for every cached style at 60 x 90 and for a 34 x 500 channel fader; and,
// for scale, one plain copy of an image of that size. Goal: the cached repaint costs about one image
// copy and at least five times less than a redraw.
#include "framework/framework.h"
#include "gui/PluginKnobView.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
struct Bench
{
    const char* name;
    VectorDrawStyle style;
    int w, h;
};
const Bench kBenches[] = {
    { "knob", drawKnob, 60, 90 }, { "button", drawButton, 60, 90 }, { "switch", drawButton, 60, 90 },
    { "slider", drawSlider, 60, 90 }, { "barH", drawBarH, 60, 90 }, { "barV", drawBarV, 60, 90 },
    { "dropDown", drawDropDown, 60, 90 }, { "fader", drawSlider, 34, 500 },
};

void repaint (benchmark::State& state, const Bench& b, bool changing)
{
    PluginKnobView view (nullptr, nullptr, nullptr, {}, 0, 0, 0.3f, b.style, b.w, b.h, 6, juce::Colours::yellow);
    if (std::string (b.name) == "button")
        view.caption = "Go";
    juce::Image target (juce::Image::ARGB, b.w, b.h, true);
    juce::Graphics g (target);
    view.paint (g);
    int i = 0;
    for (auto _ : state)
    {
        if (changing)
            view.setViewValue ((++i & 1) != 0 ? 0.31f : 0.3f);
        view.paint (g);
    }
    benchmark::DoNotOptimize (target.getPixelAt (0, 0));
    state.counters["redraws"] = benchmark::Counter ((double) view.cacheRedraws / (double) state.iterations());
}

void imageCopy (benchmark::State& state, int w, int h)
{
    juce::Image source (juce::Image::ARGB, w, h, true), target (juce::Image::ARGB, w, h, true);
    source.clear (source.getBounds(), juce::Colours::red.withAlpha (0.5f));
    juce::Graphics g (target);
    for (auto _ : state)
        g.drawImageAt (source, 0, 0);
    benchmark::DoNotOptimize (target.getPixelAt (0, 0));
}

void registerAll()
{
    for (const auto& b : kBenches)
    {
        benchmark::RegisterBenchmark ((std::string ("cached/") + b.name).c_str(), [&b] (benchmark::State& s) { repaint (s, b, false); });
        benchmark::RegisterBenchmark ((std::string ("redraw/") + b.name).c_str(), [&b] (benchmark::State& s) { repaint (s, b, true); });
    }
    benchmark::RegisterBenchmark ("imageCopy/60x90", [] (benchmark::State& s) { imageCopy (s, 60, 90); });
    benchmark::RegisterBenchmark ("imageCopy/34x500", [] (benchmark::State& s) { imageCopy (s, 34, 500); });
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    registerAll();
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
