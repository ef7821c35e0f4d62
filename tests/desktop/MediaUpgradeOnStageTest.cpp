// "Manage media" opened for the first time on an older show while a preset is on stage, with the
// show's Art-Net output read on the loopback: answering "Yes" to the media-library question copies
// the show's pictures and points its presets at the copies, and changes nothing on stage: no byte
// on the wire, the preset line and the loaded preset stay.
#include "DesktopEditor.h"
#include "editor/PresetLists.h"
#include "editor/PresetPanel.h"
#include "gui/PluginRemoteDisplayView.h"
#include "lighting/DmxChannelArrays.h"
#include "lighting/DmxHandler.h"
#include "video/FxMedia.h"
#include "video/FxMediaUpgrade.h"
#include "video/SpaceFx.h"

#include <atomic>
#include <cstring>

using namespace desktop;

namespace
{
// A host's audio thread: blocks of 64 frames one after another until it is stopped.
struct StageAudio : juce::Thread
{
    explicit StageAudio (PluginAudioProcessor& p) : juce::Thread ("host audio"), processor (p)
    {
        processor.prepareToPlay (44100.0, 64);
        startThread();
    }
    ~StageAudio() override
    {
        stopThread (-1);
        processor.releaseResources();
    }
    void run() override
    {
        juce::AudioBuffer<float> audio (2, 64);
        juce::MidiBuffer midi;
        while (! threadShouldExit())
        {
            audio.clear();
            processor.processBlock (audio, midi);
            wait (1);
        }
    }
    PluginAudioProcessor& processor;
};

// The show's Art-Net output as it arrives on 127.0.0.1: every packet of universe 1, compared with
// the one taken as what is on stage.
struct WireWatch
{
    WireWatch() { bound = receiver.bindToPort (0, "127.0.0.1"); }

    // Reads every packet that has arrived.
    void drain()
    {
        std::vector<uint8_t> packet (600);
        while (receiver.waitUntilReady (true, 0) == 1)
        {
            const int n = receiver.read (packet.data(), (int) packet.size(), false);
            if (n != 530 || std::memcmp (packet.data(), "Art-Net", 8) != 0)
                continue;
            last.assign (packet.begin() + 18, packet.begin() + 530);
            ++received;
            if (! onStage.empty() && last != onStage && changed.empty())
                changed = last;
        }
    }
    int channel (int c) const { return last.empty() ? -1 : last[(size_t) c - 1]; }

    juce::DatagramSocket receiver;
    bool bound = false;
    std::vector<uint8_t> last, onStage, changed;
    int received = 0;
};

juce::String presetText (const juce::String& name, int channel1, int channel2, const juce::String& scene)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HarnwickPreset product=\"Pellaro\" major=\"2\" minor=\"3\" patch=\"1\" "
           "name=\"" + name + "\" algoname=\"Pellaro\"><Params>"
           "<Param nm=\"1\" v=\"" + juce::String (channel1) + "\" cc=\"-1\" nrpn=\"-1\" ch=\"-1\"/>"
           "<Param nm=\"2\" v=\"" + juce::String (channel2) + "\" cc=\"-1\" nrpn=\"-1\" ch=\"-1\"/>"
           "<Param nm=\"Crossfade\" v=\"3\" cc=\"-1\" nrpn=\"-1\" ch=\"-1\"/></Params>"
           + scene + "</HarnwickPreset>\n";
}

struct MediaUpgradeOnStage : DesktopEditor
{
    // An older show (no show media folder): bank "Main" with Red (channel 1 full) first and Green
    // (channel 2 full, a picture from anywhere on disk) second, both crossfading over 3 s; its
    // output goes to the watch's port on 127.0.0.1, broadcast off. Written before the processor
    // starts, whose DMX driver sends for real (no USB layer).
    void SetUp() override
    {
        DesktopEditor::SetUp();
        processor.reset();
        ASSERT_TRUE (wire.bound);
        const int port = wire.receiver.getBoundPort();
        DmxHandler::setDependencyFactory ([port] {
            DmxDriverDependencies d;
            d.arrays = &DmxChannelArrays::shared();
            d.clock = std::make_unique<SystemDmxClock>();
            d.artnetPort = port;
            return d;
        });

        picture = root.getChildFile ("pictures/pic.png");
        ASSERT_TRUE (writePicture (picture));
        const auto show = publicDir.getChildFile ("Presets");
        ASSERT_TRUE (show.getChildFile ("Main").createDirectory());
        ASSERT_TRUE (show.getChildFile ("DmxConfig.xml")
                         .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<DmxUniverse><DmxOuts><DmxOut isArtnet=\"1\" "
                                           "isOpenBox=\"0\" universeMask=\"1\" hwSerial=\"\" broadcast=\"0\" ipAddress=\"127.0.0.1\" "
                                           "net=\"0\" subnet=\"0\" universe=\"0\"/></DmxOuts></DmxUniverse>\n"));
        ASSERT_TRUE (show.getChildFile ("Main/Red.prt").replaceWithText (presetText ("Red", 1, 0, {})));
        green = show.getChildFile ("Main/Green.prt");
        ASSERT_TRUE (green.replaceWithText (presetText ("Green", 0, 1,
                                                        "<DmxUniverse><SpaceFx fxEnabled=\"1\"><FxImage name=\"Picture\" path=\""
                                                            + picture.getFullPathName() + "\"/></SpaceFx></DmxUniverse>")));
        ASSERT_TRUE (show.getChildFile ("Main/bank.xml")
                         .replaceWithText ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CmPresetBank><Order><Preset name=\"Red\" crossfade=\"3\"/>"
                                           "<Preset name=\"Green\" crossfade=\"3\"/></Order><Tempo val=\"120\"/><BankOrder val=\"0\"/>"
                                           "</CmPresetBank>\n"));
        processor = std::make_unique<PluginAudioProcessor>();
    }
    void TearDown() override
    {
        audio.reset();
        DesktopEditor::TearDown();
    }

    juce::String presetLine() { return view().remoteDisplay != nullptr ? view().remoteDisplay->presetText : juce::String(); }
    PresetPanel& page() { return *tabs().presetPage; }

    // Waits (reading the wire meanwhile) until the condition holds.
    bool watchUntil (std::function<bool()> condition)
    {
        return waitFor ([&] {
            wire.drain();
            return condition();
        }, kEventually);
    }
    // Reads the wire until count more packets have arrived.
    bool watchPackets (int count)
    {
        const int until = wire.received + count;
        return watchUntil ([&] { return wire.received >= until; });
    }

    // Waits for the box of that title in front and clicks its button.
    void answer (const juce::String& title, const juce::String& button)
    {
        SCOPED_TRACE (title);
        auto* box = dynamic_cast<juce::AlertWindow*> (waitForFrontWindow (title));
        ASSERT_NE (box, nullptr);
        auto* b = findButton (*box, button);
        ASSERT_NE (b, nullptr);
        juce::Component::SafePointer<juce::Component> shown (box);
        click (*b);
        ASSERT_TRUE (watchUntil ([&] { return shown == nullptr || ! shown->isShowing(); }));
    }

    WireWatch wire;
    juce::File picture, green;
    std::unique_ptr<StageAudio> audio;
};
} // namespace

TEST_F (MediaUpgradeOnStage, YesChangesNothingOnStage)
{
    openEditor();
    audio = std::make_unique<StageAudio> (*processor);

    // Green goes on stage by a click on its row; the wire carries it once the driver sends.
    openTab ("Perform");
    auto& banks = *page().banksList;
    auto& presets = *page().presetsList;
    click (onScreen (banks, banks.getRowPosition (0, true).getCentre()));
    ASSERT_TRUE (waitFor ([&] { return presets.getNumRows() == 2; }, kEventually)) << presets.getNumRows();
    click (onScreen (presets, presets.getRowPosition (1, true).getCentre()));
    ASSERT_TRUE (watchUntil ([&] { return loadedPresetName() == "Green" && presetLine() == "Green" && wire.channel (1) == 0 && wire.channel (2) == 255; }))
        << "loaded '" << loadedPresetName() << "', line '" << presetLine() << "', channels " << wire.channel (1) << ", " << wire.channel (2);
    // What is on stage holds still.
    wire.onStage = wire.last;
    ASSERT_TRUE (watchPackets (10));
    ASSERT_TRUE (wire.changed.empty()) << "the wire moved before anything was asked";

    // "Manage media": the question, "Yes", the notice, then (once per process) the tip, and the
    // media window, closed again.
    auto* manage = findButton (*editor, "Manage\nmedia");
    ASSERT_NE (manage, nullptr);
    click (*manage);
    answer ("Old show detected (media library is empty)", "Yes");
    answer ("Media library initialised successfully", "OK");
    ASSERT_TRUE (watchUntil ([] { return desktopWindowNamed ("Media Files") != nullptr || desktopWindowNamed ("Pellaro Tip") != nullptr; }))
        << describeWindows();
    if (desktopWindowNamed ("Pellaro Tip") != nullptr)
        answer ("Pellaro Tip", "OK");
    ASSERT_NE (waitForFrontWindow ("Media Files"), nullptr);
    x.keys ({ "Escape" });
    ASSERT_TRUE (watchUntil ([] { return desktopWindowNamed ("Media Files") == nullptr; }));

    // Long after a crossfade would have begun, nothing on stage has changed.
    ASSERT_TRUE (watchPackets (25));
    EXPECT_TRUE (wire.changed.empty()) << "the wire changed: channels 1 and 2 went to " << (int) wire.changed[0] << ", " << (int) wire.changed[1];
    EXPECT_EQ (presetLine(), "Green");
    EXPECT_EQ (loadedPresetName(), "Green");

    // The picture was copied, and the preset on disk, the preset in memory and the shape on stage
    // all name the copy.
    const auto copy = showMediaPlaces (fxMediaPlaces()).showMediaFolder.getChildFile ("pic.png");
    EXPECT_TRUE (copy.existsAsFile()) << copy.getFullPathName();
    EXPECT_TRUE (green.loadFileAsString().contains ("path=\"pic.png\""));
    CmPreset* loaded = nullptr;
    ASSERT_TRUE (view().presetControl->getLoadedPreset (loaded, nullptr));
    EXPECT_NE (loaded->customData.find ("path=\"pic.png\""), std::string::npos);
    auto* fx = spaceFxInstance();
    ASSERT_NE (fx, nullptr);
    juce::StringArray paths;
    for (auto& shape : fx->scene->shapes)
        if (shape->tree.getType().toString() == "FxImage")
            paths.add (shape->tree.getProperty ("path").toString());
    EXPECT_EQ (paths, juce::StringArray ("pic.png"));
}
