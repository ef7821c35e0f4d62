#pragma once

#include <atomic>
#include <thread>
#include <vector>

namespace hosttest
{
// A thread of the host's process that sends XCB requests of its own, again and again, on every X
// connection the process holds (the host's and each bundle's), as an OpenGL driver does from the
// thread that draws (Mesa's DRI3 loader asks through XCB as it makes, frees and resizes its
// buffers). The program's own xcb_connect() and xcb_disconnect() stand in front of libxcb's
// (exported to the bundles, cmake/PellaroPlugins.cmake): libX11 opens every display through them, so
// every connection is known. A connection it chats on must not close while it lives.
class XcbChatter
{
public:
    // Chats on the connections open now.
    XcbChatter();
    ~XcbChatter();
    XcbChatter (const XcbChatter&) = delete;
    XcbChatter& operator= (const XcbChatter&) = delete;

    // How many connections it chats on; how many round trips it has made so far.
    size_t connections() const { return chattedOn.size(); }
    long roundTrips() const { return done.load(); }

private:
    void chat();

    std::vector<void*> chattedOn;
    std::atomic<bool> stop { false };
    std::atomic<long> done { 0 };
    std::thread thread;
};
} // namespace hosttest
