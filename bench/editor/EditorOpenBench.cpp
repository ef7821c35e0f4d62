// The editor window of the working instance with the shipped algorithm at 16 universes and 200
// RGB fixtures: opening it up to its first paint, closing it, and one pass of the main view's
// 100 ms timer with nothing changing. Goal: open under 300 ms, close under 100 ms, idle pass under
// 5 ms. Run under a display (Xvfb). The DMX driver sends nothing: its senders are fakes.
#include "editor/EditorGlobals.h"
#include "editor/LumorV2View.h"
#include "framework/framework.h"
#include "lighting/DmxHandler.h"
#include "lighting/DmxUniverse.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "plugin/core/StartupServices.h"
#include "plugin/core/UserSettings.h"
#include "support/DmxDriverFakes.h"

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
constexpr int kUniverses = 16;
constexpr int kFixtures = 200;

// A temporary home and public folder with our fixture library, 16 universes configured, drivers
// with fake senders, and the working processor with its fixtures patched.
struct Rig
{
    Rig()
    {
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("pellaro-editor-bench-" + juce::Uuid().toString());
        const auto home = root.getChildFile ("home"), publicDir = root.getChildFile ("public");
        home.getChildFile (".Pellaro").createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("PELLARO_PUBLIC_DIR", publicDir.getFullPathName().toRawUTF8(), 1);
        juce::File (PELLARO_SOURCE_DIR "/resources/DmxLibrary").copyDirectoryTo (publicDir.getChildFile ("DmxLibrary"));
        home.getChildFile (".Pellaro/Pellaro.settings")
            .replaceWithText ("<?xml version=\"1.0\"?>\n<PROPERTIES><VALUE name=\"numUniverses\" val=\""
                              + juce::String (kUniverses) + "\"/></PROPERTIES>\n");
        DmxHandler::setDependencyFactory (recordingDriverFactory (arrays, senders));
        viewOglEnabled = false; // the first paint is a software snapshot
        processor = std::make_unique<PluginAudioProcessor>();
        const auto profile = publicDir.getChildFile ("DmxLibrary/Generic/RGB Par.dmx").getFullPathName().toStdString();
        if (theDU != nullptr)
            for (int i = 0; i < kFixtures; ++i)
                patched += theDU->parseFixtureFile ("Par" + std::to_string (i + 1), profile, 1 + i * 40, true, false, false) > 0;
    }

    ~Rig()
    {
        processor.reset();
        DmxHandler::setDependencyFactory ({});
        delete appProperties;
        appProperties = nullptr;
        root.deleteRecursively();
    }

    std::unique_ptr<PluginAudioProcessorEditor> open()
    {
        std::unique_ptr<PluginAudioProcessorEditor> editor (static_cast<PluginAudioProcessorEditor*> (processor->createEditor()));
        benchmark::DoNotOptimize (editor->createComponentSnapshot (editor->getLocalBounds()).getPixelAt (0, 0));
        return editor;
    }

    juce::File root;
    DmxChannelArrays arrays { kUniverses };
    FakeSenderLog senders;
    std::unique_ptr<PluginAudioProcessor> processor;
    int patched = 0;
};

Rig& rig()
{
    static Rig r;
    return r;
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
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI gui;
        benchmark::Initialize (&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    return result;
}
