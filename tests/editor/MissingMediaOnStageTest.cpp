// A preset whose picture or video is not in the media folders, applied while an RGB fixture sits
// under the whole stage, with the show's output read back as Art-Net on the loopback: nothing of the
// shape reaches the fixture (no placeholder colour), the status line names the preset, the file and
// the media folders it was looked for in, and no box waits for a click.
#include "EditorFixture.h"

#include "editor/PanelTree.h"
#include "editor/PresetPanel.h"
#include "framework/presets/CmPreset.h"
#include "framework/presets/CmPresetBank.h"
#include "framework/graph/CompoundModule.h"
#include "framework/presets/PresetControl.h"
#include "gui/PluginRemoteDisplayView.h"
#include "lighting/DmxUniverse.h"
#include "support/ArtNetWire.h"
#include "support/gui/MessageLoop.h"
#include "video/FxFrames.h"

namespace
{
juce::String presetWithScene (const juce::String& name, const juce::String& shape)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<HarnwickPreset product=\"Pellaro\" major=\"2\" minor=\"3\" patch=\"1\" "
           "name=\"" + name + "\" algoname=\"Pellaro\"><Params/><DmxUniverse><SpaceFx fxEnabled=\"1\">" + shape
           + "</SpaceFx></DmxUniverse></HarnwickPreset>\n";
}

struct MissingMediaOnStage : EditorFixture
{
    // Bank "Main" of the default show with one preset per case; an RGB fixture on channels 1 to 3,
    // its head under the whole stage (where every shape below lies).
    void SetUp() override
    {
        EditorFixture::SetUp();
        processor.reset();
        const auto bank = publicDir.getChildFile ("Presets/Main");
        ASSERT_TRUE (bank.createDirectory());
        const juce::String stage ("x=\"0\" y=\"0\" w=\"1\" h=\"1\"");
        ASSERT_TRUE (bank.getChildFile ("Rectangle.prt").replaceWithText (presetWithScene ("Rectangle", "<FxRect " + stage + "/>")));
        ASSERT_TRUE (bank.getChildFile ("Picture.prt")
                         .replaceWithText (presetWithScene ("Picture", "<FxImage path=\"gone.png\" " + stage + "/>")));
        ASSERT_TRUE (bank.getChildFile ("Video.prt")
                         .replaceWithText (presetWithScene ("Video", "<FxVPX path=\"gone.webm\" " + stage + "/>")));
        const auto profile = publicDir.getChildFile ("DmxLibrary/Test/Rgb.dmx");
        ASSERT_TRUE (profile.getParentDirectory().createDirectory());
        ASSERT_TRUE (profile.replaceWithText ("Red\nD,0,255\nGreen\nD,0,255\nBlue\nD,0,255\n"));

        processor = std::make_unique<PluginAudioProcessor>();
        processor->prepareToPlay (44100.0, 64);
        openEditor();
        ASSERT_NE (theDU, nullptr);
        ASSERT_EQ (theDU->parseFixtureFile ("Par", profile.getFullPathName().toStdString(), 1, true, false, false), 3);
    }
    void TearDown() override
    {
        if (processor != nullptr)
            processor->releaseResources();
        EditorFixture::TearDown();
    }

    // The preset page's controller, also while no editor is open.
    PresetControl& control() { return *PresetControl::lastOf (processor->getRootModule()); }

    // Applies the preset of that name as the background pass does.
    bool apply (const juce::String& name)
    {
        auto* bank = control().selectedBank();
        if (bank == nullptr)
            return false;
        for (int i = 0; i < (int) bank->bankPresets.size(); ++i)
            if (juce::String::fromUTF8 (bank->bankPresets[(size_t) i]->name.c_str()) == name)
            {
                control().loadPreset (i);
                processor->getRootModule()->loadPendingPresets();
                return true;
            }
        return false;
    }

    // Channels 1 to 3 on the wire once the scene now applied has been drawn a few times, the pixel
    // mapper has sampled it since, the engine has ticked with those levels and the universe's
    // timer has handed its changes on to the output.
    std::vector<int> fixtureOnTheWire()
    {
        const int frames = fxImageCounter.load();
        if (! waitFor ([frames] { return fxImageCounter.load() - frames >= 3; }) || ! runTimerPasses (40, 3))
            return {};
        juce::AudioBuffer<float> audio (2, 64);
        juce::MidiBuffer midi;
        for (int block = 0; block < 40; ++block)
        {
            audio.clear();
            processor->processBlock (audio, midi);
        }
        if (! runTimerPasses (40, 3))
            return {};
        const auto frame = ArtNetWire (*theDU->arrays).pass();
        if (frame.size() < 3)
            return {};
        return { frame[0], frame[1], frame[2] };
    }
};
} // namespace

TEST_F (MissingMediaOnStage, NothingReachesTheFixtureAndTheStatusLineSaysWhereItWasLookedFor)
{
    struct Case
    {
        const char* preset;
        std::vector<int> rgb;
        const char* status; // the status line afterwards ("": as it was)
    };
    const Case cases[] = {
        { "Rectangle", { 255, 0, 0 }, "" }, // the fixture takes what the scene draws over it
        { "Picture", { 0, 0, 0 }, "Preset 'Picture': the picture gone.png is not in Media Library/Default Show/ (nor in Media Library/)." },
        { "Rectangle", { 255, 0, 0 }, "" },
        { "Video", { 0, 0, 0 }, "Preset 'Video': the video gone.webm is not in Media Library/Default Show/ (nor in Media Library/)." },
    };
    auto* line = view().remoteDisplay.getComponent();
    ASSERT_NE (line, nullptr);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.preset);
        dialogs.shown.clear();
        line->flashText.clear();
        ASSERT_TRUE (apply (c.preset));
        EXPECT_EQ (fixtureOnTheWire(), c.rgb);
        view().flushStatus();
        EXPECT_EQ (line->flashText.toStdString(), std::string (c.status));
        EXPECT_TRUE (dialogs.shown.empty()) << dialogs.shown.front().title << ": " << dialogs.shown.front().text;
    }
}

// The message of a preset applied while no editor is open (a show loaded by a controlling host) is
// newer than the driver's last status, which the editor gets again as it opens: the status line
// shows the message, the replay does not replace it. A status the driver sends later does.
TEST_F (MissingMediaOnStage, TheNewestStatusFromBeforeTheEditorOpenedIsTheOneShown)
{
    const juce::String missing = "Preset 'Picture': the picture gone.png is not in Media Library/Default Show/ (nor in Media Library/).";
    struct Case
    {
        const char* driverAfterwards; // the driver's status sent after the preset, if any
        const char* shown;            // on the status line once the editor is open
        const char* afterTheMoment;   // once the timeout banner's time is up
    };
    const Case cases[] = {
        { nullptr, missing.toRawUTF8(), missing.toRawUTF8() },
        { "Timeout:USB connected!", "USB connected!", "" },
        { "Flash:Offline - unknown box connected!", "Offline - unknown box connected!", "Offline - unknown box connected!" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.driverAfterwards != nullptr ? c.driverAfterwards : "no driver status afterwards");
        closeEditor();
        ASSERT_TRUE (apply ("Rectangle"));
        ASSERT_TRUE (apply ("Picture"));
        if (c.driverAfterwards != nullptr)
            DmxHandler::instance()->feedbackToUI (c.driverAfterwards);
        dialogs.shown.clear();
        openEditor();
        auto* line = view().remoteDisplay.getComponent();
        ASSERT_NE (line, nullptr);
        EXPECT_EQ (line->shownText(), juce::String (c.shown));
        // What the opening left pending, then the end of a timeout banner.
        view().flushStatus();
        EXPECT_EQ (line->shownText(), juce::String (c.shown));
        line->timerCallback();
        EXPECT_EQ (line->flashText.isNotEmpty() ? line->flashText : line->messageText, juce::String (c.afterTheMoment));
        for (const auto& shown : dialogs.shown)
            EXPECT_NE (shown.title, "Message") << shown.text;
    }
}
