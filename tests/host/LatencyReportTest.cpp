// The processor tells its host of a latency that changed while playing: a compressor between the
// graph's ends switches "Oversample" on, and JUCE's listeners (what the VST2 and VST3 clients pass
// on to the host) hear the new latency on the message thread, once the audio thread has measured it.
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include "framework/graph/ADspParam.h"
#include "framework/graph/CompoundModule.h"
#include "host/LatencyEar.h"
#include "host/TestSignal.h"
#include "plugin/PluginProcessor.h"
#include "support/gui/MessageLoop.h"

#include <condition_variable>
#include <future>
#include <mutex>

using namespace hosttest;

namespace
{
const char* kCompressorAlgorithm = R"(V|13
<Oru4><ALGO name="Pellaro">
  <MODULE name="Audio In" id="0" x="0" y="0"><PARAM name="IsInput" val="1" min="0" max="1"/></MODULE>
  <MODULE name="Audio Out" id="1" x="0" y="0"><PARAM name="IsInput" val="0" min="0" max="1"/></MODULE>
  <MODULE name="Comp" id="37" x="0" y="0"/>
  <STEREOX srcname="St Out" src="0" destname="In" dest="2"/>
  <STEREOX srcname="Out" src="2" destname="St In" dest="1"/>
</ALGO></Oru4>
)";

struct CompressorResources : ResourceProvider
{
    std::string getNamedResource (const juce::String& name) override
    {
        return name == "Pellaro_pub" ? kCompressorAlgorithm : "";
    }
};

StartupServices compressorServices()
{
    StartupServices s;
    s.resources = std::make_unique<CompressorResources>();
    return s;
}

void playBlocks (PluginAudioProcessor& processor, int blocks)
{
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    for (int block = 0; block < blocks; ++block)
    {
        fill (buffer.getArrayOfWritePointers(), 2, block * kBlock, kBlock);
        processor.processBlock (buffer, midi);
    }
}
} // namespace

TEST (LatencyReport, AnOversampleSwitchWhilePlayingReachesTheHostOnTheMessageThread)
{
    PluginAudioProcessor processor (compressorServices());
    ASSERT_NE (processor.getRootModule(), nullptr);
    auto* oversample = processor.getRootModule()->getNamedParam ("Oversample");
    ASSERT_NE (oversample, nullptr);
    processor.prepareToPlay (kSampleRate, kBlock);
    EXPECT_EQ (processor.getLatencySamples(), 64) << "through the compressor, not oversampling";
    playBlocks (processor, 4);

    LatencyEar host;
    processor.addListener (&host);
    oversample->setVal (1.0f, obsValueChanged);
    runLoop (5);
    EXPECT_EQ (host.heard.load(), -1) << "nothing measured before the audio thread ran";
    // The parameter clock updates the compressor within 16 sub-blocks: four blocks of 512.
    playBlocks (processor, 4);
    EXPECT_TRUE (waitFor ([&] { return host.heard.load() != -1; })) << "the host heard the new latency";
    EXPECT_GT (host.heard.load(), 64);
    EXPECT_FALSE (host.offThread.load());

    // What a new preparation measures is what the host heard.
    const int heard = host.heard.load();
    processor.releaseResources();
    processor.prepareToPlay (kSampleRate, kBlock);
    EXPECT_EQ (processor.getLatencySamples(), heard);

    oversample->setVal (0.0f, obsValueChanged);
    playBlocks (processor, 4);
    EXPECT_TRUE (waitFor ([&] { return host.heard.load() == 64; })) << "and back";
    processor.removeListener (&host);
    processor.releaseResources();
}

namespace
{
// A lock of a host's own, held by its thread while it deletes an instance. Its latency callback
// takes the lock too. The wait is bounded: past kWatchdog the host counts as stuck, and the
// callback goes on without the lock so that the test can end.
struct HostLock
{
    static constexpr auto kWatchdog = std::chrono::seconds (30);

    void take()
    {
        const std::lock_guard<std::mutex> l (m);
        held = true;
    }
    void release()
    {
        {
            const std::lock_guard<std::mutex> l (m);
            held = false;
        }
        freed.notify_all();
    }
    // False when the watchdog ran out.
    bool waitUntilFree()
    {
        std::unique_lock<std::mutex> l (m);
        return freed.wait_for (l, kWatchdog, [this] { return ! held; });
    }

private:
    std::mutex m;
    std::condition_variable freed;
    bool held = false;
};

// The host's side: its callback for a changed latency takes the host's lock.
struct LockingHost : juce::AudioProcessorListener
{
    explicit LockingHost (HostLock& l) : lock (l) {}
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails& details) override
    {
        if (! details.latencyChanged)
            return;
        if (! inside.exchange (true))
            entered.set_value();
        if (! lock.waitUntilFree())
            stuck = true;
    }

    HostLock& lock;
    std::atomic<bool> inside { false }, stuck { false };
    std::promise<void> entered;
};
} // namespace

// A host deletes the instance on its thread while holding a lock of its own that its latency
// callback takes, and the callback is under way on the message thread (it waits for that lock):
// the delete returns without waiting for the callback.
TEST (LatencyReport, AHostDeletingTheInstanceUnderItsOwnLockIsNotWaitingForTheReport)
{
    auto processor = std::make_unique<PluginAudioProcessor> (compressorServices());
    ASSERT_NE (processor->getRootModule(), nullptr);
    auto* oversample = processor->getRootModule()->getNamedParam ("Oversample");
    ASSERT_NE (oversample, nullptr);
    processor->prepareToPlay (kSampleRate, kBlock);
    playBlocks (*processor, 4);

    HostLock hostLock;
    LockingHost host (hostLock);
    processor->addListener (&host);
    auto entered = host.entered.get_future();
    std::atomic<bool> deleteReturned { false };
    oversample->setVal (1.0f, obsValueChanged);

    auto hostThread = std::async (std::launch::async, [&] {
        hostLock.take();
        playBlocks (*processor, 4); // the audio thread measures the new latency
        if (entered.wait_for (HostLock::kWatchdog) == std::future_status::ready)
        {
            processor.reset();
            deleteReturned = true;
        }
        hostLock.release();
    });
    // The message thread runs the report, which waits in the host's callback.
    EXPECT_TRUE (waitFor ([&] { return hostThread.wait_for (std::chrono::seconds (0)) == std::future_status::ready; }));
    hostThread.get();
    EXPECT_TRUE (host.inside.load()) << "the report reached the host";
    EXPECT_TRUE (deleteReturned.load());
    EXPECT_FALSE (host.stuck.load()) << "the delete waited for the host's callback, which waited for the host";
    runLoop (50);
}
