// The projector output window on the display (Xvfb in the test runs, no window manager).
#include "support/gui/MessageLoop.h"
#include "support/gui/GuiTestSupport.h"
#include "video/BundleEffectsHost.h"
#include "video/FxFrames.h"
#include "video/VideoOutput.h"
#include "video/VideoPanel.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
juce::Rectangle<int> mainDisplayArea()
{
    // totalArea and not userArea: the full-screen output has to cover task bars and docks as well.
    return juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->totalArea;
}

// Closes the window in the destructor because a failed ASSERT returns from the test at once; the
// global window would then still be open for the next test. The constructor uses EXPECT since
// gtest's fatal assertions can't be used in constructors.
struct OpenProjector
{
    OpenProjector()
    {
        VideoOutput::open();
        EXPECT_TRUE (runTimerPasses (16, 3)) << "the window's first passes";
    }
    ~OpenProjector() { VideoOutput::close(); }
};
} // namespace

TEST (ProjectorWindow, OpensCentredWithItsOwnTitleBarAndBorder)
{
    // Opening while a window exists keeps the old one, so a leftover from an earlier test would
    // spoil the checks of the initial bounds.
    ASSERT_FALSE (VideoOutput::isOpen());
    OpenProjector projector;
    ASSERT_TRUE (VideoOutput::isOpen());
    auto* window = videoOp;
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Pellaro Projector Output (click anywhere to activate fullscreen)");
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_TRUE (window->isVisible());
    EXPECT_FALSE (window->isUsingNativeTitleBar());
    EXPECT_EQ (window->getTitleBarHeight(), 26);
    EXPECT_EQ (window->getBorderThickness(), juce::BorderSize<int> (3));
    EXPECT_EQ (window->getBounds().getWidth(), 600);
    EXPECT_EQ (window->getBounds().getHeight(), 450);
    // One pixel of tolerance, since halving odd sizes in whole pixels can shift a centre.
    EXPECT_LE (window->getBounds().getCentre().getDistanceFrom (mainDisplayArea().getCentre()), 1);
    EXPECT_EQ (window->windowedArea(), window->getBounds());
    ASSERT_NE (window->panel(), nullptr);
    // What the 600 x 450 window leaves inside its border and title bar: x is 3, y is 3 + 26 = 29,
    // the width 600 - 2 * 3 = 594 and the height 450 - 2 * 3 - 26 = 418.
    EXPECT_EQ (window->panel()->getBounds(), juce::Rectangle<int> (3, 29, 594, 418));

    VideoOutput::open();
    EXPECT_EQ (videoOp, window) << "one window at most";
}

TEST (ProjectorWindow, APressTogglesFullScreenOnTheDisplay)
{
    OpenProjector projector;
    auto* window = videoOp;
    ASSERT_NE (window, nullptr);
    // Bounds other than the initial ones, so that leaving full screen must bring back the area the
    // window last had and not its default.
    window->setBounds (100, 80, 640, 480);
    const auto windowed = window->getBounds();
    const auto display = mainDisplayArea();

    gui_test::Mouse (*window->panel()).click (20, 20);
    EXPECT_TRUE (window->isFullScreenOutput());
    EXPECT_EQ (window->getBounds(), display);
    EXPECT_EQ (window->getTitleBarHeight(), 0);
    EXPECT_EQ (window->getBorderThickness(), juce::BorderSize<int> (0));
    EXPECT_EQ (window->panel()->getBounds(), display.withZeroOrigin());
    // Lets the window's timer and pending messages run; a late correction of the bounds would show
    // up only now.
    ASSERT_TRUE (runTimerPasses (16, 3));
    EXPECT_EQ (window->getBounds(), display) << "stays after the display's answer";

    gui_test::Mouse (*window->panel()).click (20, 20);
    EXPECT_FALSE (window->isFullScreenOutput());
    EXPECT_EQ (window->getBounds(), windowed);
    EXPECT_EQ (window->getTitleBarHeight(), 26);
    EXPECT_EQ (window->getBorderThickness(), juce::BorderSize<int> (3));
    ASSERT_TRUE (runTimerPasses (16, 3));
    EXPECT_EQ (window->getBounds(), windowed);

    // Bounds that come from elsewhere (a window manager's answer, as one that gives back the area a
    // window had when it asked for full screen) give way to the mode's: the display's in full
    // screen, the windowed ones after it.
    gui_test::Mouse (*window->panel()).click (20, 20);
    window->setBounds (0, 0, 1, 1);
    ASSERT_TRUE (runTimerPasses (16, 3));
    EXPECT_EQ (window->getBounds(), display);
    gui_test::Mouse (*window->panel()).click (20, 20);
    // The reverse case: the display's area arrives after full screen was left. It must not be
    // taken for a new windowed area, so the window goes back to 640 x 480 at (100, 80).
    window->setBounds (display);
    ASSERT_TRUE (runTimerPasses (16, 3));
    EXPECT_EQ (window->getBounds(), windowed);
    EXPECT_FALSE (window->isFullScreenOutput());
}

TEST (ProjectorWindow, ItsCloseButtonClosesItAndAsksTheStagePlotToRefresh)
{
    VideoOutput::open();
    ASSERT_NE (videoOp, nullptr);
    EXPECT_EQ (videoOp->getMinimiseButton(), nullptr);
    EXPECT_EQ (videoOp->getMaximiseButton(), nullptr);
    ASSERT_NE (videoOp->getCloseButton(), nullptr) << "a close button only";
    // Cleared first, so that finding it set afterwards can only come from the closing.
    needDevicePanelRefresh = false;
    // triggerClick() posts the click as a message and returns before it is handled, hence the wait
    // on the message loop for videoOp to become null.
    videoOp->getCloseButton()->triggerClick();
    EXPECT_TRUE (waitFor ([] { return videoOp == nullptr; }));
    EXPECT_FALSE (VideoOutput::isOpen());
    EXPECT_TRUE (needDevicePanelRefresh);
    needDevicePanelRefresh = false;

    VideoOutput::open();
    EXPECT_TRUE (VideoOutput::isOpen()) << "the next press opens a new window";
    BundleEffectsHost effects;
    effects.closeProjector();
    EXPECT_FALSE (VideoOutput::isOpen()) << "closed at shutdown";
    // The second call finds no window open and must do nothing.
    effects.closeProjector();
    effects.deleteEffectsEngine();
    setFxEngineMaker (nullptr);
}

TEST (ProjectorWindow, RepaintsOnlyWhenANewVideoFrameWasRendered)
{
    OpenProjector projector;
    auto* panel = videoOp->panel();
    const bool painted = waitFor ([&] { return panel->paints() > 0; });
    if (! painted)
    {
        if (std::getenv ("CI") != nullptr)
            FAIL() << "the projector panel's OpenGL context never painted";
        GTEST_SKIP() << "no OpenGL context here";
    }
    // Ten and more ticks of its 16 ms timer without a new frame: no repaint asked for. (What the
    // window system asks for, another test's window going by, is drawn all the same.)
    const int refreshes = panel->refreshes();
    ASSERT_TRUE (runTimerPasses (16, 11));
    EXPECT_EQ (panel->refreshes(), refreshes) << "no new frame, no paint";

    const int paints = panel->paints();
    // Raises the counter without publishing an image: the changed count alone has to make the
    // panel repaint.
    ++videoImageCounter;
    EXPECT_TRUE (waitFor ([&] { return panel->refreshes() == refreshes + 1 && panel->paints() > paints; }))
        << "a new frame is shown";
    // Six more ticks with the counter unchanged; a panel that did not remember the count it had
    // shown would refresh again here.
    ASSERT_TRUE (runTimerPasses (16, 6));
    EXPECT_EQ (panel->refreshes(), refreshes + 1) << "once";
}
