#pragma once

// What the editor benchmarks share: a temporary home and public folder with our fixture library,
// drivers with fake senders (nothing leaves the process) and the working processor, with fixtures
// of one profile patched in a row.
#include "editor/EditorGlobals.h"
#include "framework/framework.h"
#include "lighting/DmxHandler.h"
#include "lighting/DmxUniverse.h"
#include "gui/DesktopWindows.h"
#include "plugin/PluginEditor.h"
#include "plugin/PluginProcessor.h"
#include "services/StartupServices.h"
#include "services/UserSettings.h"
#include "support/DmxDriverFakes.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>
#include <string>

struct EditorBenchRig
{
    // universes configured; fixtures of the profile every `spacing` channels from channel 1.
    EditorBenchRig (int universes, int fixtures, const char* profileName, int spacing) : arrays (universes)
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
                              + juce::String (universes) + "\"/></PROPERTIES>\n");
        DmxHandler::setDependencyFactory (recordingDriverFactory (arrays, senders));
        viewOglEnabled = false; // painted as software snapshots
        processor = std::make_unique<PluginAudioProcessor>();
        const auto profile = publicDir.getChildFile ("DmxLibrary/Generic").getChildFile (profileName).getFullPathName().toStdString();
        if (theDU != nullptr)
            for (int i = 0; i < fixtures; ++i)
                patched += theDU->parseFixtureFile ("Par" + std::to_string (i + 1), profile, 1 + i * spacing, true, false, false) > 0;
    }

    ~EditorBenchRig()
    {
        processor.reset();
        DmxHandler::setDependencyFactory ({});
        delete appProperties;
        appProperties = nullptr;
        root.deleteRecursively();
    }

    std::unique_ptr<PluginAudioProcessorEditor> open()
    {
        return std::unique_ptr<PluginAudioProcessorEditor> (static_cast<PluginAudioProcessorEditor*> (processor->createEditor()));
    }

    juce::File root;
    DmxChannelArrays arrays;
    FakeSenderLog senders;
    std::unique_ptr<PluginAudioProcessor> processor;
    int patched = 0; // fixtures
};

// A benchmark program's rig: made on first use, deleted before JUCE shuts down (the processor's
// threads use the display).
template <class Rig>
std::unique_ptr<Rig>& editorBenchRigSlot()
{
    static std::unique_ptr<Rig> rig;
    return rig;
}

template <class Rig>
Rig& editorBenchRig()
{
    auto& rig = editorBenchRigSlot<Rig>();
    if (rig == nullptr)
        rig = std::make_unique<Rig>();
    return *rig;
}

// The main of an editor benchmark program whose benchmarks share one Rig.
template <class Rig>
int runEditorBenchmarks (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI gui;
    readyDesktopForWindows();
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    editorBenchRigSlot<Rig>().reset();
    return 0;
}
