// The bundles created, run and deleted again and again in one host process, as a host does when a
// user removes the plug-in from a track and adds it again; and several such hosts at once, loading
// the machine as a busy studio computer is loaded. Every working instance starts the engine with
// its driver and its effects renderer (OpenGL on a display) and its deletion stops them.
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include "host/HostCycles.h"
#include "host/LoadVst3.h"
#include "host/ProcessState.h"
#include "host/TestSignal.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cmath>
#include <fstream>
#include <sstream>

extern char** environ;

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

namespace
{
// Starts this program again with the arguments, its output going to the file; the process id, or
// -1 when it could not start.
pid_t startCopy (const std::vector<std::string>& arguments, const std::string& outputFile)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2 (&actions, 1, 2);
    std::vector<std::string> args { "/proc/self/exe" };
    args.insert (args.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (a.data());
    argv.push_back (nullptr);
    pid_t pid = -1;
    const int failed = posix_spawn (&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    return failed == 0 ? pid : -1;
}

std::string contentsOf (const std::string& file)
{
    std::ifstream in (file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
} // namespace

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
        int status = 0;
        ASSERT_EQ (waitpid (hosts[(size_t) k], &status, 0), hosts[(size_t) k]);
        EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0)
            << "host " << k << (WIFSIGNALED (status) ? " ended by signal " + std::to_string (WTERMSIG (status)) : std::string())
            << ":\n" << contentsOf (logs[(size_t) k]);
    }
}
