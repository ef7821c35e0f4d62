// Compiled alone: fst's types at file scope, and JUCE's declare an AEffect of their own.
// The instrument in a host laid out as Ardour runs a Linux VST2 (its GUI thread opens the editor in
// the host's window and idles it at all times), on an X server without a window manager:
// - the host hides the editor's window (unmaps it, as Ardour does when the user closes it) and goes
//   on idling: the Remote Control window goes with it, and the show's MIDI picks presets at once;
//   shown again, the editor works as before;
// - two instances with editors open: closing one editor leaves the other's question open and
//   answerable;
// - the transport runs while the editor is opened and closed with each window up: every window
//   goes with its editor, and the editor opens again each time;
// - the show plays (a program change or a note every block) while the Remote Control window is up:
//   the window manager's close closes it, and the show's MIDI picks presets again;
// - the projector, "Modify Channels" and "Beam properties" up: the host hides the editor (twice,
//   showing it again in between) and they go each time, as when the editor closes; shown again, the
//   editor opens each of them again with one click; the host's close with all three up ends them,
//   and the instance's end returns.
#include <gtest/gtest.h>

#include "host/PlainVst2Entry.h"
#include "host/PresetFiles.h"
#include "host/ProcessState.h"
#include "host/Vst2GuiThread.h"
#include "host/Vst2Midi.h"
#include "host/Vst2Parameters.h"
#include "support/Eventually.h"
#include "support/Watchdog.h"

// After fst: Xlib's macros (None, Bool) would meet its names.
#include "host/X11HostWindow.h"

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace hosttest;

namespace
{
// Where the Remote Control window (650 x 500, no title bar without a window manager) has its list's
// row "Tap Tempo" and its "Clear..." button.
constexpr EditorSpot kTapTempoRowSpot { 100, 80 + 5 * 22 + 11 };
constexpr EditorSpot kClearSpot { 600, 112 };
constexpr EditorSpot kFirstChannelRowSpot { 100, 80 + 11 * 22 + 11 };

// A click into the window at the spot, as a user's hand gives it, the GUI thread idling meanwhile.
void clickAt (Vst2GuiThread& gui, Display* display, Window window, EditorSpot spot)
{
    movePointerTo (display, window, spot.x, spot.y);
    for (bool down : { true, false })
    {
        for (int i = 0; i < 10; ++i)
        {
            gui.idle();
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
        pressButton (display, down);
    }
}

// Opens the editor in the host's window; whether it was drawn.
bool openEditor (Vst2GuiThread& gui, AEffect* effect, const HostWindow& host)
{
    effect->dispatcher (effect, effEditOpen, 0, 0, reinterpret_cast<void*> (host.window), 0);
    return gui.idleUntil ([&] {
        const Window editor = host.child();
        return editor != 0 && host.pixel (editor, 1100, 340) != 0;
    });
}

// The window on top of the server's stacking order that the server shows (the last one opened,
// where no window manager stacks them).
Window topShownWindow (Display* display)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window top = 0;
    if (XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0)
        for (unsigned int i = 0; i < count; ++i)
        {
            XWindowAttributes attributes {};
            if (XGetWindowAttributes (display, children[i], &attributes) != 0 && attributes.map_state == IsViewable
                && attributes.c_class == InputOutput)
                top = children[i];
        }
    if (children != nullptr)
        XFree (children);
    return top;
}

// The window manager's close of a top-level window: WM_DELETE_WINDOW, as a window manager sends it
// when the user clicks the close button of the window's title bar.
void closeAsTheWindowManagerDoes (Display* display, Window window)
{
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent (display, window, False, NoEventMask, &event);
    XFlush (display);
}

bool viewable (Display* display, Window window)
{
    XWindowAttributes attributes {};
    return window != 0 && XGetWindowAttributes (display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

struct Vst2EditorInHost : ::testing::Test
{
    void SetUp() override
    {
        if (std::getenv ("DISPLAY") == nullptr)
            GTEST_SKIP() << "needs an X display (the test command runs one)";
        // The atoms a window manager's close uses, made before the bundle's toolkit opens the
        // display (it looks them up once then, as it finds them): a desktop has them from its start.
        if (Display* display = XOpenDisplay (nullptr))
        {
            XInternAtom (display, "WM_PROTOCOLS", False);
            XInternAtom (display, "WM_DELETE_WINDOW", False);
            XCloseDisplay (display);
        }
        entry = plainVst2Entry (PELLARO_VST2_SO);
        ASSERT_NE (entry, nullptr) << dlerror();
    }

    PlainVst2Entry entry = nullptr;
};
} // namespace

TEST_F (Vst2EditorInHost, HiddenByItsHostItsWindowsGoAndTheShowHasItsMidiAtOnce)
{
    const ThreeLooks show;
    AEffect* effect = openAndStartPlainVst2 (entry);
    ASSERT_NE (effect, nullptr);
    const int preset = parameterNamed (effect, "Preset");
    ASSERT_GE (preset, 0);
    {
        Vst2GuiThread gui ({ effect });
        std::unique_ptr<HostWindow> host;
        bool drawn = false, learning = false;
        gui.run ([&] {
            host = std::make_unique<HostWindow>();
            drawn = openEditor (gui, effect, *host);
            if (! drawn)
                return;
            clickAt (gui, host->display, host->window, kRemoteControlSpot);
            learning = gui.idleUntil ([&] { return showsWindowNamed (host->display, "Remote Control"); });
        });
        ASSERT_TRUE (drawn);
        ASSERT_TRUE (learning) << "the Remote Control window never came up";

        // The user closes the host's window: the host unmaps it, keeps the editor and idles on.
        gui.run ([&] {
            XUnmapWindow (host->display, host->window);
            XSync (host->display, False);
        });
        EXPECT_TRUE (test_wait::eventually ([] { return pluginWindowsShown().empty(); })) << pluginWindowsShown();
        // A program change, then a preset note: each picks its look.
        playMidi (effect, 0xC0, 1, 0);
        EXPECT_TRUE (test_wait::eventually ([&] { return parameterText (effect, preset) == "Look2"; }))
            << "the program change went elsewhere: " << parameterText (effect, preset);
        playMidi (effect, 0x9F, 2, 100);
        EXPECT_TRUE (test_wait::eventually ([&] { return parameterText (effect, preset) == "Look3"; }))
            << "the preset note went elsewhere: " << parameterText (effect, preset);

        // Shown again, the same editor opens its windows as before.
        bool again = false;
        gui.run ([&] {
            XMapWindow (host->display, host->window);
            XSync (host->display, False);
            clickAt (gui, host->display, host->window, kRemoteControlSpot);
            again = gui.idleUntil ([&] { return showsWindowNamed (host->display, "Remote Control"); });
            effect->dispatcher (effect, effEditClose, 0, 0, nullptr, 0);
        });
        EXPECT_TRUE (again) << "the Remote Control window did not come up again";
        gui.run ([&] { host.reset(); });
    }
    const Watchdog guard ("the instance's end");
    stopAndClosePlainVst2 (effect);
    EXPECT_EQ (pluginWindowsShown(), "");
}

TEST_F (Vst2EditorInHost, ClosingOneInstancesEditorLeavesTheOthersQuestionAnswerable)
{
    AEffect* working = openAndStartPlainVst2 (entry);
    ASSERT_NE (working, nullptr);
    AEffect* later = openAndStartPlainVst2 (entry);
    ASSERT_NE (later, nullptr);
    {
        Vst2GuiThread gui ({ working, later });
        std::unique_ptr<HostWindow> workingHost, laterHost;
        Window question = 0;
        gui.run ([&] {
            workingHost = std::make_unique<HostWindow>();
            if (! openEditor (gui, working, *workingHost))
                return;
            laterHost = std::make_unique<HostWindow>();
            XMoveWindow (laterHost->display, laterHost->window, 0, 720);
            later->dispatcher (later, effEditOpen, 0, 0, reinterpret_cast<void*> (laterHost->window), 0);
            gui.idleUntil ([&] { return laterHost->child() != 0; });
            // The Remote Control window, a row selected, "Clear..." asks whether to clear it.
            auto* display = workingHost->display;
            clickAt (gui, display, workingHost->window, kRemoteControlSpot);
            Window remote = 0;
            if (! gui.idleUntil ([&] { return (remote = shownWindowNamed (display, "Remote Control")) != 0; }))
                return;
            clickAt (gui, display, remote, kTapTempoRowSpot);
            clickAt (gui, display, remote, kClearSpot);
            gui.idleUntil ([&] { return (question = topShownWindow (display)) != remote; });
        });
        ASSERT_NE (question, 0u) << "no question came up";

        // The later instance's editor closes; every message that follows from it has been handled
        // once the loop has run dry again.
        bool questionStays = false, remoteStays = false;
        gui.run ([&] {
            later->dispatcher (later, effEditClose, 0, 0, nullptr, 0);
            for (int i = 0; i < 3; ++i)
                gui.idle();
            XSync (workingHost->display, False);
            questionStays = viewable (workingHost->display, question);
            remoteStays = showsWindowNamed (workingHost->display, "Remote Control");
        });
        EXPECT_TRUE (questionStays) << "the other instance's question went";
        EXPECT_TRUE (remoteStays) << "the other instance's Remote Control window went";

        // Return answers it ("Yes"); the Remote Control window stays.
        bool answered = false;
        gui.run ([&] {
            auto* display = workingHost->display;
            if (! questionStays)
                return;
            XSetInputFocus (display, question, RevertToParent, CurrentTime);
            const KeyCode key = XKeysymToKeycode (display, XK_Return);
            for (bool down : { true, false })
            {
                for (int i = 0; i < 10; ++i)
                {
                    gui.idle();
                    std::this_thread::sleep_for (std::chrono::milliseconds (5));
                }
                XTestFakeKeyEvent (display, key, down ? True : False, CurrentTime);
                XFlush (display);
            }
            answered = gui.idleUntil ([&] { return ! viewable (display, question); })
                       && showsWindowNamed (display, "Remote Control");
            working->dispatcher (working, effEditClose, 0, 0, nullptr, 0);
        });
        EXPECT_TRUE (answered || ! questionStays) << "the question took no answer";
        gui.run ([&] {
            workingHost.reset();
            laterHost.reset();
        });
    }
    const Watchdog guard ("the instances' end");
    stopAndClosePlainVst2 (later);
    stopAndClosePlainVst2 (working);
    EXPECT_EQ (pluginWindowsShown(), "");
}

TEST_F (Vst2EditorInHost, WhileTheShowPlaysEveryWindowGoesWithItsEditorAndTheEditorOpensAgain)
{
    AEffect* effect = openAndStartPlainVst2 (entry);
    ASSERT_NE (effect, nullptr);
    {
        // The host's audio thread, a block at a time as the audio interface asks for it.
        std::atomic<bool> stop { false };
        std::thread audio ([&] {
            while (! stop)
            {
                playMidi (effect, 0xFE, 0, 0); // active sensing: a block with nothing for the show
                std::this_thread::sleep_for (std::chrono::milliseconds (1000 * kBlock / 48000));
            }
        });
        Vst2GuiThread gui ({ effect });
        const struct
        {
            EditorSpot button;
            std::vector<std::string> windows; // the first that comes up (the media window's tip first)
        } opened[] = {
            { kRemoteControlSpot, { "Remote Control" } },
            { kManageMediaSpot, { "Pellaro Tip", "Media Files" } },
            { kConfigureUniversesSpot, { "Configure Universes" } },
        };
        for (int round = 0; round < 10; ++round)
        {
            SCOPED_TRACE ("round " + std::to_string (round));
            const auto& o = opened[round % 3];
            bool drawn = false, up = false;
            gui.run ([&] {
                HostWindow host;
                drawn = openEditor (gui, effect, host);
                if (drawn)
                {
                    clickAt (gui, host.display, host.window, o.button);
                    up = gui.idleUntil ([&] {
                        for (const auto& w : o.windows)
                            if (showsWindowNamed (host.display, w))
                                return true;
                        return false;
                    });
                }
                effect->dispatcher (effect, effEditClose, 0, 0, nullptr, 0);
            });
            EXPECT_TRUE (drawn) << "the editor did not open again";
            if (! drawn)
                break;
            EXPECT_TRUE (up) << o.windows[0] << " never came up";
            EXPECT_TRUE (test_wait::eventually ([] { return pluginWindowsShown().empty(); })) << pluginWindowsShown();
        }
        stop = true;
        audio.join();
    }
    const Watchdog guard ("the instance's end");
    stopAndClosePlainVst2 (effect);
    EXPECT_EQ (pluginWindowsShown(), "");
}

TEST_F (Vst2EditorInHost, WhileTheShowPlaysTheWindowManagersCloseClosesTheRemoteControlWindow)
{
    const ThreeLooks show;
    AEffect* effect = openAndStartPlainVst2 (entry);
    ASSERT_NE (effect, nullptr);
    const int preset = parameterNamed (effect, "Preset");
    ASSERT_GE (preset, 0);
    {
        std::atomic<bool> stop { false };
        Vst2GuiThread gui ({ effect });
        std::unique_ptr<HostWindow> host;
        Window remote = 0;
        gui.run ([&] {
            host = std::make_unique<HostWindow>();
            if (! openEditor (gui, effect, *host))
                return;
            clickAt (gui, host->display, host->window, kRemoteControlSpot);
            gui.idleUntil ([&] { return (remote = shownWindowNamed (host->display, "Remote Control")) != 0; });
            // A row selected: what the show plays is learned into it, and saved, until the close.
            if (remote != 0)
                clickAt (gui, host->display, remote, kFirstChannelRowSpot);
        });
        ASSERT_NE (remote, 0u) << "the Remote Control window never came up";
        // The show plays from here on: a program change to the second look, then the third look's
        // preset note (its velocity changing: the status line is drawn anew each time), one each
        // block.
        std::atomic<int> blocks { 0 };
        std::thread audio ([&] {
            for (int block = 0; ! stop; block = ++blocks)
            {
                if (block % 2 == 0)
                    playMidi (effect, 0xC0, 1, 0);
                else
                    playMidi (effect, 0x9F, 2, (unsigned char) (1 + block % 127));
                std::this_thread::sleep_for (std::chrono::milliseconds (1000 * kBlock / 48000));
            }
        });
        test_wait::eventually ([&] { return blocks > 4; });
        EXPECT_EQ (parameterText (effect, preset), "Look1") << "the show's MIDI reached the show while learning";

        gui.run ([&] { closeAsTheWindowManagerDoes (host->display, remote); });
        EXPECT_TRUE (test_wait::eventually ([] { return pluginWindowsShown().empty(); })) << pluginWindowsShown();
        EXPECT_TRUE (test_wait::eventually ([&] { return parameterText (effect, preset) != "Look1"; }))
            << "the show's MIDI went elsewhere";

        gui.run ([&] {
            effect->dispatcher (effect, effEditClose, 0, 0, nullptr, 0);
            host.reset();
        });
        stop = true;
        audio.join();
    }
    const Watchdog guard ("the instance's end");
    stopAndClosePlainVst2 (effect);
    EXPECT_EQ (pluginWindowsShown(), "");
}

TEST_F (Vst2EditorInHost, HiddenByItsHostTheProjectorModifyChannelsAndBeamPropertiesGoWithIt)
{
    const OneFixtureShow show;
    AEffect* effect = openAndStartPlainVst2 (entry);
    ASSERT_NE (effect, nullptr);
    {
        Vst2GuiThread gui ({ effect });
        std::unique_ptr<HostWindow> host;
        bool drawn = false;
        gui.run ([&] {
            host = std::make_unique<HostWindow>();
            drawn = openEditor (gui, effect, *host);
            // The plot in edit mode.
            if (drawn)
                clickAt (gui, host->display, host->window, kEditSpot);
        });
        ASSERT_TRUE (drawn);

        // The three windows, each opened by one click on the editor: the beam window by the plot's
        // toolbar over the fixture selected (a click on its icon), the projector by the plot's
        // button, "Modify Channels" by the rack's (in this order: each window comes up over the
        // middle of the editor).
        const struct
        {
            std::vector<EditorSpot> clicks;
            const char* window;
        } windows[] = {
            { { kFixtureSpot, kBeamsSpot }, "Beam properties" },
            { { kProjectorSpot }, kProjectorWindowName },
            { { kModifyChannelsSpot }, "Modify Channels" },
        };
        const auto openAll = [&] (std::string& notUp) {
            gui.run ([&] {
                for (const auto& w : windows)
                {
                    for (const auto& spot : w.clicks)
                        clickAt (gui, host->display, host->window, spot);
                    if (! gui.idleUntil ([&] { return showsWindowNamed (host->display, w.window); }))
                        notUp += std::string (notUp.empty() ? "" : ", ") + w.window;
                }
            });
        };
        for (int round = 0; round < 2; ++round)
        {
            SCOPED_TRACE ("round " + std::to_string (round));
            std::string notUp;
            openAll (notUp);
            EXPECT_EQ (notUp, "") << "never came up";

            // The user closes the host's window: the host unmaps it, keeps the editor and idles on.
            gui.run ([&] {
                XUnmapWindow (host->display, host->window);
                XSync (host->display, False);
            });
            EXPECT_TRUE (test_wait::eventually ([] { return pluginWindowsShown().empty(); })) << "still up: " << pluginWindowsShown();

            // Shown again: the editor draws, and none of the three comes back by itself.
            bool drawnAgain = false;
            gui.run ([&] {
                XMapWindow (host->display, host->window);
                XSync (host->display, False);
                drawnAgain = gui.idleUntil ([&] { return host->pixel (host->child(), 1100, 340) != 0; });
            });
            EXPECT_TRUE (drawnAgain);
            EXPECT_EQ (pluginWindowsShown(), "") << "came back with the editor";
        }

        // All three up, the host closes the editor: they end with it.
        std::string notUp;
        openAll (notUp);
        EXPECT_EQ (notUp, "") << "never came up after the editor was shown again";
        gui.run ([&] { effect->dispatcher (effect, effEditClose, 0, 0, nullptr, 0); });
        EXPECT_TRUE (test_wait::eventually ([] { return pluginWindowsShown().empty(); })) << "still up: " << pluginWindowsShown();
        gui.run ([&] { host.reset(); });
    }
    const Watchdog guard ("the instance's end");
    stopAndClosePlainVst2 (effect);
    EXPECT_EQ (pluginWindowsShown(), "");
}
