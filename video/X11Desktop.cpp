// Compiled alone: Xlib's macros (None, Bool, Status) clash with names of the other sources.
#include "video/X11Desktop.h"

#if JUCE_LINUX
#include <X11/Xlib.h>
#include <dlfcn.h>

namespace
{
// libX11 opened at run time, as JUCE does, with a display connection of its own.
struct X11Connection
{
    X11Connection()
    {
        library = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr)
            return;
        openDisplay = (decltype (openDisplay)) dlsym (library, "XOpenDisplay");
        internAtom = (decltype (internAtom)) dlsym (library, "XInternAtom");
        sendEvent = (decltype (sendEvent)) dlsym (library, "XSendEvent");
        defaultRoot = (decltype (defaultRoot)) dlsym (library, "XDefaultRootWindow");
        flush = (decltype (flush)) dlsym (library, "XFlush");
        if (openDisplay != nullptr && internAtom != nullptr && sendEvent != nullptr
            && defaultRoot != nullptr && flush != nullptr)
            display = openDisplay (nullptr);
    }
    void* library = nullptr;
    Display* display = nullptr;
    Display* (*openDisplay) (const char*) = nullptr;
    Atom (*internAtom) (Display*, const char*, Bool) = nullptr;
    Status (*sendEvent) (Display*, Window, Bool, long, XEvent*) = nullptr;
    Window (*defaultRoot) (Display*) = nullptr;
    int (*flush) (Display*) = nullptr;
};

// One connection for the process (message thread), open until it ends: the server forgets the atoms
// a client made when its last client leaves.
X11Connection& connection()
{
    static auto* const connection = new X11Connection();
    return *connection;
}
} // namespace

void askWindowManagerForFullScreen (juce::ComponentPeer& peer, bool fullScreen)
{
    auto& x11 = connection();
    if (x11.display == nullptr || peer.getNativeHandle() == nullptr)
        return;
    // The standard request of the window-manager hints: a client message to the root window.
    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.display = x11.display;
    event.xclient.window = (Window) (juce::pointer_sized_uint) peer.getNativeHandle();
    event.xclient.message_type = x11.internAtom (x11.display, "_NET_WM_STATE", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = fullScreen ? 1 : 0; // add or remove
    event.xclient.data.l[1] = (long) x11.internAtom (x11.display, "_NET_WM_STATE_FULLSCREEN", False);
    event.xclient.data.l[3] = 1; // from an application
    x11.sendEvent (x11.display, x11.defaultRoot (x11.display), False, SubstructureRedirectMask | SubstructureNotifyMask,
                   &event);
    x11.flush (x11.display);
}

#else
void askWindowManagerForFullScreen (juce::ComponentPeer&, bool) {}
#endif
