// What every selection of a shape on the Effects tab costs: its editor panel built, laid out at the
// tab's size and destroyed again, for each kind of shape that has a panel. Goal: 20 ms each.
#include "video/FxCircle.h"
#include "video/panels/FxShapePanel.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
void selectShape (benchmark::State& state, FxShape& shape)
{
    juce::Component tab;
    tab.setBounds (0, 0, 1020, 300);
    std::vector<FxShape*> shapes { &shape };
    for (auto _ : state)
    {
        auto panel = createEditPanel (shapes, 0, tab);
        panel->setBounds (tab.getLocalBounds());
        benchmark::DoNotOptimize (panel->panel.get());
    }
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    installShapePanels();
    FxCircle circle;
    benchmark::RegisterBenchmark ("select/circle", [&circle] (benchmark::State& s) { selectShape (s, circle); })->Unit (benchmark::kMillisecond);
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
