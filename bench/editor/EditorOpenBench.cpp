// The editor window of the working instance with the shipped algorithm at 16 universes and 200
// RGB fixtures: opening it up to its first paint, closing it, and one pass of the main view's
// 100 ms timer with nothing changing. Goal: open under 300 ms, close under 100 ms, idle pass under
// 5 ms. Run under a display (Xvfb). The DMX driver sends nothing: its senders are fakes.
#include "EditorBenchRig.h"
#include "editor/LumorV2View.h"

std::unique_ptr<ScriptHost> makeBundleScriptHost()
{
    return std::make_unique<NoScripting>();
}

namespace
{
constexpr int kUniverses = 16;
constexpr int kFixtures = 200;

// 16 universes, 200 RGB Par fixtures 40 channels apart.
struct Rig : EditorBenchRig
{
    Rig() : EditorBenchRig (kUniverses, kFixtures, "RGB Par.dmx", 40) {}

    std::unique_ptr<PluginAudioProcessorEditor> open()
    {
        auto editor = EditorBenchRig::open();
        benchmark::DoNotOptimize (editor->createComponentSnapshot (editor->getLocalBounds()).getPixelAt (0, 0));
        return editor;
    }
};

Rig& rig()
{
    return editorBenchRig<Rig>();
}

void BM_EditorOpen (benchmark::State& state)
{
    for (auto _ : state)
    {
        auto editor = rig().open();
        state.PauseTiming();
        editor.reset();
        state.ResumeTiming();
    }
    state.counters["fixtures"] = rig().patched;
}

void BM_EditorClose (benchmark::State& state)
{
    for (auto _ : state)
    {
        state.PauseTiming();
        auto editor = rig().open();
        state.ResumeTiming();
        editor.reset();
    }
}

void BM_EditorIdleTimerPass (benchmark::State& state)
{
    auto editor = rig().open();
    for (auto _ : state)
        editor->view()->timerPass();
}

BENCHMARK (BM_EditorOpen)->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK (BM_EditorClose)->Unit (benchmark::kMillisecond)->Iterations (10);
BENCHMARK (BM_EditorIdleTimerPass)->Unit (benchmark::kMicrosecond);
} // namespace

int main (int argc, char** argv)
{
    return runEditorBenchmarks<Rig> (argc, argv);
}
