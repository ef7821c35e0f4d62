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

bool displayOffersOpenGL()
{
    // Asked once, as a context would ask: a server's OpenGL does not change while it runs.
    static const bool offered = [] {
        auto& x11 = connection();
        if (x11.display == nullptr || x11.library == nullptr)
            return false;
        using QueryExtension = Bool (*) (Display*, const char*, int*, int*, int*);
        using DefaultScreen = int (*) (Display*);
        using Free = int (*) (void*);
        const auto queryExtension = (QueryExtension) dlsym (x11.library, "XQueryExtension");
        const auto defaultScreen = (DefaultScreen) dlsym (x11.library, "XDefaultScreen");
        const auto xFree = (Free) dlsym (x11.library, "XFree");
        int opcode = 0, event = 0, error = 0;
        if (queryExtension == nullptr || defaultScreen == nullptr || xFree == nullptr
            || ! queryExtension (x11.display, "GLX", &opcode, &event, &error))
            return false;
        void* gl = dlopen ("libGL.so.1", RTLD_NOW | RTLD_LOCAL);
        if (gl == nullptr)
            return false;
        using ChooseConfig = void** (*) (Display*, int, const int*, int*);
        const auto chooseConfig = (ChooseConfig) dlsym (gl, "glXChooseFBConfig");
        if (chooseConfig == nullptr)
            return false;
        // The attributes of the contexts' default pixel format (GLX's names from GL/glx.h).
        constexpr int renderType = 0x8011, rgbaBit = 0x1, doubleBuffer = 5, redSize = 8, greenSize = 9,
                      blueSize = 10, alphaSize = 11, depthSize = 12, stencilSize = 13;
        const int attributes[] = { renderType, rgbaBit, doubleBuffer, True, redSize, 8, greenSize, 8, blueSize, 8,
                                   alphaSize, 8, depthSize, 24, stencilSize, 8, 0 };
        int configs = 0;
        void** found = chooseConfig (x11.display, defaultScreen (x11.display), attributes, &configs);
        if (found != nullptr)
            xFree (found);
        return configs > 0;
    }();
    return offered;
}

#else
void askWindowManagerForFullScreen (juce::ComponentPeer&, bool) {}
bool displayOffersOpenGL() { return false; }
#endif
