// The test's compressor bundle (cmake/PellaroPlugins.cmake: the VST3 bundle with a compressor
// between the graph's ends, its "Oversample" switch the one host parameter) in JUCE's VST3 hosting:
// the switch, turned while the host's audio thread plays, reaches the host as a restart with
// "latency changed", after which the component reports the new latency.
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include "host/LatencyEar.h"
#include "host/LoadVst3.h"
#include "host/TestSignal.h"
#include "support/gui/MessageLoop.h"

#include <atomic>
#include <thread>

using namespace hosttest;

namespace
{
// The host's audio thread: blocks of the test signal through the instance until stopped.
struct Playing
{
    explicit Playing (juce::AudioPluginInstance& instance)
        : thread ([this, &instance] {
              juce::AudioBuffer<float> buffer (2, kBlock);
              juce::MidiBuffer midi;
              for (int block = 0; ! stop; ++block)
              {
                  fill (buffer.getArrayOfWritePointers(), 2, block * kBlock, kBlock);
                  instance.processBlock (buffer, midi);
                  blocks = block + 1;
              }
          })
    {
    }
    ~Playing()
    {
        stop = true;
        thread.join();
    }

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread thread;
};
} // namespace

TEST (HostTest, Vst3OversampleSwitchedWhilePlayingReportsTheNewLatencyToTheHost)
{
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    auto plugin = loadVst3 (formats, PELLARO_COMPRESSOR_VST3_BUNDLE);
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getLatencySamples(), 64) << "through the compressor, not oversampling";
    juce::AudioProcessorParameter* oversample = nullptr;
    for (auto* p : plugin->getParameters())
        if (p->getName (64) == "Oversample")
            oversample = p;
    ASSERT_NE (oversample, nullptr);

    LatencyEar host;
    plugin->addListener (&host);
    {
        Playing audio (*plugin);
        ASSERT_TRUE (waitFor ([&] { return audio.blocks > 4; }));
        oversample->setValueNotifyingHost (1.0f);
        EXPECT_TRUE (waitFor ([&] { return host.heard.load() > 64; })) << "the host heard the oversampler's delay";
        const int oversampling = host.heard.load();
        EXPECT_EQ (plugin->getLatencySamples(), oversampling);

        oversample->setValueNotifyingHost (0.0f);
        EXPECT_TRUE (waitFor ([&] { return host.heard.load() == 64; })) << "and back";
        EXPECT_EQ (plugin->getLatencySamples(), 64);
    }

    // What a new preparation measures is what the host was told.
    oversample->setValueNotifyingHost (1.0f);
    {
        Playing audio (*plugin);
        EXPECT_TRUE (waitFor ([&] { return host.heard.load() > 64; }));
    }
    EXPECT_FALSE (host.offThread.load());
    plugin->removeListener (&host);
    const int told = plugin->getLatencySamples();
    prepareTwice (*plugin);
    EXPECT_EQ (plugin->getLatencySamples(), told);
    plugin->releaseResources();
}
