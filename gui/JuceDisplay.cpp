// Compiled alone: it takes JUCE's X11 declarations, whose Xlib macros (None, Bool, Status) clash with
// names of the other sources.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "gui/JuceDisplay.h"

#include "platform/WindowManagerAtoms.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <atomic>
#include <cstdlib>

namespace
{
// Set from the first readying until JUCE's shutdown ends its window system with it (a plug-in's
// JUCE shuts down with its last instance and opens the display anew with the next one). Read on
// any thread; changed under JUCE's lock of the connection.
class ReadiedDisplay : private juce::DeletedAtShutdown
{
public:
    ReadiedDisplay() { readied = true; }
    ~ReadiedDisplay() override { readied = false; }
    static bool exists() { return readied.load(); }

private:
    static inline std::atomic<bool> readied { false };
};

// JUCE listens on the root window to the moves of every window on the screen (for the windows
// holding its own), from the moment it opens its display. Until a window of ours is readied it
// hears none of them: it answers the move of a window not its own by making its desktop, whose
// programs (asking the desktop's theme) it would start on its message thread at an instance's start.
void hearOtherWindowsMove (::Display* display, bool hear)
{
    auto& x = *juce::X11Symbols::getInstance();
    x.xSelectInput (display, x.xRootWindow (display, x.xDefaultScreen (display)), hear ? SubstructureNotifyMask : NoEventMask);
    x.xFlush (display);
}

// Xlib's XQueryTree, asked through XCB on the same connection: a window gone meanwhile makes the
// query fail (0) for its caller, and no error reaches Xlib's error handler. JUCE asks the server for
// the parents of windows it does not own (the window manager's frames, the window holding the
// keyboard), which their owners may destroy at any moment; the handler is the process's (the
// host's), which may end the host at the first error (a GTK host's does). The children are
// allocated as Xlib does, for its caller's XFree.
Status queryTreeAnsweringItsCaller (::Display* display, ::Window window, ::Window* root, ::Window* parent,
                                      ::Window** children, unsigned int* count)
{
    *children = nullptr;
    *count = 0;
    auto* c = ::XGetXCBConnection (display);
    ::xcb_generic_error_t* error = nullptr;
    auto* reply = ::xcb_query_tree_reply (c, ::xcb_query_tree (c, (::xcb_window_t) window), &error);
    std::free (error);
    if (reply == nullptr)
        return 0;
    *root = reply->root;
    *parent = reply->parent;
    const int length = ::xcb_query_tree_children_length (reply);
    if (length > 0)
    {
        if (auto* list = static_cast<::Window*> (std::malloc ((size_t) length * sizeof (::Window))))
        {
            const auto* ids = ::xcb_query_tree_children (reply);
            for (int i = 0; i < length; ++i)
                list[i] = ids[i];
            *children = list;
            *count = (unsigned int) length;
        }
    }
    std::free (reply);
    return 1;
}

// In place of Xlib's XRestackWindows for JUCE's one use of it: a window put behind another one
// (bringing its modal windows to the front, JUCE puts each window they block behind the one above
// it). JUCE hands over the window to go behind first and the other second, which XRestackWindows
// takes the other way round (it stacks each window below the one before it): the modal window
// went behind the window it blocks. Each window but the last goes just below the one after it, as
// JUCE means; the windows are the window manager's frames, which it may drop at any moment, so the
// request is checked through XCB (a failure is JUCE's alone, as above) and a window JUCE could not
// find (0) is left alone.
void putEachBehindTheNext (::Display* display, ::Window* windows, int count)
{
    auto* c = ::XGetXCBConnection (display);
    for (int i = 0; i + 1 < count; ++i)
    {
        if (windows[i] == 0 || windows[i + 1] == 0 || windows[i] == windows[i + 1])
            continue;
        const uint32_t values[] = { (uint32_t) windows[i + 1], XCB_STACK_MODE_BELOW };
        std::free (::xcb_request_check (c, ::xcb_configure_window_checked (c, (::xcb_window_t) windows[i],
                                                                           XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE,
                                                                           values)));
    }
}
} // namespace
#endif

void keepJuceDisplayFromOtherWindows()
{
#if JUCE_LINUX
    auto* system = ReadiedDisplay::exists() ? nullptr : juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display* display = system != nullptr ? system->getDisplay() : nullptr;
    if (display == nullptr)
        return;
    const juce::XWindowSystemUtilities::ScopedXLock xLock;
    if (! ReadiedDisplay::exists())
        hearOtherWindowsMove (display, false);
#endif
}

bool readyJuceDisplayForWindows()
{
#if JUCE_LINUX
    JUCE_ASSERT_MESSAGE_THREAD
    auto* system = juce::XWindowSystem::getInstance();
    ::Display* display = system != nullptr ? system->getDisplay() : nullptr;
    if (display == nullptr)
        return false;
    if (! ReadiedDisplay::exists())
    {
        const juce::XWindowSystemUtilities::ScopedXLock xLock; // an OpenGL context's thread shares the connection
        new ReadiedDisplay();
        hearOtherWindowsMove (display, true);
        makeWindowManagerAtoms (display);
        // JUCE keeps the atoms it found when it opened the display, 0 for each one missing then;
        // the table is filled again from the server, where they exist now.
        auto& atoms = const_cast<juce::XWindowSystemUtilities::Atoms&> (system->getAtoms());
        atoms = juce::XWindowSystemUtilities::Atoms (display);
        // JUCE's table of Xlib's functions is its own copy's (each bundle has one): nothing
        // process-wide changes.
        auto& x = *juce::X11Symbols::getInstance();
        x.xQueryTree = queryTreeAnsweringItsCaller;
        x.xRestackWindows = putEachBehindTheNext;
    }
    return true;
#else
    return false;
#endif
}
