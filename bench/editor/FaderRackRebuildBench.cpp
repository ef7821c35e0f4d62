// The fader rack of the open editor at 512 channels, 80 six-channel fixtures patched:
//   rebuild: createFaders for the whole universe;
//   hideUnusedToggle: the selector's hide toggle on and off again (two rebuilds);
//   fastPassIdle / fastPassBusy: the main view's 100 ms refresh with nothing changed / with every
//   channel changed since the last pass;
//   slowPass: the 500 ms refresh after every channel changed.
// Goal: rebuild under 100 ms; fast pass under 5 ms idle and 20 ms busy; slow pass under 20 ms.
// Run under a display (Xvfb). The DMX driver sends nothing: its senders are fakes.
#include "EditorBenchRig.h"
#include "editor/FaderRack.h"
#include "editor/LumorV2View.h"
#include "editor/UniverseSelector.h"

std::unique_ptr<ScriptHost> makeBundleScriptHost()
{
    return std::make_unique<NoScripting>();
}

namespace
{
constexpr int kFixtures = 80;

struct Rig : EditorBenchRig
{
    Rig() : EditorBenchRig (1, kFixtures, "RGB Par.dmx", 6) { editor = open(); }
    ~Rig() { editor.reset(); }

    LumorV2View& view() { return *editor->view(); }
    FaderPanel& panel() { return *view().vertPanel->bottomArea->faderPanel; }
    void changeEveryChannel()
    {
        static float v = 0.0f;
        v = v > 0.5f ? 0.1f : 0.9f;
        for (auto& c : panel().rack->controllers)
            c->channelParam->setVal (v, obsValueChanged);
    }

    std::unique_ptr<PluginAudioProcessorEditor> editor;
};

Rig& rig()
{
    return editorBenchRig<Rig>();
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
    state.counters["fixtures"] = rig().patched;
}

void BM_FastPassIdle (benchmark::State& state)
{
    auto& refresh = rig().view().refresh();
    refresh.fastPass();
    for (auto _ : state)
        refresh.fastPass();
}

// One refresh pass after every channel changed.
template <void (ControllerRefresh::*pass)()>
void passAfterEveryChange (benchmark::State& state)
{
    auto& refresh = rig().view().refresh();
    for (auto _ : state)
    {
        state.PauseTiming();
        rig().changeEveryChannel();
        state.ResumeTiming();
        (refresh.*pass)();
    }
}

void BM_FastPassBusy (benchmark::State& state)
{
    passAfterEveryChange<&ControllerRefresh::fastPass> (state);
}

void BM_SlowPass (benchmark::State& state)
{
    passAfterEveryChange<&ControllerRefresh::slowPass> (state);
}

BENCHMARK (BM_Rebuild)->Unit (benchmark::kMillisecond)->Iterations (20);
BENCHMARK (BM_HideUnusedToggle)->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK (BM_FastPassIdle)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_FastPassBusy)->Unit (benchmark::kMillisecond);
BENCHMARK (BM_SlowPass)->Unit (benchmark::kMillisecond);
} // namespace

int main (int argc, char** argv)
{
    return runEditorBenchmarks<Rig> (argc, argv);
}
