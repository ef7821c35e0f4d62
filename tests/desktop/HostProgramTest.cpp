// A host's program change while the editor shows: the preset it loads becomes the loaded one of its
// bank, and the preset line in the settings column names it, as after a MIDI program change.
#include "DesktopEditor.h"
#include "gui/PluginRemoteDisplayView.h"

using namespace desktop;

namespace
{
struct HostProgram : DesktopEditor
{
    // A show with the banks "Main" (P, Q) and "Other" (R, S), written before the processor starts.
    void SetUp() override
    {
        DesktopEditor::SetUp();
        processor.reset();
        ASSERT_TRUE (writeBank (publicDir, "Main", { "P", "Q" }));
        ASSERT_TRUE (writeBank (publicDir, "Other", { "R", "S" }));
        processor = std::make_unique<PluginAudioProcessor>();
    }

    juce::String presetLine() { return view().remoteDisplay != nullptr ? view().remoteDisplay->presetText : juce::String(); }
};
} // namespace

TEST_F (HostProgram, ThePresetLineFollowsTheHostsProgramChanges)
{
    openEditor();
    ASSERT_GE (processor->getNumPrograms(), 4);
    // Each program by its name, within the first bank and across into the other, then back.
    for (const auto* name : { "Q", "S", "R", "P" })
    {
        SCOPED_TRACE (name);
        int program = -1;
        for (int n = 0; n < processor->getNumPrograms(); ++n)
            if (processor->getProgramName (n) == name)
                program = n;
        ASSERT_GE (program, 0);
        processor->setCurrentProgram (program);
        EXPECT_TRUE (waitFor ([&] { return loadedPresetName() == name && presetLine() == name; }, kEventually))
            << "loaded '" << loadedPresetName() << "', the line shows '" << presetLine() << "'";
        EXPECT_EQ (processor->getCurrentProgram(), program);
    }
}
