// Loads the built VST3 bundle with JUCE's own hosting, headless, and pushes a test signal through it.
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include "host/LoadVst3.h"
#include "host/ProcessState.h"
#include "host/TestSignal.h"
#include "gui/DesktopWindows.h"
#include "support/gui/MessageLoop.h"
#include "support/gui/XErrors.h"
#include "plugin/PluginProcessor.h"

#include <cmath>
#include <cstdlib>
#include <map>

using namespace hosttest;

namespace
{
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

namespace
{
// A copy of this program that a test starts may be given its home (which it leaves in place).
const char* givenHome()
{
    return std::getenv ("PELLARO_HOST_TEST_HOME");
}
} // namespace

std::string hosttest::testHome()
{
    static const auto dir = givenHome() != nullptr ? juce::File (juce::String::fromUTF8 (givenHome()))
                                                   : juce::File::getSpecialLocation (juce::File::tempDirectory)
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
    ASSERT_EQ (dmxDriverThreads (0), 0);
    // The start-up stores the default media folder where none is stored yet, and the tests share
    // one home: a test run before this one (another public folder) may have stored its own.
    dirOf (testHome()).getChildFile (".Pellaro/Pellaro.settings").deleteFile();

    auto first = loadVst3 (formats);
    ASSERT_NE (first, nullptr);
    EXPECT_EQ (dmxDriverThreads (1), 1) << "the working instance starts the driver";

    EXPECT_GE (first->getLatencySamples(), 64) << "the working instance runs the graph";

    auto second = loadVst3 (formats);
    ASSERT_NE (second, nullptr);
    EXPECT_EQ (dmxDriverThreads (1), 1) << "a second instance starts nothing";
    EXPECT_EQ (second->getLatencySamples(), 0);
    EXPECT_EQ (second->getNumPrograms(), 0);
    EXPECT_TRUE (passesAudioThrough (*second));

    first.reset();
    EXPECT_EQ (dmxDriverThreads (0), 0) << "closing the working instance stops the driver";
    auto third = loadVst3 (formats);
    ASSERT_NE (third, nullptr);
    EXPECT_EQ (dmxDriverThreads (0), 0) << "an instance opened beside another stays inert";
    EXPECT_TRUE (passesAudioThrough (*third));

    second.reset();
    third.reset();
    auto fourth = loadVst3 (formats);
    ASSERT_NE (fourth, nullptr);
    EXPECT_EQ (dmxDriverThreads (1), 1) << "with every instance closed the next one works again";
    fourth->releaseResources();
    fourth.reset();
    EXPECT_EQ (dmxDriverThreads (0), 0);

    // The start-up stored the default media folder; the last instance wrote it without waiting.
    const auto settings = juce::parseXML (dirOf (testHome()).getChildFile (".Pellaro/Pellaro.settings"));
    ASSERT_NE (settings, nullptr);
    juce::String media;
    for (auto* v : settings->getChildWithTagNameIterator ("VALUE"))
        if (v->getStringAttribute ("name") == "mediaFolder")
            media = v->getStringAttribute ("val");
    EXPECT_EQ (media, juce::String (testPublicDir()) + "/Media Library");
}

// A show of one bank with two presets in the bundle's public folder; each preset stores its own
// level of DMX channel 1.
struct ShowOfTwoPresets
{
    ShowOfTwoPresets()
    {
        const auto bank = folder.getChildFile ("Bank");
        bank.createDirectory();
        for (auto [name, level] : { std::pair { "One", "0.25" }, std::pair { "Two", "0.75" } })
            bank.getChildFile (juce::String (name) + ".prt")
                .replaceWithText (juce::String ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HarnwickPreset product=\"Pellaro\" "
                                                "major=\"2\" minor=\"3\" patch=\"1\" name=\"")
                                  + name + "\" algoname=\"Pellaro\"><Params><Param nm=\"1\" v=\"" + level
                                  + "\" cc=\"-1\" nrpn=\"-1\" ch=\"-1\"/></Params></HarnwickPreset>\n");
    }
    ~ShowOfTwoPresets() { folder.deleteRecursively(); }

    juce::File folder = dirOf (testPublicDir()).getChildFile ("Presets");
};

namespace
{
// The component's own state inside the one JUCE's host keeps (its "size.base64" text).
juce::String componentStateOf (juce::AudioPluginInstance& plugin)
{
    juce::MemoryBlock state;
    plugin.getStateInformation (state);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    auto* component = xml != nullptr ? xml->getChildByName ("IComponent") : nullptr;
    juce::MemoryBlock bytes;
    if (component == nullptr || ! bytes.fromBase64Encoding (component->getAllSubText()))
        return {};
    return bytes.toString();
}
} // namespace

TEST (HostTest, Vst3ShowsTheShippedParametersAndTheShowsPresetsAsPrograms)
{
    int inProcessLatency = 0;
    {
        // The same processor built into this program, with the same resources.
        PluginAudioProcessor processor;
        processor.prepareToPlay (kSampleRate, kBlock);
        inProcessLatency = processor.getLatencySamples();
        processor.releaseResources();
    }
    EXPECT_GT (inProcessLatency, 64) << "64 + the limiters' look-ahead";

    ShowOfTwoPresets show;
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    auto plugin = loadVst3 (formats);
    ASSERT_NE (plugin, nullptr);
    EXPECT_EQ (plugin->getLatencySamples(), inProcessLatency);

    const auto& params = plugin->getParameters();
    // JUCE's VST3 wrapper adds its own after the plug-in's: "Bypass", "Program" (with more than one
    // program) and the MIDI-controller parameters.
    ASSERT_GE (params.size(), 530);
    EXPECT_EQ (params[0]->getName (64), "Grand Master");
    EXPECT_EQ (params[15]->getName (64), "not used 7");
    EXPECT_EQ (params[16]->getName (64), "1");
    EXPECT_EQ (params[527]->getName (64), "512");
    EXPECT_EQ (params[528]->getName (64), "Bypass") << "9 named, 7 reserves, 512 channels";
    auto* program = params[529];
    ASSERT_EQ (program->getName (64), "Program");

    ASSERT_EQ (plugin->getNumPrograms(), 2);
    EXPECT_EQ (plugin->getProgramName (0), "One");
    EXPECT_EQ (plugin->getProgramName (1), "Two");

    // VST3 carries a MIDI program change as a change of the "Program" parameter; the plug-in's
    // own timer applies the preset on its message thread. The state the host saves then holds the
    // preset's channel level (JUCE keeps the component state as base64 text).
    const auto channelOneInState = [&plugin]() -> juce::String {
        return componentStateOf (*plugin).fromFirstOccurrenceOf ("nm=\"1\" v=\"", false, false).upToFirstOccurrenceOf ("\"", false, false);
    };
    EXPECT_NE (channelOneInState(), "0.75");
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    program->setValueNotifyingHost (1.0f);
    // Blocks go on while the host's run loop hands the change on.
    const auto applied = [&] {
        plugin->processBlock (buffer, midi);
        return channelOneInState() == "0.75";
    };
    EXPECT_TRUE (waitFor (applied)) << "preset \"Two\" applied";
    plugin->releaseResources();
}

// "Set, save": a host sets a channel and the grand master, and saves the component's state right
// after the block that handed the sets over. Every state holds every value set before it.
TEST (HostTest, Vst3StateRightAfterASetHoldsEveryValueSet)
{
    juce::AudioPluginFormatManager formats;
    formats.addDefaultFormats();
    auto plugin = loadVst3 (formats);
    ASSERT_NE (plugin, nullptr);
    std::map<juce::String, juce::AudioProcessorParameter*> byName;
    for (auto* p : plugin->getParameters())
        byName.emplace (p->getName (64), p);
    ASSERT_TRUE (byName.count ("Grand Master") == 1 && byName.count ("40") == 1);

    // Multiples of 1/64: the state writes them exactly (channels and the grand master take the
    // host's 0..1 as they are).
    const auto valueOfRound = [] (int r) { return (float) (r % 63 + 1) / 64.0f; };
    const auto holds = [] (const juce::String& state, const juce::String& name, float value)
    { return state.contains ("<Param nm=\"" + name + "\" v=\"" + juce::String (value) + "\""); };
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    constexpr int kRounds = 40;
    int roundsHeld = 0;
    juce::String firstMissed;
    for (int r = 0; r < kRounds; ++r)
    {
        byName["Grand Master"]->setValue (valueOfRound (r + 7));
        byName[juce::String (r + 1)]->setValue (valueOfRound (r));
        buffer.clear();
        plugin->processBlock (buffer, midi);
        const auto state = componentStateOf (*plugin);
        bool all = holds (state, "Grand Master", valueOfRound (r + 7));
        for (int c = 0; c <= r; ++c)
            all = all && holds (state, juce::String (c + 1), valueOfRound (c));
        roundsHeld += all ? 1 : 0;
        if (! all && firstMissed.isEmpty())
            firstMissed = "round " + juce::String (r) + ":\n" + state;
    }
    EXPECT_EQ (roundsHeld, kRounds) << firstMissed;
    plugin->releaseResources();
}

int main (int argc, char** argv)
{
    // The bundles read their settings below HOME and their public folder from PELLARO_PUBLIC_DIR.
    const auto home = dirOf (testHome());
    home.createDirectory();
    setenv ("HOME", testHome().c_str(), 1);
    setenv ("PELLARO_PUBLIC_DIR", testPublicDir().c_str(), 1);

    // A plain host makes no window-manager atoms and passes no X error: on an X server without a
    // window manager (tests/host/on-bare-x.sh) what the bundles do alone is what keeps it alive.
    const bool plain = std::getenv ("PELLARO_PLAIN_X_HOST") != nullptr;
    if (! plain)
        letXErrorsPass();
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        if (! plain && std::getenv ("DISPLAY") != nullptr)
            readyDesktopForWindows(); // the editor test opens a window on it
        testing::InitGoogleTest (&argc, argv);
        result = RUN_ALL_TESTS();
    }
    if (givenHome() == nullptr)
        home.deleteRecursively();
    return result;
}
