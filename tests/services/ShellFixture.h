#pragma once

#include "lighting/DmxHandler.h"
#include "services/UserSettings.h"
#include "support/DmxDriverFakes.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

// Sets an environment variable for its lifetime and puts back what was there (or nothing).
struct ScopedEnvironmentVariable
{
    ScopedEnvironmentVariable (const char* variableName, const juce::String& value) : name (variableName)
    {
        if (const char* old = std::getenv (name))
            saved = old;
        setenv (name, value.toRawUTF8(), 1);
    }
    ~ScopedEnvironmentVariable()
    {
        if (saved)
            setenv (name, saved->c_str(), 1);
        else
            unsetenv (name);
    }
    ScopedEnvironmentVariable (const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator= (const ScopedEnvironmentVariable&) = delete;

    const char* name;
    std::optional<std::string> saved;
};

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
        homeVariable.emplace ("HOME", home.getFullPathName());
        publicDirVariable.emplace ("PELLARO_PUBLIC_DIR", publicDir.getFullPathName());
        dropSettings();
        DmxHandler::setDependencyFactory (recordingDriverFactory (arrays, senders));
    }

    void TearDown() override
    {
        EXPECT_EQ (DmxHandler::referenceCount(), 0);
        DmxHandler::setDependencyFactory ({});
        dropSettings();
        root.deleteRecursively();
        publicDirVariable.reset();
        homeVariable.reset();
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
    std::optional<ScopedEnvironmentVariable> homeVariable, publicDirVariable;
    DmxChannelArrays arrays { 1 };
    FakeSenderLog senders;
};
