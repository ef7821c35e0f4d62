// The bundles created, run and deleted again and again in one host process, as a host does when a
// user removes the plug-in from a track and adds it again; and several such hosts at once, loading
// the machine as a busy studio computer is loaded. Every working instance starts the engine with
// its driver and its effects renderer (OpenGL on a display) and its deletion stops them.
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include "host/HostCycles.h"
#include "host/LoadVst3.h"
#include "host/ProcessState.h"
#include "host/ProgramCopies.h"
#include "host/TestSignal.h"

#include <cmath>

using namespace hosttest;

TEST (HostCycles, Vst3CreateRunDelete)
{
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    juce::OwnedArray<juce::PluginDescription> found;
    for (auto* f : formats.getFormats())
        if (auto* vst3 = dynamic_cast<juce::VST3PluginFormat*> (f))
            vst3->findAllTypesForFile (found, PELLARO_VST3_BUNDLE);
    ASSERT_EQ (found.size(), 1);

    for (int cycle = 0; cycle < kCycles; ++cycle)
    {
        SCOPED_TRACE ("cycle " + std::to_string (cycle));
        juce::String error;
        auto plugin = formats.createPluginInstance (*found[0], kSampleRate, kBlock, error);
        ASSERT_NE (plugin, nullptr) << error;
        EXPECT_EQ (dmxDriverThreads (1), 1) << "the instance works";
        prepareTwice (*plugin);
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        for (int block = 0; block < kBlocksPerCycle; ++block)
        {
            fill (buffer.getArrayOfWritePointers(), 2, block * kBlock, kBlock);
            plugin->processBlock (buffer, midi);
            EXPECT_TRUE (std::isfinite (buffer.getMagnitude (0, kBlock))) << "block " << block;
        }
        plugin->releaseResources();
        plugin.reset();
        EXPECT_EQ (dmxDriverThreads (0), 0) << "deleted: the engine stopped";
    }
}

// Host processes side by side, each creating, running and deleting both bundles kCycles times:
// every one of them must end normally with all its tests passed.
TEST (HostCycles, SideBySideHostProcesses)
{
    std::vector<pid_t> hosts;
    std::vector<std::string> logs;
    for (int k = 0; k < kHostProcesses; ++k)
    {
        logs.push_back (testHome() + "/host-" + std::to_string (k) + ".log");
        hosts.push_back (startCopy ({ "--gtest_filter=HostCycles.Vst3CreateRunDelete:HostCycles.Vst2CreateRunDelete" }, logs.back()));
        ASSERT_GT (hosts.back(), 0) << "could not start host " << k;
    }
    for (int k = 0; k < kHostProcesses; ++k)
    {
        const auto failure = copyFailure (hosts[(size_t) k]);
        EXPECT_EQ (failure, "") << "host " << k << ":\n" << contentsOf (logs[(size_t) k]);
    }
}
