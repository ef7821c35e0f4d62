// The user shows another workspace of the desktop and comes back: the window manager put the editor
// away, the host did not hide it, and every window of the plug-in stays; under openbox, and under
// i3, a tiling window manager that unmaps the frames of a workspace it leaves and marks their
// windows withdrawn while they stay mapped inside (the test run gives it a desktop of its own,
// cmake/PellaroTests.cmake). The host hiding its window then ends them, and the show's MIDI reaches
// the show again.
#include "DesktopEditor.h"

using namespace desktop;

namespace
{
struct WorkspaceSwitch : DesktopEditor
{
    // A show whose bank "Main" holds the presets P and Q, written before the processor starts.
    void SetUp() override
    {
        DesktopEditor::SetUp();
        processor.reset();
        ASSERT_TRUE (writeBank (publicDir, "Main", { "P", "Q" }));
        processor = std::make_unique<PluginAudioProcessor>();
        processor->prepareToPlay (48000.0, 64);
    }
    void TearDown() override
    {
        if (processor != nullptr)
            processor->releaseResources();
        DesktopEditor::TearDown();
    }

    // One block of the host's audio with the MIDI message in it.
    void play (const juce::MidiMessage& message)
    {
        juce::AudioBuffer<float> audio (2, 64);
        audio.clear();
        juce::MidiBuffer midi;
        midi.addEvent (message, 0);
        processor->processBlock (audio, midi);
    }

    bool hostWindowShown() { return x.viewableBounds (nativeWindowOf (*window)).has_value(); }
    bool remoteControlShown()
    {
        auto* remote = desktopWindowNamed ("Remote Control");
        return remote != nullptr && x.viewableBounds (nativeWindowOf (*remote)).has_value();
    }
};
} // namespace

TEST_F (WorkspaceSwitch, KeepsEveryWindowWhichTheHostHidingItsWindowEnds)
{
    openEditor();
    click (*findButton (*editor, "Remote\ncontrol"));
    ASSERT_NE (waitForFrontWindow ("Remote Control"), nullptr);

    // Another workspace: the host's window and the Remote Control window leave the screen. Once the
    // window manager is done, the editor looks at its host's window: the window stays.
    ASSERT_TRUE (x.switchToWorkspace (2)) << describeWindows();
    ASSERT_TRUE (waitFor ([this] { return ! hostWindowShown() && ! remoteControlShown(); }, kEventually)) << describeWindows();
    editor->lookWhetherShown();
    EXPECT_TRUE (deliverPostedMessages());
    EXPECT_NE (desktopWindowNamed ("Remote Control"), nullptr) << "the workspace switch closed the Remote Control window";

    // Back on the first workspace, it shows again.
    ASSERT_TRUE (x.switchToWorkspace (1)) << describeWindows();
    ASSERT_TRUE (waitFor ([this] { return hostWindowShown(); }, kEventually)) << describeWindows();
    editor->lookWhetherShown();
    EXPECT_TRUE (waitFor ([this] { return remoteControlShown(); }, kEventually)) << describeWindows();

    // The host hides its window (as a host closes the editor for now): the Remote Control window
    // goes, and a program change picks its preset.
    window->setVisible (false);
    EXPECT_TRUE (waitFor ([this] {
        editor->lookWhetherShown();
        return desktopWindowNamed ("Remote Control") == nullptr;
    }, kEventually)) << describeWindows();
    play (juce::MidiMessage::programChange (1, 1));
    EXPECT_TRUE (waitFor ([this] { return loadedPresetName() == "Q"; }, kEventually))
        << "the program change went elsewhere: '" << loadedPresetName() << "'";
}
