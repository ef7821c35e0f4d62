// The Perform page under the mouse, while a host's audio thread runs the engine: a preset loaded by
// a click on its row or on a pad shows its name in the settings column's preset line; a preset
// dragged from the list onto a pad fills the pad.
#include "DesktopEditor.h"
#include "editor/PerformancePanel.h"
#include "editor/PresetLists.h"
#include "editor/PresetPanel.h"
#include "gui/PluginRemoteDisplayView.h"
#include "lighting/DmxUniverse.h"

#include <atomic>

using namespace desktop;

namespace
{
// The audio thread of a host: blocks of 64 frames, one after another, until it is stopped.
struct HostAudio : juce::Thread
{
    explicit HostAudio (PluginAudioProcessor& p) : juce::Thread ("host audio"), processor (p)
    {
        processor.prepareToPlay (44100.0, 64);
        startThread();
    }
    ~HostAudio() override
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
            blocks.fetch_add (1);
            wait (1);
        }
    }
    PluginAudioProcessor& processor;
    std::atomic<int> blocks { 0 };
};

struct PerformPage : DesktopEditor
{
    // A show whose bank "Main" holds the presets P, Q and R, written before the processor starts.
    void SetUp() override
    {
        DesktopEditor::SetUp();
        processor.reset();
        ASSERT_TRUE (writeBank (publicDir, "Main", { "P", "Q", "R" }));
        processor = std::make_unique<PluginAudioProcessor>();
    }
    void TearDown() override
    {
        audio.reset();
        DesktopEditor::TearDown();
    }

    PresetPanel& page() { return *tabs().presetPage; }
    PerformancePanel& pads() { return *tree().bottomArea->performancePanel; }
    juce::String presetLine() { return view().remoteDisplay != nullptr ? view().remoteDisplay->presetText : juce::String(); }

    // The centre of the list's row, on the screen.
    juce::Point<int> rowOnScreen (juce::ListBox& list, int row)
    {
        return onScreen (list, list.getRowPosition (row, true).getCentre());
    }
    // A click on the row, and the preset loads and its name shows in the preset line.
    void expectLoadedAndShown (const juce::String& name)
    {
        EXPECT_TRUE (waitFor ([&] { return loadedPresetName() == name && presetLine() == name; }, kEventually))
            << "loaded '" << loadedPresetName() << "', the line shows '" << presetLine() << "'";
    }

    std::unique_ptr<HostAudio> audio;
};
} // namespace

TEST_F (PerformPage, ThePresetLineNamesThePresetLoadedFromARowOrAPad)
{
    openEditor();
    // An oscillator on channel 1: the engine changes a channel every block, as a running show does.
    ASSERT_NE (theDU, nullptr);
    theDU->setModType (0, 1);
    audio = std::make_unique<HostAudio> (*processor);
    openTab ("Perform");

    auto& banks = *page().banksList;
    auto& presets = *page().presetsList;
    click (rowOnScreen (banks, 0));
    ASSERT_TRUE (waitFor ([&] { return presets.getNumRows() == 3; }, kEventually)) << presets.getNumRows();

    // A row's click.
    click (rowOnScreen (presets, 0));
    expectLoadedAndShown ("P");

    // R dragged onto the fifth pad, as a hand drags: press, move in steps while the drag follows,
    // release over the pad.
    auto& pad = *pads().pads[4];
    const auto from = rowOnScreen (presets, 2), to = onScreen (pad);
    x.moveTo (from);
    x.press();
    auto* container = juce::DragAndDropContainer::findParentDragContainerFor (&presets);
    ASSERT_NE (container, nullptr);
    for (int step = 1; step <= 10; ++step)
    {
        x.moveTo (from + (to - from) * step / 10);
        deliverPostedMessages();
    }
    EXPECT_TRUE (container->isDragAndDropActive());
    x.release();
    ASSERT_TRUE (waitFor ([&] { return pad.presetName == "R" && ! container->isDragAndDropActive(); }, kEventually))
        << "the pad holds '" << pad.presetName << "'";

    // Another row, then the pad.
    click (rowOnScreen (presets, 1));
    expectLoadedAndShown ("Q");
    click (pad);
    expectLoadedAndShown ("R");
    EXPECT_GT (audio->blocks.load(), 0);
}
