// The built VST3 bundle in JUCE's host, with the show's Art-Net output read back on the loopback:
// what the host sets for a channel goes out as the entry the host shows, and a preset that inverts
// a channel whose value stays 0 sends 255 at once.
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include "host/LoadVst3.h"
#include "host/ProcessState.h"
#include "lighting/ArtNet.h"
#include "support/gui/MessageLoop.h"

#include <functional>
#include <vector>

using namespace hosttest;

namespace
{
// A preset of the shipped algorithm: channel 1 at 0, inverted or not.
juce::String presetText (const juce::String& name, bool invertChannel1)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HarnwickPreset product=\"Pellaro\" major=\"2\" minor=\"3\" "
           "patch=\"1\" name=\"" + name + "\" algoname=\"Pellaro\"><Params><Param nm=\"1\" v=\"0\" cc=\"-1\" nrpn=\"-1\" "
           "ch=\"-1\"/></Params><DmxUniverse><c n=\"0\"" + (invertChannel1 ? " i=\"1\"" : "") + "/></DmxUniverse></HarnwickPreset>\n";
}

juce::AudioProcessorParameter* parameterNamed (juce::AudioPluginInstance& plugin, const juce::String& name)
{
    for (auto* p : plugin.getParameters())
        if (p->getName (64) == name)
            return p;
    return nullptr;
}
} // namespace

TEST (HostTest, Vst3SendsTheEntriesTheHostShowsOnArtNet)
{
    // The bundle sends to the Art-Net port on 127.0.0.1 (broadcast off), as the show says.
    juce::DatagramSocket receiver;
    if (! receiver.bindToPort (artnet::port, "127.0.0.1"))
        GTEST_SKIP() << "another program holds 127.0.0.1:" << artnet::port;
    const auto show = juce::File (juce::String (testPublicDir())).getChildFile ("Presets");
    ASSERT_TRUE (show.getChildFile ("Bank").createDirectory());
    ASSERT_TRUE (show.getChildFile ("DmxConfig.xml")
                     .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<DmxUniverse><DmxOuts><DmxOut isArtnet=\"1\" "
                                       "isOpenBox=\"0\" universeMask=\"1\" hwSerial=\"\" broadcast=\"0\" ipAddress=\"127.0.0.1\" "
                                       "net=\"0\" subnet=\"0\" universe=\"0\"/></DmxOuts></DmxUniverse>\n"));
    ASSERT_TRUE (show.getChildFile ("Bank/A.prt").replaceWithText (presetText ("A", false)));
    ASSERT_TRUE (show.getChildFile ("Bank/B.prt").replaceWithText (presetText ("B", true)));

    {
        juce::AudioPluginFormatManager formats;
        formats.addDefaultFormats();
        auto plugin = loadVst3 (formats);
        ASSERT_NE (plugin, nullptr);
        auto* typed = parameterNamed (*plugin, "2");
        auto* recorded = parameterNamed (*plugin, "3");
        ASSERT_TRUE (typed != nullptr && recorded != nullptr);

        // Audio and the message loop side by side until a packet that passes arrives (the driver
        // starts sending after its start delay), with a generous bound.
        juce::AudioBuffer<float> buffer (2, kBlock);
        juce::MidiBuffer midi;
        std::vector<uint8_t> last;
        const auto waitForPacket = [&] (std::function<bool (const std::vector<uint8_t>&)> passes) {
            return waitFor ([&] {
                for (int b = 0; b < 8; ++b)
                {
                    buffer.clear();
                    plugin->processBlock (buffer, midi);
                }
                std::vector<uint8_t> packet (600);
                while (receiver.waitUntilReady (true, 0) == 1)
                    if (const int n = receiver.read (packet.data(), (int) packet.size(), false); n == 530)
                        last.assign (packet.begin(), packet.begin() + n);
                return last.size() == 530 && passes (last);
            }, 30000);
        };

        plugin->setCurrentProgram (0);
        typed->setValue (typed->getValueForText ("200"));
        recorded->setValue (128.5f / 256.0f);   // what a host records while the channel shows 128
        EXPECT_EQ (typed->getText (0.0f, 8), "200");
        EXPECT_EQ (recorded->getText (0.0f, 8), "128");
        EXPECT_TRUE (waitForPacket ([] (auto& p) { return p[19] == 200 && p[20] == 128; }))
            << "channels 2 and 3 sent " << (last.empty() ? -1 : last[19]) << ", " << (last.empty() ? -1 : last[20]);

        plugin->setCurrentProgram (1);
        EXPECT_TRUE (waitForPacket ([] (auto& p) { return p[18] == 255; })) << "the inverted channel 1";
        plugin->setCurrentProgram (0);
        EXPECT_TRUE (waitForPacket ([] (auto& p) { return p[18] == 0; }));
        plugin->releaseResources();
    }
    show.deleteRecursively();
}
