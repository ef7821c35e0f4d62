// The host's own calls (state saves in both forms, program count and names, parameter values and
// texts) on a thread of their own while the message thread switches presets that carry effect
// scenes, channel settings and texts, by program number, MIDI and the controlling host: every state
// saved is one preset whole (the show as it started only until the first switch has arrived).
// PELLARO_STATE_SWITCHES sets how many switches (12 by default).
#include "framework/graph/ADspParam.h"
#include "lighting/FxEngineLink.h"
#include "services/ControllerHostFixture.h"
#include "services/HostParams.h"
#include "services/HostPrograms.h"
#include "services/HostStateCopies.h"
#include "services/MidiStage.h"
#include "support/Eventually.h"
#include "support/StoppedThreads.h"
#include "video/SpaceFx.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <chrono>
#include <cstdlib>

using namespace controller_host_test;

namespace
{
constexpr int kPresets = 4, kShapes = 30;

// The effects engine the bundles install, without its renderer.
struct SceneEffects : EffectsHost
{
    SceneEffects() { installSpaceFxMaker(); }
    void startRenderer (ADspModule*) override {}
    void closeProjector() override {}
    void deleteEffectsEngine() override
    {
        ::deleteEffectsEngine();
        setFxEngineMaker (nullptr);
    }
    void stopRenderer() override {}
};

// Preset k: channel 1 at (k + 1) / 10, channel 5's oscillator amount k / 10 + 0.05 and a scene of
// kShapes circles at x = k / 10 + 0.01, each telling its preset apart from the others.
juce::String presetWithScene (int k)
{
    juce::String scene ("<SpaceFx fxEnabled=\"1\">");
    for (int s = 0; s < kShapes; ++s)
        scene << "<FxCircle x=\"" << juce::String (k / 10.0 + 0.01) << "\" y=\"" << juce::String (s / 100.0)
              << "\" w=\"0.2\" h=\"0.2\"/>";
    scene << "</SpaceFx>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HarnwickPreset product=\"Pellaro\" major=\"2\" minor=\"3\" "
           "patch=\"1\" name=\"P" + juce::String (k) + "\" algoname=\"Pellaro\"><Params><Param nm=\"1\" v=\""
         + juce::String ((k + 1) / 10.0) + "\" cc=\"-1\" nrpn=\"-1\" ch=\"-1\"/></Params><DmxUniverse><c n=\"4\" t=\"1\" a=\""
         + juce::String (k / 10.0 + 0.05) + "\"/>" + scene + "</DmxUniverse></HarnwickPreset>\n";
}

// Which preset a saved state is, when it is one whole: its level, its channel setting and every
// shape of its scene say the same preset. -1 otherwise.
int wholePresetOf (const juce::MemoryBlock& chunk)
{
    const auto xml = juce::parseXML (juce::String::fromUTF8 (static_cast<const char*> (chunk.getData()), (int) chunk.getSize() - 1));
    if (xml == nullptr)
        return -1;
    int level = -1, setting = -1, shapes = 0, scene = -1;
    if (auto* params = xml->getChildByName ("Params"))
        for (auto* p : params->getChildWithTagNameIterator ("Param"))
            if (p->getStringAttribute ("nm") == "1")
                level = juce::roundToInt (p->getDoubleAttribute ("v") * 10.0) - 1;
    auto* universe = xml->getChildByName ("DmxUniverse");
    if (universe == nullptr)
        return -1;
    for (auto* c : universe->getChildWithTagNameIterator ("c"))
        if (c->getIntAttribute ("n") == 4)
            setting = juce::roundToInt ((c->getDoubleAttribute ("a") - 0.05) * 10.0);
    if (auto* fx = universe->getChildByName ("SpaceFx"))
        for (auto* shape : fx->getChildIterator())
        {
            const int k = juce::roundToInt ((shape->getDoubleAttribute ("x") - 0.01) * 10.0);
            if (shapes++ == 0)
                scene = k;
            else if (k != scene)
                return -1;
        }
    return level >= 0 && level == setting && level == scene && shapes == kShapes ? level : -1;
}

int switchesToRun()
{
    const char* text = std::getenv ("PELLARO_STATE_SWITCHES");
    const int n = text != nullptr ? std::atoi (text) : 0;
    return n > 0 ? n : 12;
}

struct HostState : ControllerHostApi
{
    void startWithScenes()
    {
        const auto bank = publicDir.getChildFile ("Presets").getChildFile ("Show");
        ASSERT_TRUE (bank.createDirectory());
        juce::String order;
        for (int k = 0; k < kPresets; ++k)
        {
            ASSERT_TRUE (bank.getChildFile ("P" + juce::String (k) + ".prt").replaceWithText (presetWithScene (k)));
            order << "<Preset name=\"P" << k << "\" crossfade=\"0.0\"/>";
        }
        ASSERT_TRUE (bank.getChildFile ("bank.xml").replaceWithText (
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CmPresetBank><Order>" + order
            + "</Order><Tempo val=\"120.0\"/><BankOrder val=\"0\"/></CmPresetBank>\n"));

        StartupServices services;
        struct Shipped : ResourceProvider
        {
            std::string getNamedResource (const juce::String& name) override
            {
                return name == "Pellaro_pub" ? EngineHost::embeddedAlgorithm() : std::string();
            }
        };
        services.resources = std::make_unique<Shipped>();
        services.effects = std::make_unique<SceneEffects>();
        engine = std::make_unique<PluginEngine> (std::move (services));
        engine->start();
        engine->releaseOutput();
        ASSERT_NE (engine->root(), nullptr) << engine->loadError();
        ASSERT_NE (spaceFxInstance(), nullptr);
        juce::MessageManager::getInstance()->setCurrentThreadAsMessageThread();
        root = engine->root();
        table.build (root->params, engine->paramOrderNames(), engine->hiddenParamNames());
        copies.setParameterCount (table.size());
        copies.publish (*root, table);
    }

    // The processor's background pass.
    void pass()
    {
        engine->backgroundTasks ([this] { copies.publishIfChanged (*root, table); });
        copies.publishIfChanged (*root, table);
    }

    std::string current() const { return root->currentPreset != nullptr ? root->currentPreset->name : std::string(); }

    CompoundModule* root = nullptr;
    HostParamTable table;
    HostPrograms programs;
    HostStateCopies copies;
    MidiStage midi;
};
} // namespace

TEST_F (HostState, SavesDuringPresetSwitchesAreOnePresetWhole)
{
    startWithScenes();
    ASSERT_EQ (copies.programCount(), kPresets);
    // Before the first switch: the show as it started, which is none of the presets.
    juce::MemoryBlock first;
    copies.appendChunk (first);
    ASSERT_GT (first.getSize(), 0u);

    // A program number for the "audio thread" to send as MIDI (-1: none), and one loaded through
    // the controlling host from a thread other than the message thread.
    std::atomic<int> midiProgram { -1 }, controllerPreset { -1 };
    std::atomic<int> saves { 0 }, notWhole { 0 }, wrongPrograms { 0 }, textsRead { 0 };
    // The show as it started is a whole state only until the first switch has reached the copy.
    std::atomic<bool> stop { false }, switchedOnce { false };
    StoppedThreads threads { stop };
    threads.start ([&] {
        juce::MidiBuffer buffer;
        buffer.ensureSize (64);
        while (! stop)
        {
            if (const int n = midiProgram.exchange (-1); n >= 0)
            {
                buffer.clear();
                buffer.addEvent (juce::MidiMessage::programChange (1, n), 0);
                midi.process (*root, buffer, 64, false, midiSettings);
            }
            if (const int n = controllerPreset.exchange (-1); n >= 0)
                lumorLoadPreset ("Show", ("P" + std::to_string (n)).c_str(), 0.0f);
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }
    });

    // Two host threads at once, as a host's autosave beside its project window.
    const auto hostCalls = [&] {
        const int params = table.size();
        juce::MemoryBlock block, previous;
        bool previousWhole = true;
        for (int round = 0; ! stop; ++round)
        {
            // The whole state and the current program's are one answer (the processor's two forms).
            // Known before the save: a save that begins after the first switch arrived is after it.
            const bool afterFirstSwitch = switchedOnce;
            block.reset();
            copies.appendChunk (block);
            ++saves;
            // Read again only when it changed (most saves between two switches are alike).
            if (block != previous || (afterFirstSwitch && block == first))
            {
                previousWhole = (block == first && ! afterFirstSwitch) || wholePresetOf (block) >= 0;
                previous = block;
            }
            notWhole += previousWhole ? 0 : 1;
            if (copies.programCount() != kPresets || copies.programName (round % kPresets) != "P" + juce::String (round % kPresets))
                ++wrongPrograms;
            int texts = 0;
            for (int i = 0; i < params; ++i)
            {
                const float v = copies.parameterValue (i);
                texts += copies.parameterText (i).isNotEmpty() && v >= 0.0f && v <= 1.0f ? 1 : 0;
            }
            textsRead += texts;
            std::this_thread::yield();
        }
    };
    threads.start (hostCalls);
    threads.start (hostCalls);

    const int switches = switchesToRun();
    int lastPreset = current().size() == 2 ? current()[1] - '0' : -1;
    for (int s = 0; s < switches; ++s)
    {
        int k = (lastPreset + 1 + s % (kPresets - 1)) % kPresets;
        // A program number equal to the host's last one changes nothing.
        while (s % 3 == 0 && (k == programs.current() || k == lastPreset))
            k = (k + 1) % kPresets;
        switch (s % 3)
        {
            case 0: programs.select (*root, k); break;
            case 1: midiProgram = k; break;
            default: controllerPreset = k; break;
        }
        // Background passes until the switch arrived, however long a busy machine takes; only a
        // switch that never comes ends the wait.
        const auto wanted = "P" + std::to_string (k);
        const bool arrived = test_wait::eventually ([&] {
            pass();
            return current() == wanted;
        });
        ASSERT_TRUE (arrived) << "switch " << s << " to " << wanted << " never arrived";
        pass();
        lastPreset = k;
        juce::MemoryBlock published;
        copies.appendChunk (published);
        ASSERT_EQ (wholePresetOf (published), k) << "switch " << s;
        switchedOnce = true;
    }
    threads.stopAndJoin();

    EXPECT_EQ (notWhole.load(), 0) << "of " << saves.load() << " saves";
    EXPECT_EQ (wrongPrograms.load(), 0);
    EXPECT_GT (textsRead.load(), 0);
    EXPECT_GT (saves.load(), 0);
}
