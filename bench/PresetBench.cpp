// Applying a preset to a graph the size of 16 universes (8,192 channel parameters plus a few
// others), and loading a show of 100 banks of 50 presets from disk.
#include "tests/support/PresetFakes.h"

#include <benchmark/benchmark.h>

namespace
{
// The root with one module holding every parameter; names like the universe module's channels.
struct SixteenUniverses
{
    SixteenUniverses()
    {
        root.product = "Pellaro";
        root.presetMidiEnabled = false;
        host->add ("Crossfade", 0, 30, 1, false);
        host->add ("MasterTempo", 60, 300, 120, false);
        host->add ("Grand Master", 0, 1, 1, false);
        for (int u = 1; u <= 16; ++u)
            for (int c = 1; c <= 512; ++c)
                host->add (u == 1 ? juce::String (c) : juce::String (u) + ":" + juce::String (c), 0, 1, 0, false);
        root.initPinsAndParams();
    }

    CompoundModule root { "Pellaro", 44100, nullptr, true };
    PresetHostModule* host = new PresetHostModule (&root);
};

void applyPreset (benchmark::State& state)
{
    SixteenUniverses graph;
    // Two presets that set every channel, so each application changes every value.
    CmPreset a ("A"), b ("B");
    for (auto* p : graph.root.params)
    {
        a.addCmPresetParam (p->name.toStdString(), 0.25f, -1, -1, -1);
        b.addCmPresetParam (p->name.toStdString(), 0.75f, -1, -1, -1);
    }
    bool flip = false;
    for (auto _ : state)
    {
        graph.root.doLoadPreset ((flip = ! flip) ? &a : &b);
        benchmark::ClobberMemory();
    }
    state.counters["params"] = (double) graph.root.params.size();
}
BENCHMARK (applyPreset)->Unit (benchmark::kMillisecond);

// As a preset read from its file: the custom data is the whole document, which every application
// parses again to hand the modules their element.
void applySavedPreset (benchmark::State& state)
{
    SixteenUniverses graph;
    TempFolder show;
    show.dir.getChildFile ("Bank").createDirectory();
    graph.root.presetsFolder = show.path();
    CmPreset* saved[2] = {};
    for (int i = 0; i < 2; ++i)
    {
        for (auto* p : graph.root.params)
            p->setVal (i == 0 ? 0.25f : 0.75f, obsValueChanged);
        CmPreset preset ("P" + std::to_string (i));
        preset.algorithmName = "Pellaro";
        const auto path = show.path ("Bank/" + preset.name + ".prt");
        graph.root.savePreset (&preset, path);
        graph.root.createPreset (path, saved[i]);
    }
    bool flip = false;
    for (auto _ : state)
    {
        graph.root.doLoadPreset (saved[(flip = ! flip) ? 0 : 1]);
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = (double) saved[0]->customData.size();
    delete saved[0];
    delete saved[1];
}
BENCHMARK (applySavedPreset)->Unit (benchmark::kMillisecond);

// 100 bank folders of 50 preset files, each preset holding 100 values (a preset stores only the
// parameters that are not 0).
void loadShow (benchmark::State& state)
{
    TempFolder show;
    CompoundModule root ("Pellaro", 44100, nullptr, true);
    auto* host = new PresetHostModule (&root);
    root.product = "Pellaro";
    for (int i = 0; i < 100; ++i)
        host->add ("Param " + juce::String (i), 0, 1, 0.5f, false);
    root.initPinsAndParams();
    root.presetsFolder = show.path();
    for (int b = 0; b < 100; ++b)
    {
        const auto bank = "Bank " + std::to_string (b);
        show.dir.getChildFile (bank).createDirectory();
        for (int p = 0; p < 50; ++p)
        {
            CmPreset preset ("Preset " + std::to_string (p));
            preset.algorithmName = "Pellaro";
            root.savePreset (&preset, show.path (bank + "/" + preset.name + ".prt"));
        }
    }
    for (auto _ : state)
    {
        root.loadBanksAndPresets (show.path());
        benchmark::DoNotOptimize (root.allPresets.size());
    }
    state.counters["presets"] = (double) root.allPresets.size();
}
BENCHMARK (loadShow)->Unit (benchmark::kMillisecond)->Iterations (3);
} // namespace
