// Compiled alone: fst's types at file scope, and JUCE's declare an AEffect of their own.
// The instrument in a host laid out as Ardour runs a Linux VST2 (its GUI thread opens the editor in
// the host's window and idles it at all times), beside a thread that sends XCB requests of its own
// on every X connection of the process, as an OpenGL driver does from the thread that draws. The
// editor opens, looks at its host's window while the host hides and shows it, shows the Remote
// Control window and closes: the host's GUI thread goes on idling, and so does that thread.
#include <gtest/gtest.h>

#include "host/PlainVst2Entry.h"
#include "host/Vst2GuiThread.h"
#include "host/XcbChatter.h"
#include "support/Eventually.h"
#include "support/Watchdog.h"

// After fst: Xlib's macros (None, Bool) would meet its names.
#include "host/X11HostWindow.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <thread>

using namespace hosttest;

namespace
{
// A click on the editor's "Remote control" button, as a hand gives it (the GUI thread idling between
// the pointer's move, the press and the release), until the Remote Control window shows. On a busy
// machine a click now and then goes nowhere, and the user clicks again (the bound only decides when
// to click again); whether it shows.
bool openRemoteControl (Vst2GuiThread& gui, const HostWindow& host)
{
    const auto shown = [&] { return showsWindowNamed (host.display, "Remote Control"); };
    for (int attempt = 0; attempt < 4 && ! shown(); ++attempt)
    {
        movePointerTo (host.display, host.window, kRemoteControlSpot.x, kRemoteControlSpot.y);
        for (bool down : { true, false })
        {
            for (int i = 0; i < 10; ++i)
            {
                gui.idle();
                std::this_thread::sleep_for (std::chrono::milliseconds (5));
            }
            pressButton (host.display, down);
        }
        gui.idleUntil (shown, std::chrono::seconds (10));
    }
    return shown();
}

// The host unmaps its window (as Ardour hides a plug-in's window when the user closes it), or maps
// it again.
void hostShows (const HostWindow& host, bool shown)
{
    if (shown)
        XMapWindow (host.display, host.window);
    else
        XUnmapWindow (host.display, host.window);
    XSync (host.display, False);
}
} // namespace

TEST (Vst2EditorBesideXcbThread, TheHostsGuiThreadAndTheOtherThreadGoOn)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (the test command runs one)";
    const auto entry = plainVst2Entry (PELLARO_VST2_SO);
    ASSERT_NE (entry, nullptr) << dlerror();
    AEffect* effect = openAndStartPlainVst2 (entry);
    ASSERT_NE (effect, nullptr);
    {
        Vst2GuiThread gui ({ effect });
        std::unique_ptr<HostWindow> host;
        gui.run ([&] { host = std::make_unique<HostWindow>(); });
        ASSERT_NE (host->display, nullptr);
        bool drawn = false, shown = false, hidden = false, shownAgain = false;
        long roundTripsBefore = 0, roundTripsAfter = 0;
        {
            XcbChatter chatter;
            EXPECT_GE (chatter.connections(), 2u) << "the host's connection and the instrument's";
            // Each step of the host's GUI thread returns, whatever the other thread does (a wait of the
            // step that fails ends it first).
            const auto step = [&gui] (const char* what, std::function<void()> work) {
                const Watchdog guard (std::string ("the host's GUI thread beside a thread sending XCB requests, ") + what,
                                      2 * test_wait::generousBound);
                gui.run (std::move (work));
            };
            step ("opening the editor", [&] {
                effect->dispatcher (effect, effEditOpen, 0, 0, reinterpret_cast<void*> (host->window), 0);
                drawn = gui.idleUntil ([&] {
                    const Window editor = host->child();
                    return editor != 0 && host->pixel (editor, 1100, 340) != 0;
                });
            });
            if (drawn)
            {
                step ("showing the Remote Control window", [&] { shown = openRemoteControl (gui, *host); });
                roundTripsBefore = chatter.roundTrips();
                // Only the editor's looks at its host's window tell it that the host hides it.
                step ("looking at its host's window", [&] {
                    hostShows (*host, false);
                    hidden = gui.idleUntil ([&] { return ! showsWindowNamed (host->display, "Remote Control"); });
                });
                step ("showing the Remote Control window again", [&] {
                    hostShows (*host, true);
                    shownAgain = openRemoteControl (gui, *host);
                });
            }
            step ("closing the editor", [&] {
                effect->dispatcher (effect, effEditClose, 0, 0, nullptr, 0);
                gui.idleUntil ([&] { return ! showsWindowNamed (host->display, "Remote Control"); });
            });
            // The other thread went on too.
            test_wait::eventually ([&] { return chatter.roundTrips() > roundTripsBefore; });
            roundTripsAfter = chatter.roundTrips();
        }
        EXPECT_TRUE (drawn);
        EXPECT_TRUE (shown) << "the Remote Control window never came up";
        EXPECT_TRUE (hidden) << "the Remote Control window stayed while the host hid the editor";
        EXPECT_TRUE (shownAgain) << "the Remote Control window did not come up again";
        EXPECT_GT (roundTripsAfter, roundTripsBefore) << "the thread sending XCB requests was held";
        gui.run ([&] { host.reset(); });
    }
    const Watchdog guard ("the instance's end");
    stopAndClosePlainVst2 (effect);
}
