#pragma once

#include "DmxUniverseFixture.h"

#include "lighting/DmxUserInterface.h"
#include "support/PresetFakes.h"

#include <utility>
#include <vector>

// Records warnings and plays the mouse button.
struct RecordingUserInterface : DmxUserInterface
{
    void showWarning (const juce::String& title, const juce::String& text) override { warnings.emplace_back (title, text); }
    bool isMouseButtonDown() override { return mouseDown; }

    std::vector<std::pair<juce::String, juce::String>> warnings;
    bool mouseDown = false;
};

// A universe in a scratch public folder holding our fixture library and one show folder that the
// root has loaded.
struct DmxConfigRig : UniverseRig
{
    explicit DmxConfigRig (int universes = 1) : UniverseRig (universes)
    {
        savedInstallDir = installDir;
        const auto publicDir = scratch.dir.getChildFile ("public");
        installDir = publicDir.getFullPathName();
        juce::File (PELLARO_SOURCE_DIR "/resources/DmxLibrary").copyDirectoryTo (publicDir.getChildFile ("DmxLibrary"));
        show = publicDir.getChildFile ("Presets");
        show.createDirectory();
        root.presetsFolder = show.getFullPathName().toStdString();
        setDmxUserInterface (&ui);
    }

    ~DmxConfigRig()
    {
        setDmxUserInterface (nullptr);
        installDir = savedInstallDir;
    }

    // A profile of the library, by the full path the stage plot passes.
    static std::string profile (const char* name) { return (getPublicDir() + "DmxLibrary/Generic/" + name).toStdString(); }

    juce::File configFile() const { return show.getChildFile ("DmxConfig.xml"); }

    TempFolder scratch;
    juce::String savedInstallDir;
    juce::File show;
    RecordingUserInterface ui;
};
