#pragma once

#include <csignal>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>
#include <vector>

// An X error let pass: the connection it came on, the request that failed and why.
struct PassedXError
{
    void* display;
    unsigned long resource;
    unsigned char errorCode, requestCode;
};

// Every X error let pass so far, in order (any thread adds to it: the message thread, an OpenGL
// context's).
inline std::vector<PassedXError> passedXErrors (const PassedXError* adding = nullptr)
{
    static std::mutex lock;
    static std::vector<PassedXError> errors;
    const std::lock_guard<std::mutex> hold (lock);
    if (adding != nullptr)
        errors.push_back (*adding);
    return errors;
}

// JUCE sets an X error handler only in an application of its own; in a test program Xlib's default
// handler ends the program at the first error. On a display that test programs share, errors come
// from other programs' windows closing while this one asks about them (JUCE asks for the parents of
// the window under the pointer, say). Like a JUCE application, a test program lets them pass; each
// one is printed and kept (passedXErrors).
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
        set ([] (void* display, ErrorEvent* e) {
            std::fprintf (stderr, "X error %d of request %d on resource 0x%lx let pass\n", e->errorCode,
                          e->requestCode, e->resource);
            const PassedXError passed { display, e->resource, e->errorCode, e->requestCode };
            passedXErrors (&passed);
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
