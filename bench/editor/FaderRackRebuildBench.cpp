// The fader rack of the open editor at 512 channels, 80 six-channel fixtures patched:
//   rebuild: createFaders for the whole universe;
//   hideUnusedToggle: the selector's hide toggle on and off again (two rebuilds);
//   fastPassIdle / fastPassBusy: the main view's 100 ms refresh with nothing changed / with every
//   channel changed since the last pass;
//   slowPass: the 500 ms refresh after every channel changed.
// Goal: rebuild under 100 ms; fast pass under 5 ms idle and 20 ms busy; slow pass under 20 ms.
// Run under a display (Xvfb). The DMX driver sends nothing: its senders are fakes.
#include "editor/EditorGlobals.h"
#include "editor/FaderRack.h"
#include "editor/LumorV2View.h"
#include "editor/UniverseSelector.h"
#include "framework/framework.h"
#include "lighting/DmxHandler.h"
#include "lighting/DmxUniverse.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "plugin/core/StartupServices.h"
#include "plugin/core/UserSettings.h"
#include "support/DmxDriverFakes.h"
#include "support/gui/WindowManagerAtoms.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>

std::unique_ptr<ScriptHost> makeBundleScriptHost()
{
    return std::make_unique<NoScripting>();
}

namespace
{
constexpr int kFixtures = 80;

struct Rig
{
    Rig()
    {
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("pellaro-rack-bench-" + juce::Uuid().toString());
        const auto home = root.getChildFile ("home"), publicDir = root.getChildFile ("public");
        home.getChildFile (".Pellaro").createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("PELLARO_PUBLIC_DIR", publicDir.getFullPathName().toRawUTF8(), 1);
        juce::File (PELLARO_SOURCE_DIR "/resources/DmxLibrary").copyDirectoryTo (publicDir.getChildFile ("DmxLibrary"));
        DmxHandler::setDependencyFactory (recordingDriverFactory (arrays, senders));
        viewOglEnabled = false;
        processor = std::make_unique<PluginAudioProcessor>();
        const auto profile = publicDir.getChildFile ("DmxLibrary/Generic/RGB Par.dmx").getFullPathName().toStdString();
        if (theDU != nullptr)
            for (int i = 0; i < kFixtures; ++i)
                patched += theDU->parseFixtureFile ("Par" + std::to_string (i + 1), profile, 1 + i * 6, true, false, false);
        editor.reset (static_cast<PluginAudioProcessorEditor*> (processor->createEditor()));
    }

    ~Rig()
    {
        editor.reset();
        processor.reset();
        DmxHandler::setDependencyFactory ({});
        delete appProperties;
        appProperties = nullptr;
        root.deleteRecursively();
    }

    LumorV2View& view() { return *editor->view(); }
    FaderPanel& panel() { return *view().vertPanel->bottomArea->faderPanel; }
    void changeEveryChannel()
    {
        static float v = 0.0f;
        v = v > 0.5f ? 0.1f : 0.9f;
        for (auto& c : panel().rack->controllers)
            c->channelParam->setVal (v, obsValueChanged);
    }

    juce::File root;
    DmxChannelArrays arrays { 1 };
    FakeSenderLog senders;
    std::unique_ptr<PluginAudioProcessor> processor;
    std::unique_ptr<PluginAudioProcessorEditor> editor;
    int patched = 0;
};

Rig& rig()
{
    static Rig r;
    return r;
}

void BM_Rebuild (benchmark::State& state)
{
    auto& rack = *rig().panel().rack;
    for (auto _ : state)
        rack.createFaders (nullptr, nullptr);
    state.counters["faders"] = (double) rack.controllers.size();
}

void BM_HideUnusedToggle (benchmark::State& state)
{
    auto& hide = rig().panel().selector->hideButton;
    for (auto _ : state)
    {
        hide.setToggleState (true, juce::sendNotification);
        hide.setToggleState (false, juce::sendNotification);
    }
    state.counters["patched"] = rig().patched;
}

void BM_FastPassIdle (benchmark::State& state)
{
    auto& refresh = rig().view().refresh();
    refresh.fastPass();
    for (auto _ : state)
        refresh.fastPass();
}

void BM_FastPassBusy (benchmark::State& state)
{
    auto& refresh = rig().view().refresh();
    for (auto _ : state)
    {
        state.PauseTiming();
        rig().changeEveryChannel();
        state.ResumeTiming();
        refresh.fastPass();
    }
}

void BM_SlowPass (benchmark::State& state)
{
    auto& refresh = rig().view().refresh();
    for (auto _ : state)
    {
        state.PauseTiming();
        rig().changeEveryChannel();
        state.ResumeTiming();
        refresh.slowPass();
    }
}

BENCHMARK (BM_Rebuild)->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (BM_HideUnusedToggle)->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK (BM_FastPassIdle)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FastPassBusy)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SlowPass)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    internWindowManagerAtoms();
    {
        juce::ScopedJuceInitialiser_GUI gui;
        benchmark::Initialize (&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    return 0;
}
