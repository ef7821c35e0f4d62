// Loads the built VST3 bundle with JUCE's own hosting, headless, and pushes a test signal through it.
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include "host/ProcessState.h"
#include "host/TestSignal.h"

#include <cmath>
#include <cstdlib>

using namespace hosttest;

namespace
{
// JUCE's VST3 host reads the latency before it activates the plug-in: a second preparation sees
// what the first one reported.
void prepareTwice (juce::AudioPluginInstance& plugin)
{
    plugin.prepareToPlay (kSampleRate, kBlock);
    plugin.releaseResources();
    plugin.prepareToPlay (kSampleRate, kBlock);
}

std::unique_ptr<juce::AudioPluginInstance> loadVst3 (juce::AudioPluginFormatManager& formats)
{
    juce::VST3PluginFormat* vst3 = nullptr;
    for (auto* f : formats.getFormats())
        if (auto* v = dynamic_cast<juce::VST3PluginFormat*> (f))
            vst3 = v;
    if (vst3 == nullptr)
        return nullptr;
    juce::OwnedArray<juce::PluginDescription> found;
    vst3->findAllTypesForFile (found, PELLARO_VST3_BUNDLE);
    if (found.size() != 1)
        return nullptr;
    juce::String error;
    auto plugin = formats.createPluginInstance (*found[0], kSampleRate, kBlock, error);
    if (plugin != nullptr)
        prepareTwice (*plugin);
    return plugin;
}

// Pushes the test signal through and reports whether it came out untouched.
bool passesAudioThrough (juce::AudioPluginInstance& plugin)
{
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    for (int block = 0; block < 4; ++block)
    {
        fill (buffer.getArrayOfWritePointers(), 2, block * kBlock, kBlock);
        plugin.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kBlock; ++i)
                if (buffer.getSample (c, i) != testSignal (c, block * kBlock + i))
                    return false;
    }
    return true;
}

juce::File dirOf (const std::string& path)
{
    return juce::File (juce::String::fromUTF8 (path.c_str()));
}
} // namespace

std::string hosttest::testHome()
{
    static const auto dir = juce::File::getSpecialLocation (juce::File::tempDirectory)
                                .getChildFile ("pellaro-host-test-" + juce::Uuid().toString());
    return dir.getFullPathName().toStdString();
}

std::string hosttest::testPublicDir()
{
    return testHome() + "/public";
}


TEST (HostTest, Vst3BundleLoadsAndRunsTheEngine)
{
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    juce::VST3PluginFormat* vst3 = nullptr;
    for (auto* f : formats.getFormats())
        if (auto* v = dynamic_cast<juce::VST3PluginFormat*> (f))
            vst3 = v;
    ASSERT_NE (vst3, nullptr);

    juce::OwnedArray<juce::PluginDescription> found;
    vst3->findAllTypesForFile (found, PELLARO_VST3_BUNDLE);
    ASSERT_EQ (found.size(), 1) << PELLARO_VST3_BUNDLE;
    EXPECT_EQ (found[0]->name, "Pellaro");
    EXPECT_FALSE (found[0]->isInstrument);

    juce::String error;
    auto plugin = formats.createPluginInstance (*found[0], kSampleRate, kBlock, error);
    ASSERT_NE (plugin, nullptr) << error;
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 2);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());

    prepareTwice (*plugin);
    EXPECT_GE (plugin->getLatencySamples(), 64) << "the graph's latency + 64";
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    for (int block = 0; block < 8; ++block)
    {
        fill (buffer.getArrayOfWritePointers(), 2, block * kBlock, kBlock);
        plugin->processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kBlock; ++i)
                EXPECT_TRUE (std::isfinite (buffer.getSample (c, i)) && std::abs (buffer.getSample (c, i)) <= 4.0f)
                    << "block " << block << " channel " << c << " sample " << i;
    }
    plugin->releaseResources();
}

TEST (HostTest, Vst3OnlyAnInstanceOpenedAloneStartsTheEngine)
{
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    ASSERT_EQ (dmxDriverThreads(), 0);

    auto first = loadVst3 (formats);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (dmxDriverThreads(), 1) << "the working instance starts the driver";

    EXPECT_GE (first->getLatencySamples(), 64) << "the working instance runs the graph";

    auto second = loadVst3 (formats);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (dmxDriverThreads(), 1) << "a second instance starts nothing";
    EXPECT_EQ (second->getLatencySamples(), 0);
    EXPECT_EQ (second->getNumPrograms(), 0);
    EXPECT_TRUE (passesAudioThrough (*second));

    first.reset();
    EXPECT_EQ (dmxDriverThreads(), 0) << "closing the working instance stops the driver";
    auto third = loadVst3 (formats);
    ASSERT_NE (third, nullptr);
    EXPECT_EQ (dmxDriverThreads(), 0) << "an instance opened beside another stays inert";
    EXPECT_TRUE (passesAudioThrough (*third));

    second.reset();
    third.reset();
    auto fourth = loadVst3 (formats);
    ASSERT_NE (fourth, nullptr);
    EXPECT_EQ (dmxDriverThreads(), 1) << "with every instance closed the next one works again";
    fourth->releaseResources();
    fourth.reset();
    EXPECT_EQ (dmxDriverThreads(), 0);

    // The start-up stored the default media folder; the last instance wrote it without waiting.
    const auto settings = juce::parseXML (dirOf (testHome()).getChildFile (".Pellaro/Pellaro.settings"));
    ASSERT_NE (settings, nullptr);
    juce::String media;
    for (auto* v : settings->getChildWithTagNameIterator ("VALUE"))
        if (v->getStringAttribute ("name") == "mediaFolder")
            media = v->getStringAttribute ("val");
    EXPECT_EQ (media, juce::String (testPublicDir()) + "/Media Library");
}

int main (int argc, char** argv)
{
    // The bundles read their settings below HOME and their public folder from PELLARO_PUBLIC_DIR.
    const auto home = dirOf (testHome());
    home.createDirectory();
    setenv ("HOME", testHome().c_str(), 1);
    setenv ("PELLARO_PUBLIC_DIR", testPublicDir().c_str(), 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }
    home.deleteRecursively();
    return result;
}
