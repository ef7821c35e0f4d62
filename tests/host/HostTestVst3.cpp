// Loads the built VST3 bundle with JUCE's own hosting, headless, and pushes a test signal through it.
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include "host/TestSignal.h"

using namespace hosttest;


TEST (HostTest, Vst3BundleLoadsAndPassesAudioThrough)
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

    plugin->prepareToPlay (kSampleRate, kBlock);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    for (int block = 0; block < 8; ++block)
    {
        fill (buffer.getArrayOfWritePointers(), 2, block * kBlock, kBlock);
        plugin->processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kBlock; ++i)
                ASSERT_FLOAT_EQ (buffer.getSample (c, i), testSignal (c, block * kBlock + i))
                    << "block " << block << " channel " << c << " sample " << i;
    }
    plugin->releaseResources();
}

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
