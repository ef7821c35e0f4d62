// No Xlib header: its macros (None, Bool, Status) clash with names of the other sources.
#include "platform/WindowManagerAtoms.h"

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>
#include <thread>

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

bool makeOnce()
{
    const char* name = std::getenv ("DISPLAY");
    if (name == nullptr || *name == 0)
        return false;
    void* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
    if (x11 == nullptr)
        return false;
    using Open = void* (*) (const char*);
    using Intern = unsigned long (*) (void*, const char*, int);
    using Sync = int (*) (void*, int);
    const auto open = (Open) dlsym (x11, "XOpenDisplay");
    const auto intern = (Intern) dlsym (x11, "XInternAtom");
    const auto sync = (Sync) dlsym (x11, "XSync");
    if (open == nullptr || intern == nullptr || sync == nullptr)
        return false;
    // A busy server can refuse a connection now and then (JUCE tries twice too).
    void* display = nullptr;
    for (int attempt = 0; attempt < 5 && display == nullptr; ++attempt)
    {
        if (attempt > 0)
            std::this_thread::sleep_for (std::chrono::milliseconds (100 * attempt));
        display = open (nullptr);
    }
    if (display == nullptr)
        return false;
    bool made = true;
    for (const char* atom : kAtoms)
        made = intern (display, atom, 0) != 0 && made;
    sync (display, 0);
    return made; // the connection stays open for the life of the process
}
} // namespace

bool makeWindowManagerAtoms()
{
    // Tried again after a failure: a display may come later.
    static std::mutex mutex;
    static bool made = false;
    const std::lock_guard<std::mutex> lock (mutex);
    if (! made)
        made = makeOnce();
    return made;
}
