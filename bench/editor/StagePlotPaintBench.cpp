// The stage plot at its fullest: 16 universes of 6-channel RGB fixtures (1,365 icons) on a plot
// of 1000 x 600, every fixture lit.
//   blit: the cached picture drawn (what most repaints cost);
//   redraw: the cached picture drawn again with the live layer (perspective beams on and off);
//   updateOverlay: the static layer of icons and labels rebuilt;
//   rebuild: every icon made again from the fixtures (doRefresh).
// Goal: redraw under 50 ms (half the 100 ms tick), blit under 2 ms, rebuild under 100 ms. Run
// under a display (Xvfb).
#include "editor/DevicePanel.h"
#include "EditorBenchRig.h"
#include "lighting/DmxUniverse.h"
#include "services/PluginEngine.h"

#include <memory>

std::unique_ptr<ScriptHost> makeBundleScriptHost()
{
    return std::make_unique<NoScripting>();
}

namespace
{
constexpr int kUniverses = 16;
constexpr int kChannelsPerFixture = 6;

// The editor benchmarks' rig (16 universes) with a 6-channel RGB profile of its own, the universes
// filled with fixtures, and a plot of them.
struct Rig
{
    Rig()
    {
        const auto profile = bench.root.getChildFile ("public/DmxLibrary/Bench/Rgb6.dmx");
        profile.getParentDirectory().createDirectory();
        profile.replaceWithText ("Dimmer\nD,0,255\nRed\nD,0,255\nGreen\nD,0,255\nBlue\nD,0,255\nStrobe\nV,0,255\nMacro\nV,0,255\n");
        if (theDU == nullptr)
            return;
        const auto path = profile.getFullPathName().toStdString();
        for (int ch = 1; ch + kChannelsPerFixture - 1 <= theDU->numChannels(); ch += kChannelsPerFixture)
            theDU->parseFixtureFile ("Par" + std::to_string (ch / kChannelsPerFixture + 1), path, ch, true, false, false);
        for (int i = 0; i < theDU->numChannels(); ++i)
            theDU->channels[(size_t) i]->setVal (0.2f + 0.6f * (float) (i % 7) / 7.0f, obsValueChanged);
        int k = 0;
        for (auto& f : theDU->fixtures)
            for (auto& head : f.heads)
            {
                head.xpos = 0.02f + 0.96f * (float) (k % 45) / 45.0f;
                head.ypos = 0.02f + 0.96f * (float) (k / 45) / 31.0f;
                ++k;
            }
        plot = std::make_unique<DevicePanel>();
        plot->setSize (1000, 600);
        plot->doRefresh();
        visOn = true;
    }

    // Declared first, gone last: the plot goes before the processor.
    EditorBenchRig bench { kUniverses, 0, "", 1 };
    std::unique_ptr<DevicePanel> plot;
};

Rig& rig()
{
    return editorBenchRig<Rig>();
}

void BM_StagePlotBlit (benchmark::State& state)
{
    auto& plot = *rig().plot;
    plot.markCacheStale();
    plot.redrawCacheIfDue();
    juce::Image target (juce::Image::ARGB, 1000, 600, true);
    juce::Graphics g (target);
    for (auto _ : state)
        plot.blitCache (g);
    state.counters["icons"] = (double) plot.icons.size();
}

// Argument: 1 perspective beams, 0 flat ones, 2 no beams (distance 0).
void BM_StagePlotRedraw (benchmark::State& state)
{
    auto& plot = *rig().plot;
    vis3D = state.range (0) == 1;
    const bool beams = state.range (0) != 2;
    for (auto& icon : plot.icons)
        icon->beamDist = beams ? 0.4f : 0.0f;
    for (auto _ : state)
    {
        plot.markCacheStale();
        plot.redrawCacheIfDue();
    }
    vis3D = true;
    for (auto& icon : plot.icons)
        icon->beamDist = icon->head->beamDist;
}

void BM_StagePlotUpdateOverlay (benchmark::State& state)
{
    auto& plot = *rig().plot;
    for (auto _ : state)
        plot.updateOverlay();
}

void BM_StagePlotRebuild (benchmark::State& state)
{
    auto& plot = *rig().plot;
    for (auto _ : state)
        plot.doRefresh();
}

BENCHMARK (BM_StagePlotBlit)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_StagePlotRedraw)->Arg (1)->Arg (0)->Arg (2)->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK (BM_StagePlotUpdateOverlay)->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK (BM_StagePlotRebuild)->Unit (benchmark::kMillisecond)->Iterations (10);
} // namespace

int main (int argc, char** argv)
{
    return runEditorBenchmarks<Rig> (argc, argv);
}
