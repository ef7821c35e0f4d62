// The plug-in's windows closed by the window manager, as a user closes them: by the close button on
// the title bar the window manager draws, or by its close key (Alt+F4) for a window that draws its
// own title bar (the channels, beam and projector windows); again and again. A host's X error handler may end the host at the first error (a
// GTK host's does): no X request of the plug-in on a window that is gone meanwhile (the window
// manager drops its frame as the window closes) may fail.
#include "MediaLibraryDesktop.h"
#include "editor/ChannelsWindow.h"
#include "support/gui/XErrors.h"

using namespace desktop;

namespace
{
struct ClosedByTheWindowManager : MediaLibraryDesktop
{
    // The X errors of the plug-in's connection from now on, as a host's handler would see them.
    std::string errorsSince (size_t seen)
    {
        std::string text;
        const auto errors = passedXErrors();
        for (size_t i = seen; i < errors.size(); ++i)
            if (errors[i].display == jucesXConnection())
                text += "\n  error " + std::to_string (errors[i].errorCode) + " of request "
                        + std::to_string (errors[i].requestCode) + " on window " + std::to_string (errors[i].resource);
        return text;
    }

    // The window manager's close button on the window's title bar: the right end of the frame's top
    // above the window.
    std::optional<juce::Point<int>> closeButtonOf (juce::Component& window)
    {
        const auto shown = x.find (nativeWindowOf (window));
        if (! shown.has_value() || shown->frame == shown->client)
            return std::nullopt;
        const auto frame = x.viewableBounds (shown->frame);
        if (! frame.has_value())
            return std::nullopt;
        const int titleHeight = shown->bounds.getY() - frame->getY();
        if (titleHeight < 8)
            return std::nullopt;
        return juce::Point<int> (frame->getRight() - titleHeight / 2 - 1, frame->getY() + titleHeight / 2);
    }

    // Opens the window by clicking the button in the window given, then closes it as the window
    // manager does, and waits until it is gone.
    void openAndClose (juce::Component& from, const juce::String& button, const juce::String& title)
    {
        auto* opener = findButton (from, button);
        ASSERT_NE (opener, nullptr) << button;
        openAndClose (*opener, title);
    }
    void openAndClose (juce::Button& opener, const juce::String& title)
    {
        click (opener);
        auto* window = waitForFrontWindow (title);
        ASSERT_NE (window, nullptr) << title;
        closeAsTheWindowManager (*window, title);
    }

    // Where the close button is once the window stays put (or, past a while, where it is now): openbox places a new window and JUCE
    // then moves it where it wants it (centred on the editor), so a place read in between is
    // another window's or the desktop's (a click there opens the window manager's menu).
    std::optional<juce::Point<int>> settledCloseButtonOf (juce::Component& window)
    {
        juce::Component::SafePointer<juce::Component> safe (&window);
        std::optional<juce::Point<int>> now;
        int sameLooks = 0;
        waitFor ([&] {
            const auto look = safe != nullptr ? closeButtonOf (*safe) : std::nullopt;
            sameLooks = look == now ? sameLooks + 1 : 0;
            now = look;
            return sameLooks >= 5;
        }, 5000u);
        return now;
    }

    // Now and then (on a busy machine) the window manager drops a click on its close button, and the
    // user clicks again, where the button is then. (The bounds only decide when to click again.)
    void closeAsTheWindowManager (juce::Component& window, const juce::String& title)
    {
        waitUntilShownAtItsSize (window);
        juce::Component::SafePointer<juce::Component> safe (&window);
        const auto gone = [title] { return desktopWindowNamed (title) == nullptr; };
        constexpr int attempts = 3;
        for (int attempt = 0; attempt < attempts && ! gone() && safe != nullptr; ++attempt)
        {
            const auto button = settledCloseButtonOf (*safe);
            const auto frame = safe != nullptr ? x.find (nativeWindowOf (*safe)) : std::nullopt;
            if (button.has_value() && frame.has_value())
            {
                x.moveTo (*button);
                if (waitFor ([&] { return x.isWithin (x.windowUnderPointer(), frame->frame); }, 5000u))
                    x.click (*button);
            }
            else
            {
                x.keys ({ "Alt_L", "F4" });
            }
            waitFor (gone, attempt < attempts - 1 ? 5000u : kEventually);
        }
        EXPECT_TRUE (gone()) << title << " stays open:" << describeWindows();
    }
};
} // namespace

TEST_F (ClosedByTheWindowManager, EveryWindowAgainAndAgainWithoutAnXError)
{
    patchTwoFixtures ("DmxLibrary/Par.dmx");
    openEditor();
    selectAllFixtures();
    const auto seen = passedXErrors().size();
    constexpr int rounds = 5;
    for (int round = 0; round < rounds; ++round)
    {
        SCOPED_TRACE ("round " + std::to_string (round));
        openAndClose (*editor, "Configure\nuniverses", "Configure Universes");
        openAndClose (*editor, "Remote\ncontrol", "Remote Control");
        openAndClose (*editor, "Modify\nchannels", "Modify Channels");
        // The stage plot's: the beams of the fixtures selected, the projector window.
        openAndClose (plot().beamsButton, "Beam properties");
        openAndClose (plot().projectorButton, "Pellaro Projector Output (click anywhere to activate fullscreen)");
        // The media window, and its file chooser closed before it.
        click (*findButton (*editor, "Manage\nmedia"));
        auto* media = waitForFrontWindow ("Media Files");
        ASSERT_NE (media, nullptr);
        openAndClose (*media, "Add new...", "Choose one or more media files");
        closeAsTheWindowManager (*media, "Media Files");
        ASSERT_TRUE (waitFor ([this] { return isInFrontWithKeyboard (*editor); }, kEventually)) << describeWindows();
    }
    // What came late (events of the last window, handled after it went).
    deliverPostedMessages();
    EXPECT_EQ (errorsSince (seen), "") << "a host that ends at an X error would have ended";
}
