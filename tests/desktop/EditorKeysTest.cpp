// The editor's shortcuts pressed on the keyboard: X delivers Control+N as the key "n" with the
// Control modifier, and the prompts they open take what is typed next.
#include "DesktopEditor.h"
#include "editor/PresetPanel.h"

using namespace desktop;

namespace
{
struct EditorKeys : DesktopEditor
{
    // A click on the Perform page's free space, as a user gives the editor the keyboard; the keys
    // typed next go to the editor's window once the server moved the keyboard there.
    void clickPage()
    {
        auto& page = *tabs().presetPage;
        click (page, juce::Point<int> (page.getWidth() / 2, page.getHeight() - 6));
        ASSERT_TRUE (waitFor ([this] { return x.focusWindow() == nativeWindowOf (*editor); }, kEventually));
    }
};
} // namespace

TEST_F (EditorKeys, ControlNAndControlSOnThePerformPage)
{
    openEditor();
    openTab ("Perform");
    // A bank for the preset, through the page's button and its prompt.
    click (*tabs().presetPage->newBankButton);
    ASSERT_NE (waitForFrontWindow ("Type a name for your new bank:"), nullptr);
    x.type ("Live\n");
    ASSERT_TRUE (waitFor ([this] { return view().presetControl->selectedBank() != nullptr; }, kEventually));

    // Control+N: the new-preset prompt, in front and holding the keyboard; the typed name makes the
    // preset, which loads.
    clickPage();
    x.keys ({ "Control_L", "n" });
    ASSERT_NE (waitForFrontWindow ("Type a name for your new preset:"), nullptr);
    x.type ("Wash\n");
    ASSERT_TRUE (waitFor ([this] { return loadedPresetName() == "Wash"; }, kEventually)) << loadedPresetName();

    // Control+S: the question whether to overwrite the loaded preset (without one it would be a
    // warning with one button); Escape answers No.
    clickPage();
    x.keys ({ "Control_L", "s" });
    auto* question = waitForFrontAlert();
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->getAlertType(), juce::MessageBoxIconType::QuestionIcon);
    EXPECT_EQ (question->getNumButtons(), 2);
    x.keys ({ "Escape" });
    EXPECT_TRUE (waitFor ([] { return alertBox() == nullptr; }, kEventually));
}
