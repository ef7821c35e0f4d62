// A window that keeps itself in front of our other windows, on a desktop with a window manager: it
// comes back above a window of ours raised over it, and stays below a modal window of ours (a
// message). The stacking is read from the X server.
#include "DesktopEditor.h"
#include "gui/WindowOwner.h"

using namespace desktop;

namespace
{
struct PlainWindow : juce::DocumentWindow
{
    PlainWindow (const juce::String& name, juce::Rectangle<int> bounds)
        : juce::DocumentWindow (name, juce::Colours::grey, juce::DocumentWindow::closeButton, true)
    {
        setUsingNativeTitleBar (true);
        setBounds (bounds);
        setVisible (true);
    }
    void closeButtonPressed() override {}
};

struct KeepInFrontWindows : DesktopEditor
{
    // Waits until the window manager shows the window in front of every other.
    void waitInFront (juce::Component& w)
    {
        EXPECT_TRUE (waitFor ([&] { return isInFront (nativeWindowOf (w)); }, kEventually))
            << w.getName() << " is not in front:" << describeWindows();
    }
};
} // namespace

TEST_F (KeepInFrontWindows, ComesBackAboveOurWindowsButNotAboveAModalOne)
{
    PlainWindow kept ("Kept", { 100, 100, 300, 200 });
    waitInFront (kept);
    PlainWindow raised ("Raised", { 150, 150, 300, 200 });
    waitInFront (raised);

    // A window of ours above it: it asks to come to the front, and comes.
    KeepInFront keeper (kept);
    EXPECT_TRUE (keeper.bringToFrontIfCovered());
    waitInFront (kept);
    EXPECT_FALSE (keeper.bringToFrontIfCovered());

    // A modal window of ours (a message) stands above it and stays there.
    PlainWindow message ("Message", { 200, 200, 300, 200 });
    message.enterModalState (true);
    message.toFront (true);
    waitInFront (message);
    EXPECT_FALSE (keeper.bringToFrontIfCovered());
    deliverPostedMessages();
    EXPECT_TRUE (isInFront (nativeWindowOf (message))) << describeWindows();
    message.exitModalState (0);
}
