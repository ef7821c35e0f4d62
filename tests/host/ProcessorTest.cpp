// Drives the processor itself (built into this program) with a small algorithm and GUI preferences
// in place of the embedded resources, and a show of two presets in the public folder.
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include "framework/graph/ADspParam.h"
#include "framework/presets/CmPreset.h"
#include "framework/presets/CmPresetBank.h"
#include "framework/graph/CompoundModule.h"
#include "framework/algorithms/AlgorithmLoading.h"
#include "framework/presets/PresetFile.h"
#include "framework/presets/ShowManager.h"
#include "framework/graph/TypedParams.h"
#include "host/ProcessState.h"
#include "host/TestSignal.h"
#include "plugin/PluginProcessor.h"
#include "support/gui/MessageLoop.h"

#include <atomic>
#include <limits>
#include <map>
#include <thread>

using namespace hosttest;

namespace
{
const char* kAlgorithm = R"(V|13
<Oru4><ALGO name="Pellaro">
  <MODULE name="Audio In" id="0" x="0" y="0"><PARAM name="IsInput" val="1" min="0" max="1"/></MODULE>
  <MODULE name="Audio Out" id="1" x="0" y="0"><PARAM name="IsInput" val="0" min="0" max="1"/></MODULE>
  <MODULE name="Vol" id="2" x="0" y="0"><PARAM name="Volume" val="-6" min="-60" max="12" visible="1"/></MODULE>
  <MODULE name="Trim" id="2" x="0" y="0"><PARAM name="Trim" val="0" min="-10" max="10" visible="1"/></MODULE>
  <MODULE name="Hidden" id="2" x="0" y="0"><PARAM name="Secret" val="0" min="-10" max="10" visible="1"/></MODULE>
  <MODULE name="Presets" id="11001" x="0" y="0"/>
  <STEREOX srcname="St Out" src="0" destname="St In" dest="1"/>
</ALGO></Oru4>
)";

const char* kPrefs = R"(<ORU4PREFS>
  <PARAMORDER><PARAM name="Trim"/><PARAM name="not used 1"/></PARAMORDER>
  <HIDDENPARAMS><PARAM name="Secret"/></HIDDENPARAMS>
</ORU4PREFS>)";

struct Resources : ResourceProvider
{
    explicit Resources (const char* text) : algorithm (text) {}

    std::string getNamedResource (const juce::String& name) override
    {
        return name == "Pellaro_pub" ? algorithm : (name == "Pellaro_prefs" ? kPrefs : "");
    }

    const char* algorithm;
};

StartupServices testServices (const char* algorithm = kAlgorithm)
{
    StartupServices s;
    s.resources = std::make_unique<Resources> (algorithm);
    return s;
}

// Passes its stereo input on; once armed with a value, it puts that value into the middle of the
// next block it passes.
class PoisonModule : public ADspModule
{
public:
    static constexpr DspId kId = 9100;

    explicit PoisonModule (CompoundModule* parent) : ADspModule (kId, "Poison", 44100.0, parent)
    {
        addInputS (new InputPinS (this, "St In", &PoisonModule::process, false));
        out = new OutputPinS (this, "St Out", false);
        addOutputS (out);
    }

    uint32_t process (float* left, float* right, int n, uint32_t latency, bool flag)
    {
        if (n <= 0)
            return out->push (left, right, n, latency, flag);
        std::copy (left, left + n, l);
        std::copy (right, right + n, r);
        if (armed)
        {
            l[n / 2] = r[n / 2] = value;
            armed = false;
        }
        return out->push (l, r, n, latency, flag);
    }

    void reset() override {}
    void updateParams (int) override {}

    OutputPinS* out;
    bool armed = false;
    float value = 0.0f;
    float l[64], r[64];
};

const char* kPoisonAlgorithm = R"(V|13
<Oru4><ALGO name="Pellaro">
  <MODULE name="Audio In" id="0" x="0" y="0"><PARAM name="IsInput" val="1" min="0" max="1"/></MODULE>
  <MODULE name="Audio Out" id="1" x="0" y="0"><PARAM name="IsInput" val="0" min="0" max="1"/></MODULE>
  <MODULE name="Poison" id="9100" x="0" y="0"/>
  <STEREOX srcname="St Out" src="0" destname="St In" dest="2"/>
  <STEREOX srcname="St Out" src="2" destname="St In" dest="1"/>
</ALGO></Oru4>
)";

// Lets the algorithm loader build the poison module while it lives.
struct PoisonModuleId
{
    PoisonModuleId()
    {
        algorithm_loading::setExtraModuleMaker ([] (CompoundModule& parent, DspId id) -> ADspModule*
                                                { return id == PoisonModule::kId ? new PoisonModule (&parent) : nullptr; });
    }
    ~PoisonModuleId() { algorithm_loading::setExtraModuleMaker (nullptr); }
};

// The texts of silenced audio that the status parameter was given.
struct StatusTexts : Observer
{
    void changed (Observable* source, ObsReason) override
    {
        // The parameter also tells its observers when it goes, as a plain parameter by then.
        if (auto* param = dynamic_cast<StringParam*> (source); param != nullptr && param->text.startsWith ("Timeout:Audio muted"))
            texts.add (param->text);
    }
    juce::StringArray texts;
};

juce::String presetFile (const juce::String& name, float volume)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HarnwickPreset product=\"Pellaro\" major=\"2\" minor=\"3\" patch=\"1\" name=\""
           + name + "\" algoname=\"Pellaro\"><Params><Param nm=\"Volume\" v=\"" + juce::String (volume)
           + "\" cc=\"-1\" nrpn=\"-1\" ch=\"-1\"/></Params></HarnwickPreset>\n";
}

// Gestures and values the processor sends to the host.
struct HostSide : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float v) override
    {
        calls.add ("value " + juce::String (index) + " " + juce::String (v, 3));
    }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override
    {
        calls.add ("begin " + juce::String (index));
    }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override
    {
        calls.add ("end " + juce::String (index));
    }
    juce::StringArray calls;
};

struct Processor : ::testing::Test
{
    void SetUp() override
    {
        show = juce::File (juce::String (testPublicDir())).getChildFile ("Presets");
        ASSERT_TRUE (show.getChildFile ("Bank").createDirectory());
        ASSERT_TRUE (show.getChildFile ("Bank/One.prt").replaceWithText (presetFile ("One", -20.0f)));
        ASSERT_TRUE (show.getChildFile ("Bank/Two.prt").replaceWithText (presetFile ("Two", -30.0f)));
        ASSERT_EQ (PluginAudioProcessor::openInstanceCount(), 0);
    }

    void TearDown() override
    {
        show.deleteRecursively();
        EXPECT_EQ (PluginAudioProcessor::openInstanceCount(), 0);
        EXPECT_EQ (dmxDriverThreads (0), 0);
    }

    juce::File show;
};
} // namespace

TEST_F (Processor, HostParametersInPreferenceOrderBothWays)
{
    PluginAudioProcessor processor (testServices());
    ASSERT_TRUE (processor.isWorkingInstance());
    ASSERT_NE (processor.getRootModule(), nullptr);

    const auto& params = processor.getParameters();
    ASSERT_EQ (params.size(), 2);
    auto* trim = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[0]);
    auto* volume = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[1]);
    ASSERT_TRUE (trim != nullptr && volume != nullptr);
    EXPECT_EQ (trim->paramID, "0");
    EXPECT_EQ (trim->getName (64), "Trim");
    EXPECT_EQ (volume->paramID, "1");
    EXPECT_EQ (volume->getName (64), "Volume");

    auto* engineVolume = processor.getRootModule()->getNamedParam ("Volume");
    ASSERT_NE (engineVolume, nullptr);
    volume->setValue (0.5f);
    EXPECT_FLOAT_EQ (engineVolume->getUnmodulatedVal(), -24.0f);
    EXPECT_FLOAT_EQ (volume->getValue(), 0.5f) << "a value the host set reads back at once";
    // The text comes with the copy of the show that the next background pass publishes.
    EXPECT_TRUE (waitFor ([&] { return volume->getText (0.9f, 32) == engineVolume->getDispVal (false); }))
        << volume->getText (0.9f, 32) << " for " << engineVolume->getDispVal (false);

    // Edits in the engine reach the host as begin, value, end; hidden parameters stay silent.
    HostSide host;
    processor.addListener (&host);
    processor.setCurrentProgram (1);
    engineVolume->setVal (12.0f, obsValueChanged);
    processor.beginValueChanged (engineVolume);
    processor.valueChanged (engineVolume);
    processor.endValueChanged (engineVolume);
    auto* secret = processor.getRootModule()->getNamedParam ("Secret");
    processor.beginValueChanged (secret);
    processor.valueChanged (secret);
    processor.endValueChanged (secret);
    EXPECT_EQ (host.calls, juce::StringArray ({ "begin 1", "value 1 1.000", "end 1" }));
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    processor.removeListener (&host);
}

TEST_F (Processor, AudioIsTheGraphsOutputDelayedBy64)
{
    PluginAudioProcessor processor (testServices());
    processor.prepareToPlay (kSampleRate, kBlock);
    EXPECT_EQ (processor.getLatencySamples(), 64);

    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    for (int block = 0; block < 4; ++block)
    {
        fill (buffer.getArrayOfWritePointers(), 2, block * kBlock, kBlock);
        processor.processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kBlock; ++i)
            {
                const int t = block * kBlock + i - 64;
                ASSERT_FLOAT_EQ (buffer.getSample (c, i), t < 0 ? 0.0f : testSignal (c, t)) << c << " " << t;
            }
    }
    processor.releaseResources();
}

// A module of the graph emits NaN, +inf and -inf in turn, each between finite blocks: the host hears
// each of those blocks as silence and every other block to the bit as the input 64 samples earlier;
// the next timer tick tells of the three blocks in one status text.
TEST_F (Processor, NonFiniteBlocksReachTheHostAsSilenceAndAreToldOnce)
{
    PoisonModuleId poisonModules;
    StatusTexts status; // outlives the processor's graph
    PluginAudioProcessor processor (testServices (kPoisonAlgorithm));
    auto* root = processor.getRootModule();
    ASSERT_NE (root, nullptr) << processor.getName();
    PoisonModule* poison = nullptr;
    for (auto* m : root->modules)
        if (auto* p = dynamic_cast<PoisonModule*> (m))
            poison = p;
    ASSERT_NE (poison, nullptr);
    root->errorParam->addObs (&status);

    processor.prepareToPlay (kSampleRate, kBlock);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    int block = 0;
    for (const float value : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity() })
        for (const bool poisoned : { false, true, false })
        {
            SCOPED_TRACE (testing::Message() << value << (poisoned ? ", poisoned block" : ", finite block"));
            fill (buffer.getArrayOfWritePointers(), 2, block * kBlock, kBlock);
            poison->armed = poisoned;
            poison->value = value;
            processor.processBlock (buffer, midi);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < kBlock; ++i)
                {
                    const int t = block * kBlock + i - 64;
                    const float expected = poisoned || t < 0 ? 0.0f : testSignal (c, t);
                    ASSERT_EQ (buffer.getSample (c, i), expected) << "channel " << c << " at " << i;
                }
            ++block;
        }
    EXPECT_TRUE (status.texts.isEmpty()) << "never from the audio thread";

    EXPECT_TRUE (waitFor ([&status] { return ! status.texts.isEmpty(); }));
    EXPECT_EQ (status.texts, juce::StringArray ({ "Timeout:Audio muted: 3 blocks held invalid samples (NaN or infinity)" }));
    processor.releaseResources();
}

TEST_F (Processor, ProgramsAreTheShowsPresetsAndStateIsAPresetDocument)
{
    PluginAudioProcessor processor (testServices());
    auto* root = processor.getRootModule();
    ASSERT_EQ (processor.getNumPrograms(), 2);
    ASSERT_EQ (root->allPresets.size(), 2u);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ (processor.getProgramName (i), juce::String (root->allPresets[(size_t) i]->name));
    EXPECT_EQ (processor.getProgramName (2), "");

    const int two = processor.getProgramName (0) == "Two" ? 0 : 1;
    processor.setCurrentProgram (two);
    root->backgroundTasks(); // the processor's timer applies queued presets
    EXPECT_FLOAT_EQ (root->getNamedParam ("Volume")->getUnmodulatedVal(), -30.0f);

    processor.setCurrentProgram (2);
    EXPECT_EQ (processor.getCurrentProgram(), 2) << "out of range: remembered, nothing loaded";

    // The state saved: the preset applied, once the processor's next background pass has published it.
    const auto savedVolume = [&processor]
    {
        juce::MemoryBlock block ("host", 4);
        processor.getStateInformation (block);
        if (block.getSize() <= 4 || juce::String::fromUTF8 (static_cast<const char*> (block.getData()), 4) != "host")
            return std::numeric_limits<float>::quiet_NaN();
        std::unique_ptr<CmPreset> state (readPresetText (
            juce::String::fromUTF8 (static_cast<const char*> (block.getData()) + 4, (int) block.getSize() - 5), 13));
        return state != nullptr && state->findParam ("Volume") != nullptr ? state->findParam ("Volume")->value
                                                                          : std::numeric_limits<float>::quiet_NaN();
    };
    EXPECT_TRUE (waitFor ([&] { return savedVolume() == -30.0f; })) << savedVolume();
}

TEST_F (Processor, MidiProgramChangeOnThePresetChannelChangesThePreset)
{
    PluginAudioProcessor processor (testServices());
    auto* root = processor.getRootModule();
    processor.prepareToPlay (kSampleRate, kBlock);
    juce::AudioBuffer<float> buffer (2, kBlock);
    for (const int preset : { 1, 0 })
    {
        juce::MidiBuffer midi;
        const uint8_t change[] = { 0xCF, (uint8_t) preset };
        midi.addEvent (change, 2, 10);
        processor.processBlock (buffer, midi);
        EXPECT_TRUE (midi.isEmpty());
        root->backgroundTasks(); // the processor's timer applies the change
        const auto* applied = root->currentPreset;
        ASSERT_NE (applied, nullptr);
        EXPECT_FLOAT_EQ (root->getNamedParam ("Volume")->getUnmodulatedVal(), applied->name == "One" ? -20.0f : -30.0f);
        EXPECT_EQ (applied->name, root->presetBanks.at (0)->bankPresets.at ((size_t) preset)->name);
    }
    processor.releaseResources();
}

TEST_F (Processor, ASecondInstanceIsInertAndNeverPromoted)
{
    auto first = std::make_unique<PluginAudioProcessor> (testServices());
    PluginAudioProcessor second (testServices());
    EXPECT_TRUE (first->isWorkingInstance());
    EXPECT_FALSE (second.isWorkingInstance());
    EXPECT_EQ (PluginAudioProcessor::openInstanceCount(), 2);
    EXPECT_EQ (second.getParameters().size(), 0);
    EXPECT_EQ (second.getNumPrograms(), 0);
    juce::MemoryBlock state;
    second.getStateInformation (state);
    EXPECT_EQ (state.getSize(), 0u);
    EXPECT_EQ (second.getName(), "Pellaro");

    second.prepareToPlay (kSampleRate, kBlock);
    juce::AudioBuffer<float> buffer (2, kBlock);
    juce::MidiBuffer midi;
    const uint8_t note[] = { 0x90, 60, 100 };
    midi.addEvent (note, 3, 0);
    fill (buffer.getArrayOfWritePointers(), 2, 0, kBlock);
    second.processBlock (buffer, midi);
    EXPECT_EQ (buffer.getSample (1, 100), testSignal (1, 100));
    EXPECT_EQ (midi.getNumEvents(), 1) << "an inert instance leaves the MIDI as it came";

    first.reset();
    EXPECT_EQ (PluginAudioProcessor::openInstanceCount(), 1);
    PluginAudioProcessor third (testServices());
    EXPECT_FALSE (third.isWorkingInstance());
    EXPECT_EQ (third.getRootModule(), nullptr);
}

// The shipped preferences list "not used 1" .. "not used 7" after the nine named parameters: the
// universe's reserve parameters take those host slots, so the first universe's channels "1" .. "512"
// follow at 16 .. 527. "not used 8" .. "not used 10" and the editor-only parameters are hidden.
TEST (ShippedResources, HostParametersFollowTheOrderListAndLeaveTheHiddenOut)
{
    PluginAudioProcessor processor;
    ASSERT_NE (processor.getRootModule(), nullptr) << "the embedded algorithm loads";
    const auto& params = processor.getParameters();
    juce::StringArray expected { "Grand Master", "Bank", "Preset", "PresetUp", "PresetDown",
                                 "Master Speed", "BankUp", "BankDown", "Autoplay Bank" };
    for (int i = 1; i <= 7; ++i)
        expected.add ("not used " + juce::String (i));
    for (int channel = 1; channel <= 512; ++channel)
        expected.add (juce::String (channel));
    ASSERT_EQ (params.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i)
    {
        auto* p = dynamic_cast<juce::AudioProcessorParameterWithID*> (params[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->paramID, juce::String (i));
        EXPECT_EQ (p->getName (64), expected[i]) << i;
    }
}

// A text the host shows for a parameter, typed back into the host, gives that value: a channel's
// entry label selects that entry (the plain float reading made "200" full and "Star" 0).
TEST (ShippedResources, HostTextEntryReadsTheParametersOwnTexts)
{
    PluginAudioProcessor processor;
    ASSERT_NE (processor.getRootModule(), nullptr);
    const auto& params = processor.getParameters();
    auto byName = [&params] (const juce::String& name) -> juce::AudioProcessorParameter* {
        for (auto* p : params)
            if (p->getName (64) == name)
                return p;
        return nullptr;
    };
    auto* channel = byName ("7");
    auto* speed = byName ("Master Speed");
    ASSERT_TRUE (channel != nullptr && speed != nullptr);
    auto* engineChannel = dynamic_cast<EnumParam*> (processor.getRootModule()->getNamedParam ("7"));
    ASSERT_NE (engineChannel, nullptr);

    for (int entry : { 0, 1, 127, 128, 200, 254, 255 })
    {
        channel->setValue (channel->getValueForText (juce::String (entry)));
        EXPECT_EQ (engineChannel->indexOfValue (engineChannel->getUnmodulatedVal()), entry);
        EXPECT_EQ (channel->getText (0.0f, 16), juce::String (entry));
    }
    engineChannel->setVals ([] {
        juce::StringArray labels;
        for (int i = 0; i < 256; ++i)
            labels.add (i >= 128 && i < 160 ? "Star" : "Open");
        return labels;
    }());
    channel->setValue (channel->getValueForText ("Star"));
    EXPECT_EQ (engineChannel->indexOfValue (engineChannel->getUnmodulatedVal()), 128);

    speed->setValue (speed->getValueForText ("132 bpm"));
    EXPECT_EQ (speed->getText (0.0f, 16), "132 bpm");
}

// A host sets "Preset" and shows its text on a thread of its own, as hosts do while they automate,
// while the message thread switches banks again and again, each switch replacing the list of
// presets the text names: every text is a preset's name, read from the copy, never from the list
// while it is replaced (a read of the live list crashed here).
TEST (ShippedResources, TheTextOfASetPresetOnAHostThreadDuringBankSwitches)
{
    const auto presets = juce::File (juce::String (testPublicDir())).getChildFile ("Presets");
    const std::map<juce::String, juce::StringArray> banks { { "Switched1", { "A1" } },
                                                             { "Switched2", { "B1", "B2" } },
                                                             { "Switched3", { "C1", "C2", "C3" } } };
    for (const auto& [bank, list] : banks)
        for (const auto& name : list)
        {
            ASSERT_TRUE (presets.getChildFile (bank).createDirectory());
            ASSERT_TRUE (presets.getChildFile (bank + "/" + name + ".prt").replaceWithText (presetFile (name, -20.0f)));
        }
    {
        PluginAudioProcessor processor;
        ASSERT_NE (processor.getRootModule(), nullptr);
        juce::StringArray names; // every preset of the show
        for (int n = 0; n < processor.getNumPrograms(); ++n)
            names.add (processor.getProgramName (n));
        ASSERT_GE (names.size(), 6);
        juce::AudioProcessorParameter* preset = nullptr;
        for (auto* p : processor.getParameters())
            if (p->getName (64) == "Preset")
                preset = p;
        ASSERT_NE (preset, nullptr);

        std::atomic<bool> stop { false };
        std::atomic<int> texts { 0 }, switches { 0 };
        int wrong = 0;
        juce::String firstWrong;
        // The host sets the parameter once per switch, as a host sets it once per block (each set
        // the message thread has not yet carried out is a preset load of its next pass), and asks
        // its text all the time.
        std::thread host ([&]
        {
            for (int n = 0, setAt = -1; ! stop || texts < 1000; ++n, ++texts)
            {
                if (const int now = switches.load(); now != setAt)
                {
                    setAt = now;
                    preset->setValue ((float) (n % 5) * 0.25f);
                }
                const auto text = preset->getText (0.0f, 64);
                if (! names.contains (text) && wrong++ == 0)
                    firstWrong = text;
                preset->getValueForText (text);
            }
        });
        for (int round = 0; round < 2000; ++round)
        {
            const auto bank = std::next (banks.begin(), round % 3)->first;
            showinst->selectBankNamed (bank.toStdString());
            ++switches;
            if (round % 20 == 0)
                runLoop (1); // the background pass publishes the copies
        }
        stop = true;
        host.join();
        EXPECT_EQ (wrong, 0) << firstWrong;
    }
    for (const auto& [bank, list] : banks)
        presets.getChildFile (bank).deleteRecursively();
}
