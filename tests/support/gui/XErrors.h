#pragma once

#include <csignal>
#include <cstdio>
#include <dlfcn.h>

// JUCE sets an X error handler only in an application of its own; in a test program Xlib's default
// handler ends the program at the first error. On a display that test programs share, errors come
// from other programs' windows closing while this one asks about them (JUCE asks for the parents of
// the window under the pointer, say). Like a JUCE application, a test program lets them pass; each
// one is printed.
inline void letXErrorsPass()
{
    // The head of Xlib's XErrorEvent.
    struct ErrorEvent
    {
        int type;
        void* display;
        unsigned long resource;
        unsigned long serial;
        unsigned char errorCode, requestCode, minorCode;
    };
    using Handler = int (*) (void*, ErrorEvent*);
    using SetHandler = Handler (*) (Handler);
    void* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL);
    if (x11 == nullptr)
        return;
    if (const auto set = (SetHandler) dlsym (x11, "XSetErrorHandler"))
        set ([] (void*, ErrorEvent* e) {
            std::fprintf (stderr, "X error %d of request %d on resource 0x%lx let pass\n", e->errorCode,
                          e->requestCode, e->resource);
            return 0;
        });
}

// A test program whose X connection the server closes would die of SIGPIPE at its next request with
// nothing printed; with the signal ignored, Xlib's own handler names the cause ("XIO: fatal IO error
// 32 (Broken pipe) on X server") before it ends the program.
inline void nameALostXConnection()
{
    std::signal (SIGPIPE, SIG_IGN);
}
