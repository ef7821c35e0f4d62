// This program's own xcb_connect(), xcb_connect_to_display_with_auth_info() and xcb_disconnect(), in
// front of libxcb's: libX11 opens and closes every display through them, the bundles' too.
// Compiled alone: Xlib's and XCB's declarations stay out of the other sources.
#include "host/XcbChatter.h"

#include <xcb/xcb.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace
{
struct Connections
{
    // Held for each access to either list, since displays may open and close on several threads.
    std::mutex lock;
    std::vector<xcb_connection_t*> open;
    std::vector<xcb_connection_t*> chattedOn; // while a chatter lives
};

Connections& allConnections()
{
    // Made on the first call, so it is ready even for a display opened during static
    // initialisation.
    static Connections c;
    return c;
}

template <class Function>
Function libxcbs (const char* name)
{
    // RTLD_NEXT searches the libraries after this program, so the call reaches libxcb's function;
    // a plain call by name would come back here and recurse.
    return reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
}

xcb_connection_t* opened (xcb_connection_t* c)
{
    if (c != nullptr)
    {
        const std::lock_guard<std::mutex> held (allConnections().lock);
        allConnections().open.push_back (c);
    }
    return c;
}
} // namespace

extern "C" xcb_connection_t* xcb_connect (const char* displayName, int* screen)
{
    static const auto real = libxcbs<xcb_connection_t* (*) (const char*, int*)> ("xcb_connect");
    return opened (real (displayName, screen));
}

extern "C" xcb_connection_t* xcb_connect_to_display_with_auth_info (const char* displayName, xcb_auth_info_t* auth,
                                                                   int* screen)
{
    static const auto real = libxcbs<xcb_connection_t* (*) (const char*, xcb_auth_info_t*, int*)> (
        "xcb_connect_to_display_with_auth_info");
    return opened (real (displayName, auth, screen));
}

extern "C" void xcb_disconnect (xcb_connection_t* c)
{
    static const auto real = libxcbs<void (*) (xcb_connection_t*)> ("xcb_disconnect");
    {
        // The entry goes before the real close: once freed, the same address may come back from
        // another thread's xcb_connect(), and a later erase would drop that new entry.
        auto& all = allConnections();
        const std::lock_guard<std::mutex> held (all.lock);
        if (std::find (all.chattedOn.begin(), all.chattedOn.end(), c) != all.chattedOn.end())
        {
            std::fprintf (stderr, "FAILED: an X connection closed while a thread chats on it\n");
            // Ends the process without destructors or exit handlers, as the chatting thread is
            // still running.
            std::_Exit (1);
        }
        all.open.erase (std::remove (all.open.begin(), all.open.end(), c), all.open.end());
    }
    real (c);
}

namespace hosttest
{
XcbChatter::XcbChatter()
{
    {
        auto& all = allConnections();
        const std::lock_guard<std::mutex> held (all.lock);
        // Both copies are taken under one lock, so they agree. Connections opened later are not
        // chatted on and may close.
        all.chattedOn = all.open;
        chattedOn.assign (all.open.begin(), all.open.end());
    }
    thread = std::thread ([this] { chat(); });
}

XcbChatter::~XcbChatter()
{
    // The list is cleared only after the join: until then the thread may be inside a round trip,
    // and closing must still be refused.
    stop = true;
    thread.join();
    const std::lock_guard<std::mutex> held (allConnections().lock);
    allConnections().chattedOn.clear();
}

void XcbChatter::chat()
{
    while (! stop)
        for (auto* connection : chattedOn)
        {
            auto* c = static_cast<xcb_connection_t*> (connection);
            // Waits for the server's answer. The reply is the caller's to free; it is null on an
            // error, which free() accepts, and the round trip still counts.
            std::free (xcb_get_input_focus_reply (c, xcb_get_input_focus (c), nullptr));
            ++done;
        }
}
} // namespace hosttest
