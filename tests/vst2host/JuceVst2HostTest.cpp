// The instrument in a VST2 host built on JUCE's own hosting (AudioPluginFormatManager with the VST
// format), compiled against the same VST2 headers as the instrument: the host creates it, reads
// every parameter's name, text and label, runs it and deletes it, again and again, as a user's
// plug-in scan and a session do. The host's own message thread is this program's main thread; what
// the instrument tells the host must reach it there. (Compiled against fst's headers as they come,
// such a host overwrites its own heap at every preparation: JUCE sizes a speaker arrangement as the
// VST2 interface's record of eight speakers, fst's holds none. plugin/vst2/Vst2Opcodes.h gives the
// record its eight.)
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

namespace
{
constexpr double kRate = 44100.0;
constexpr int kBlock = 512;
constexpr int kCycles = 4;

juce::File scratch()
{
    return juce::File::getSpecialLocation (juce::File::tempDirectory)
        .getChildFile ("pellaro-juce-vst2-host-" + juce::String (juce::Time::currentTimeMillis()) + "-"
                       + juce::String ((int) getpid()));
}

// What the host hears of its hosted instance through JUCE's listener: each change and the thread it
// came on.
struct HostEar : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override {}
    void audioProcessorChanged (juce::AudioProcessor* p, const ChangeDetails& details) override
    {
        if (details.latencyChanged)
        {
            ++latencyChanges;
            lastLatency = p->getLatencySamples();
        }
        if (! juce::MessageManager::getInstance()->isThisTheMessageThread())
            ++offThread;
    }

    std::atomic<int> latencyChanges { 0 };
    std::atomic<int> lastLatency { -1 };
    std::atomic<int> offThread { 0 };
};

std::unique_ptr<juce::AudioPluginInstance> createInstrument (juce::AudioPluginFormatManager& formats,
                                                             const juce::PluginDescription& description,
                                                             juce::String& error)
{
    return formats.createPluginInstance (description, kRate, kBlock, error);
}

void runBlocks (juce::AudioPluginInstance& plugin, int blocks)
{
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    for (int block = 0; block < blocks; ++block)
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kBlock; ++i)
                buffer.setSample (c, i, 0.25f * std::sin (0.01f * (float) (block * kBlock + i) * (float) (c + 1)));
        plugin.processBlock (buffer, midi);
    }
}
} // namespace

TEST (JuceVst2Host, CreatesReadsEveryParameterRunsAndDeletesTheInstrumentAgainAndAgain)
{
    juce::AudioPluginFormatManager formats;
    formats.addFormat (new juce::VSTPluginFormat());
    juce::OwnedArray<juce::PluginDescription> found;
    formats.getFormat (0)->findAllTypesForFile (found, PELLARO_VST2_SO);
    ASSERT_EQ (found.size(), 1) << "the scan creates and deletes the instrument once";

    for (int cycle = 0; cycle < kCycles; ++cycle)
    {
        SCOPED_TRACE ("cycle " + std::to_string (cycle));
        juce::String error;
        auto plugin = createInstrument (formats, *found[0], error);
        ASSERT_NE (plugin, nullptr) << error;
        HostEar ear;
        plugin->addListener (&ear);

        // The plug-in's own message thread runs meanwhile: whatever it tells the host reaches the
        // host while the host walks the parameters.
        const auto& params = plugin->getParameters();
        ASSERT_GE (params.size(), 528);
        int named = 0;
        for (int round = 0; round < 2; ++round)
            for (auto* p : params)
            {
                const auto name = p->getName (64);
                named += name.isNotEmpty() ? 1 : 0;
                (void) p->getCurrentValueAsText();
                (void) p->getLabel();
                juce::MessageManager::getInstance()->runDispatchLoopUntil (0);
            }
        EXPECT_EQ (named, 2 * params.size());
        EXPECT_EQ (params[0]->getName (64), "Grand Master");
        EXPECT_EQ (params[527]->getName (64), "512");

        plugin->prepareToPlay (kRate, kBlock);
        runBlocks (*plugin, 8);
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        runBlocks (*plugin, 8);
        plugin->releaseResources();

        EXPECT_EQ (ear.offThread.load(), 0) << "the host heard of a change on a thread of the plug-in's own";
        plugin->removeListener (&ear);
        plugin.reset();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
}

int main (int argc, char** argv)
{
    // The instrument reads its settings below HOME and its public folder from PELLARO_PUBLIC_DIR.
    const auto home = scratch();
    home.getChildFile ("public").createDirectory();
    setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv ("PELLARO_PUBLIC_DIR", home.getChildFile ("public").getFullPathName().toRawUTF8(), 1);
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }
    home.deleteRecursively();
    return result;
}
