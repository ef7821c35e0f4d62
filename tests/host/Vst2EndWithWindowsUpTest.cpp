// Compiled alone: fst's types at file scope, and JUCE's declare an AEffect of their own.
// The instrument in a host laid out as Ardour runs a Linux VST2: its main thread makes and ends the
// instance; a GUI thread of its own opens the editor in the host's window, idles it, closes it and
// then stops idling. A window of the plug-in is up when the editor closes (a box, the media window,
// the output configuration, the projector, "Modify Channels", "Beam properties"): the instance's
// end returns all the same, and no window of the plug-in is left on the X server. So too where the host never closes the editor: its GUI thread
// goes quiet, its window goes away, and the main thread ends the instance.
#include <gtest/gtest.h>

#include "host/PlainVst2Entry.h"
#include "host/PresetFiles.h"
#include "host/ProcessState.h"
#include "support/Eventually.h"
#include "support/Watchdog.h"

// After fst: Xlib's macros (None, Bool) would meet its names.
#include "host/X11HostWindow.h"

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

using namespace hosttest;

namespace
{
void idle (AEffect* effect)
{
    effect->dispatcher (effect, effEditIdle, 0, 0, nullptr, 0);
}

// A click into the editor at the spot, as a user's hand gives it, with the GUI thread idling the
// editor meanwhile.
void clickAt (AEffect* effect, const HostWindow& host, EditorSpot spot)
{
    movePointerTo (host.display, host.window, spot.x, spot.y);
    for (bool down : { true, false })
    {
        for (int i = 0; i < 10; ++i)
        {
            idle (effect);
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        pressButton (host.display, down);
    }
}

enum class EditorEnd
{
    closedAtTheEnd, // the GUI thread closes the editor, the main thread ends the instance at once
    closedBefore,   // ... and ends it only once the plug-in's windows have left the server
    neverClosed,    // the GUI thread goes quiet with the editor open, and its window goes away
};

struct Session
{
    const char* what;
    std::vector<EditorSpot> clicks; // in turn: the last opens the window
    const char* window;
    EditorEnd end;
    bool inOneFixtureShow = false;
};

// One session of the instrument; whether the window came up (the rest is asserted here).
bool runSession (PlainVst2Entry entry, const Session& s)
{
    std::optional<OneFixtureShow> show;
    if (s.inOneFixtureShow)
        show.emplace();
    AEffect* effect = openAndStartPlainVst2 (entry);
    EXPECT_NE (effect, nullptr);
    if (effect == nullptr)
        return false;

    std::atomic<bool> editorDone { false }, ended { false };
    bool windowCameUp = false;
    std::thread gui ([&] {
        HostWindow host;
        if (host.display != nullptr)
        {
            effect->dispatcher (effect, effEditOpen, 0, 0, reinterpret_cast<void*> (host.window), 0);
            const bool drawn = test_wait::eventually ([&] {
                idle (effect);
                const Window editor = host.child();
                return editor != 0 && host.pixel (editor, 1100, 340) != 0;
            });
            if (drawn)
            {
                for (const auto& spot : s.clicks)
                    clickAt (effect, host, spot);
                windowCameUp = test_wait::eventually ([&] {
                    idle (effect);
                    return showsWindowNamed (host.display, s.window);
                });
            }
            if (s.end == EditorEnd::neverClosed)
            {
                XDestroyWindow (host.display, host.window);
                XSync (host.display, False);
                host.window = 0;
            }
            else
                effect->dispatcher (effect, effEditClose, 0, 0, nullptr, 0);
        }
        // Quiet from here on: no idle call reaches the instrument any more.
        editorDone = true;
        test_wait::eventually ([&] { return ended.load(); });
        if (host.window == 0)
            host.window = XCreateSimpleWindow (host.display, DefaultRootWindow (host.display), 0, 0, 1, 1, 0, 0, 0);
    });
    // The GUI thread's own waits are bounded: it always gets here.
    while (! editorDone.load())
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    if (s.end == EditorEnd::closedBefore)
        EXPECT_TRUE (test_wait::eventually ([] { return pluginWindowsShown().empty(); })) << "with the editor closed: " << pluginWindowsShown();
    {
        const Watchdog guard (std::string ("the end of the instance with ") + s.what);
        stopAndClosePlainVst2 (effect);
    }
    ended = true;
    gui.join();
    EXPECT_EQ (pluginWindowsShown(), "") << "windows of the plug-in outlived the instance";
    return windowCameUp;
}
} // namespace

TEST (HostTest, Vst2InstanceEndsWithItsWindowsUpWhateverTheEditorsEnd)
{
    if (std::getenv ("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display (the test command runs one)";
    const auto entry = plainVst2Entry (PELLARO_VST2_SO);
    ASSERT_NE (entry, nullptr) << dlerror();

    // In this order: the media window's first-time tip comes at its first opening in the process.
    const Session sessions[] = {
        { "the media window's tip", { kManageMediaSpot }, "Pellaro Tip", EditorEnd::closedAtTheEnd },
        { "the media window", { kManageMediaSpot }, "Media Files", EditorEnd::closedAtTheEnd },
        { "the output configuration", { kConfigureUniversesSpot }, "Configure Universes", EditorEnd::closedAtTheEnd },
        { "the media window, the editor closed before", { kManageMediaSpot }, "Media Files", EditorEnd::closedBefore },
        { "the output configuration, the editor never closed", { kConfigureUniversesSpot }, "Configure Universes",
          EditorEnd::neverClosed },
        { "the projector", { kProjectorSpot }, kProjectorWindowName, EditorEnd::closedAtTheEnd },
        { "the projector, the editor never closed", { kProjectorSpot }, kProjectorWindowName, EditorEnd::neverClosed },
        { "Modify Channels", { kModifyChannelsSpot }, "Modify Channels", EditorEnd::closedAtTheEnd },
        { "Modify Channels, the editor never closed", { kModifyChannelsSpot }, "Modify Channels", EditorEnd::neverClosed },
        { "Beam properties", { kEditSpot, kFixtureSpot, kBeamsSpot }, "Beam properties", EditorEnd::closedAtTheEnd, true },
        { "Beam properties, the editor never closed", { kEditSpot, kFixtureSpot, kBeamsSpot }, "Beam properties",
          EditorEnd::neverClosed, true },
    };
    for (const auto& s : sessions)
    {
        SCOPED_TRACE (s.what);
        EXPECT_TRUE (runSession (entry, s)) << "the window never came up";
        EXPECT_EQ (dmxDriverThreads (0), 0) << "the instance's engine ended";
    }
}
