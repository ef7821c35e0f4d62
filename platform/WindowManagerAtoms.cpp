// No Xlib header: its macros (None, Bool, Status) clash with names of the other sources.
#include "platform/WindowManagerAtoms.h"

#include <dlfcn.h>

namespace
{
// Every atom JUCE looks up only if it exists.
constexpr const char* kAtoms[] = { "KWM_WIN_DECORATION", "WM_CHANGE_STATE", "WM_DELETE_WINDOW", "WM_PROTOCOLS",
                                   "WM_STATE", "WM_TAKE_FOCUS", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE",
                                   "_MOTIF_WM_HINTS", "_NET_FRAME_EXTENTS", "_NET_WM_ACTION_CLOSE",
                                   "_NET_WM_ACTION_FULLSCREEN", "_NET_WM_ACTION_MINIMIZE", "_NET_WM_ACTION_RESIZE",
                                   "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_PING", "_NET_WM_STATE",
                                   "_NET_WM_STATE_ABOVE", "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_HIDDEN",
                                   "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_WINDOW_TYPE", "_NET_WM_WINDOW_TYPE_COMBO",
                                   "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WORKAREA", "_WIN_HINTS" };
} // namespace

// Creates the listed atoms on the X server behind display, which must be an open Xlib connection.
// True means that each of them now exists.
bool makeWindowManagerAtoms (void* display)
{
    if (display == nullptr)
        return false;
    // Loaded at run time, so a machine without libX11 gets false instead of a program that fails
    // to start.
    void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr)
        return false;
    using Intern = unsigned long (*) (void*, const char*, int);
    using Sync = int (*) (void*, int);
    const auto intern = (Intern) dlsym (x11, "XInternAtom");
    const auto sync = (Sync) dlsym (x11, "XSync");
    bool made = intern != nullptr && sync != nullptr;
    if (made)
    {
        // The 0 is only_if_exists, so a missing atom is created. intern stands before made in the
        // condition, so one failure does not stop the remaining atoms from being made.
        for (const char* atom : kAtoms)
            made = intern (display, atom, 0) != 0 && made;
        // Waits until the server has handled the requests; 0 keeps events already queued.
        sync (display, 0);
    }
    dlclose (x11);
    return made;
}
