// The windows the editor opens, on a desktop with a window manager: each comes up in front of the
// editor, active and holding the keyboard; Escape closes the output configuration also from one of
// its text fields; the media window comes after its first-time tip, and its file chooser takes
// typed names; the projector window closes with the editor, and leaves its full screen at the size
// and place it had as a window, whatever keys came in between.
#include "DesktopEditor.h"
#include "editor/ChannelsWindow.h"
#include "editor/DevicePanel.h"
#include "editor/OutputsDialog.h"
#include "services/UserSettings.h"
#include "video/FxMedia.h"
#include "video/FxMediaUpgrade.h"
#include "video/VideoOutput.h"
#include "video/VideoPanel.h"
#include "video/panels/MediaPanel.h"

using namespace desktop;

namespace
{
struct EditorWindows : DesktopEditor
{
    // Clicks the editor's button with that text.
    void clickButton (const juce::String& text)
    {
        auto* button = findButton (*editor, text);
        ASSERT_NE (button, nullptr) << text;
        click (*button);
    }
    // The stage plot's projector button, and the window the server shows for it (0 when none).
    WindowId openProjector()
    {
        click (tree().upperRow->devicePanel->projectorButton);
        if (! waitFor ([] { return videoOp != nullptr && videoOp->isShowing(); }, kEventually))
            return 0;
        const auto projector = nativeWindowOf (*videoOp);
        EXPECT_TRUE (waitFor ([&] { return x.find (projector).has_value(); }, kEventually)) << describeWindows();
        return projector;
    }
    // Escape, and the window of that title goes.
    void escapeCloses (const juce::String& title)
    {
        x.keys ({ "Escape" });
        EXPECT_TRUE (waitFor ([title] { return desktopWindowNamed (title) == nullptr; }, kEventually)) << title;
    }
};
} // namespace

TEST_F (EditorWindows, EachWindowComesUpInFrontWithTheKeyboard)
{
    openEditor();
    const std::pair<const char*, const char*> windows[] = { { "Configure\nuniverses", "Configure Universes" },
                                                            { "Remote\ncontrol", "Remote Control" },
                                                            { "Modify\nchannels", "Modify Channels" } };
    for (auto [button, title] : windows)
    {
        SCOPED_TRACE (title);
        clickButton (button);
        auto* window = waitForFrontWindow (title);
        ASSERT_NE (window, nullptr);
        if (auto* channels = dynamic_cast<ChannelsWindow*> (window))
            channels->closeButtonPressed();
        else
            escapeCloses (title);
        ASSERT_TRUE (waitFor ([title = juce::String (title)] { return desktopWindowNamed (title) == nullptr; }, kEventually));
    }
}

TEST_F (EditorWindows, TheBeamWindowComesUpInFrontWithTheKeyboard)
{
    patchTwoFixtures ("DmxLibrary/Par.dmx");
    openEditor();
    selectAllFixtures();
    click (plot().beamsButton);
    auto* beams = dynamic_cast<juce::DocumentWindow*> (waitForFrontWindow ("Beam properties"));
    ASSERT_NE (beams, nullptr);
    // Its close button hands the window back to the plot, which closes it.
    ASSERT_NE (beams->getCloseButton(), nullptr);
    click (*beams->getCloseButton());
    EXPECT_TRUE (waitFor ([] { return desktopWindowNamed ("Beam properties") == nullptr; }, kEventually));
}

TEST_F (EditorWindows, EscapeClosesTheOutputConfigurationFromATextField)
{
    openEditor();
    clickButton ("Configure\nuniverses");
    auto* window = waitForFrontWindow ("Configure Universes");
    ASSERT_NE (window, nullptr);
    auto* add = findButton (*window, "New Art-Net output...");
    ASSERT_NE (add, nullptr);
    click (*add);
    juce::TextEditor* field = nullptr;
    ASSERT_TRUE (waitFor ([&] { return (field = findShowing<juce::TextEditor> (*window)) != nullptr; }, kEventually));
    click (*field);
    ASSERT_TRUE (waitUntilKeysLand (*field));
    x.type ("1");
    escapeCloses ("Configure Universes");
}

TEST_F (EditorWindows, MediaTipThenTheMediaWindowAndItsFileChooserEachInFrontWithTheKeyboard)
{
    // A picture where the file chooser starts.
    const auto pictures = root.getChildFile ("pictures");
    ASSERT_TRUE (pictures.createDirectory());
    ASSERT_TRUE (writePicture (pictures.getChildFile ("pic.png")));
    user_settings::open().setValue ("mediaImportDir", pictures.getFullPathName());
    MediaPanel::resetProcessState(); // the tip as in a process that never showed it

    openEditor();
    clickButton ("Manage\nmedia");
    // A show without pictures or videos gets its media folder without a question; the first-time
    // tip comes in front until a real click on its button answers it. The tip has the information
    // icon.
    const std::pair<const char*, const char*> boxes[] = { { "Pellaro Tip", "OK" } };
    for (auto [title, answer] : boxes)
    {
        SCOPED_TRACE (title);
        auto* box = dynamic_cast<juce::AlertWindow*> (waitForFrontWindow (title));
        ASSERT_NE (box, nullptr);
        if (juce::String (title) == "Pellaro Tip")
            EXPECT_EQ (box->getAlertType(), juce::MessageBoxIconType::InfoIcon);
        auto* button = findButton (*box, answer);
        ASSERT_NE (button, nullptr);
        juce::Component::SafePointer<juce::Component> shown (box);
        click (*button);
        ASSERT_TRUE (waitFor ([&] { return shown == nullptr || ! shown->isShowing(); }, kEventually));
    }

    // Then the media window, in front with the keyboard; OK kept the tip for the next process.
    auto* media = waitForFrontWindow ("Media Files");
    ASSERT_NE (media, nullptr);
    EXPECT_EQ (user_settings::readInt ("mediaWinTip", 0), 0);

    // "Add new...": the file chooser, in front with the keyboard; the name typed into its file
    // field (and Return) imports that file.
    auto* add = findButton (*media, "Add new...");
    ASSERT_NE (add, nullptr);
    click (*add);
    auto* chooser = waitForFrontWindow ("Choose one or more media files");
    ASSERT_NE (chooser, nullptr);
    auto* browser = findShowing<juce::FileBrowserComponent> (*chooser);
    ASSERT_NE (browser, nullptr);
    auto* name = findShowing<juce::TextEditor> (*browser);
    ASSERT_NE (name, nullptr);
    click (*name);
    ASSERT_TRUE (waitUntilKeysLand (*name));
    x.type ("pic.png");
    EXPECT_TRUE (waitFor ([&] { return name->getText() == "pic.png"; }, kEventually)) << name->getText();
    x.type ("\n");
    const auto imported = showMediaPlaces (fxMediaPlaces()).showMediaFolder.getChildFile ("pic.png");
    EXPECT_TRUE (waitFor ([&] { return imported.existsAsFile(); }, kEventually)) << imported.getFullPathName();

    // The media window is in front with the keyboard again; Escape closes it.
    ASSERT_NE (waitForFrontWindow ("Media Files"), nullptr);
    escapeCloses ("Media Files");
}

TEST_F (EditorWindows, TheProjectorWindowClosesWithTheEditor)
{
    openEditor();
    const auto projector = openProjector();
    ASSERT_NE (projector, 0u);

    closeEditor();
    EXPECT_EQ (videoOp, nullptr);
    EXPECT_TRUE (waitFor ([&] { return ! x.find (projector).has_value(); }, kEventually)) << describeWindows();
}

TEST_F (EditorWindows, TheProjectorLeavesFullScreenAtItsWindowedBounds)
{
    openEditor();
    const auto projector = openProjector();
    ASSERT_NE (projector, 0u);
    waitUntilShownAtItsSize (*videoOp);
    const auto windowed = x.find (projector)->bounds;
    const auto screen = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
    ASSERT_NE (windowed.getWidth(), screen.getWidth());

    click (*videoOp->panel());
    ASSERT_TRUE (waitFor ([&] { return videoOp->isFullScreenOutput() && x.find (projector)->bounds == screen; }, kEventually))
        << describeWindows();
    x.keys ({ "Escape" });
    x.keys ({ "a" });
    click (*videoOp->panel());
    EXPECT_TRUE (waitFor ([&] { return ! videoOp->isFullScreenOutput() && x.find (projector)->bounds == windowed; }, kEventually))
        << "windowed at " << windowed.toString() << describeWindows();
    // And it stays there once the window manager is done.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_EQ (x.find (projector)->bounds, windowed) << describeWindows();
    VideoOutput::close();
}
