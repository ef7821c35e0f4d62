#pragma once

#include "lighting/DmxHandler.h"
#include "plugin/core/UserSettings.h"
#include "support/DmxDriverFakes.h"

#include <gtest/gtest.h>

#include <cstdlib>

// A temporary home folder and public folder, a fresh settings object, and drivers that sit in their
// start delay with no USB layer and no network.
struct ShellFixture : ::testing::Test
{
    void SetUp() override
    {
        // Test processes run side by side: each takes a folder of its own.
        root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                   .getChildFile ("pellaro-shell-" + juce::Uuid().toString());
        home = root.getChildFile ("home");
        publicDir = root.getChildFile ("public");
        ASSERT_TRUE (home.createDirectory());
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("PELLARO_PUBLIC_DIR", publicDir.getFullPathName().toRawUTF8(), 1);
        dropSettings();
        DmxHandler::setDependencyFactory (recordingDriverFactory (arrays, senders));
    }

    void TearDown() override
    {
        EXPECT_EQ (DmxHandler::referenceCount(), 0);
        DmxHandler::setDependencyFactory ({});
        dropSettings();
        root.deleteRecursively();
    }

    static void dropSettings()
    {
        delete appProperties;
        appProperties = nullptr;
    }

    juce::File settingsFile() const { return home.getChildFile (".Pellaro/Pellaro.settings"); }

    void writeSettings (const juce::String& values)
    {
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
        ASSERT_TRUE (settingsFile().replaceWithText ("<?xml version=\"1.0\"?>\n<PROPERTIES>" + values + "</PROPERTIES>\n"));
    }

    juce::File root, home, publicDir;
    DmxChannelArrays arrays { 1 };
    FakeSenderLog senders;
};
