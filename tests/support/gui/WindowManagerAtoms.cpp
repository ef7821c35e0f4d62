/*
 * Loads Xlib at run time and, once per process, has the X server create a fixed list of atoms over
 * a separate connection.
 */
#include "WindowManagerAtoms.h"

#include <dlfcn.h>
#include <initializer_list>

void internWindowManagerAtoms()
{
    // The initialiser runs on the first call only, even when threads race; a failure is kept too,
    // so later calls do not retry.
    static const bool made = [] {
        void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (x11 == nullptr)
            return false;
        using Open = void* (*) (const char*);
        using Intern = unsigned long (*) (void*, const char*, int);
        using Sync = int (*) (void*, int);
        auto open = (Open) dlsym (x11, "XOpenDisplay");
        auto intern = (Intern) dlsym (x11, "XInternAtom");
        auto sync = (Sync) dlsym (x11, "XSync");
        void* display = open != nullptr && intern != nullptr ? open (nullptr) : nullptr;
        if (display == nullptr)
            return false;
        // The last argument, only_if_exists, is 0: a missing atom is created instead of coming
        // back as None.
        for (const char* name : { "KWM_WIN_DECORATION", "WM_CHANGE_STATE", "WM_DELETE_WINDOW", "WM_PROTOCOLS",
                                  "WM_STATE", "WM_TAKE_FOCUS", "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE", "_MOTIF_WM_HINTS",
                                  "_NET_FRAME_EXTENTS", "_NET_WM_ALLOWED_ACTIONS", "_NET_WM_PING", "_NET_WM_STATE",
                                  "_NET_WM_STATE_FULLSCREEN", "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE",
                                  "_NET_WM_WINDOW_TYPE_COMBO", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WORKAREA",
                                  "_WIN_HINTS" })
            intern (display, name, 0);
        if (sync != nullptr)
            sync (display, 0);
        // The display is left open on purpose: closing the last connection would reset the server
        // and lose the atoms.
        return true;
    }();
    (void) made;
}
