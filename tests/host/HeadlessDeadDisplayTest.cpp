// The processor against a display that is there but dead.
// Compiled alone: Xlib's macros (None, Bool, Status) would meet JUCE's names of other sources.
#include <juce_audio_processors/juce_audio_processors.h>
#include <gtest/gtest.h>

#include "host/HeadlessRun.h"
#include "plugin/PluginProcessor.h"
#include "support/gui/MessageLoop.h"

#include <X11/Xlib.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <future>
#include <string>
#include <thread>

using namespace hosttest;

namespace
{
// An X display that is there but dead: it takes each connection and hangs up at once. It listens
// where clients look first (the abstract socket of a display number no server holds, :1000 up,
// apart from the test servers' numbers, tests/host/on-bare-x.sh) and counts who came.
class DeadDisplay
{
public:
    DeadDisplay()
    {
        for (int candidate = 1000; candidate < 1100 && listener < 0; ++candidate)
        {
            const int fd = socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            const auto path = "/tmp/.X11-unix/X" + std::to_string (candidate);
            std::memcpy (address.sun_path + 1, path.data(), path.size()); // abstract: leading NUL
            const auto length = (socklen_t) (offsetof (sockaddr_un, sun_path) + 1 + path.size());
            if (fd >= 0 && ! juce::File ("/tmp/.X" + std::to_string (candidate) + "-lock").exists()
                && bind (fd, reinterpret_cast<sockaddr*> (&address), length) == 0 && listen (fd, 16) == 0)
            {
                listener = fd;
                name = ":" + std::to_string (candidate);
            }
            else if (fd >= 0)
                close (fd);
        }
        if (listener >= 0)
            taker = std::thread ([this] {
                for (;;)
                {
                    const int connection = accept (listener, nullptr, nullptr);
                    if (connection < 0 || stopping)
                    {
                        if (connection >= 0)
                            close (connection);
                        return;
                    }
                    ++connections;
                    close (connection);
                }
            });
    }

    ~DeadDisplay()
    {
        if (listener < 0)
            return;
        stopping = true;
        shutdown (listener, SHUT_RDWR); // wakes the accept
        taker.join();
        close (listener);
    }

    bool listening() const { return listener >= 0; }
    int listener = -1;
    std::string name;
    std::atomic<int> connections { 0 };

private:
    std::atomic<bool> stopping { false };
    std::thread taker;
};
} // namespace

// Run as a program of its own (ctest host_headless_dead_display), where nothing else has put JUCE
// on a display: the processor, made, run and deleted again and again with DISPLAY naming a dead
// server, never goes to it. Only an editor or the projector would.
TEST (HeadlessDeadDisplay, TheProcessorNeverConnectsToTheDisplay)
{
    DeadDisplay dead;
    if (! dead.listening())
        GTEST_SKIP() << "no free display number for a listener of our own";
    ArtNetShow show;
    ASSERT_TRUE (show.written);
    juce::DatagramSocket receiver;
    if (! receiver.bindToPort (artnet::port, "127.0.0.1"))
        GTEST_SKIP() << "another program holds 127.0.0.1:" << artnet::port;

    // The dead display may hang up before a client has written its greeting, and the write then
    // raises SIGPIPE: ignored here, a client only sees its connection fail. What is counted is the
    // connection either way.
    std::signal (SIGPIPE, SIG_IGN);

    // Clients reach the listener: what the test counts is what a connection attempt does.
    const char* before = std::getenv ("DISPLAY");
    const std::string kept = before != nullptr ? before : "";
    setenv ("DISPLAY", dead.name.c_str(), 1);
    Display* client = XOpenDisplay (nullptr);
    ASSERT_EQ (client, nullptr) << "the dead display hangs up";
    ASSERT_EQ (dead.connections.load(), 1) << "a client's connection reaches the dead display";

    for (int cycle = 0; cycle < 20; ++cycle)
    {
        SCOPED_TRACE ("cycle " + std::to_string (cycle));
        // The first cycle runs until the show's universe is on the wire, the others a few blocks.
        auto host = std::async (std::launch::async, [&] { return createRunDelete (receiver, [] {}, [] {}, cycle == 0); });
        // What the create and delete post to the message thread runs here meanwhile.
        while (host.wait_for (std::chrono::milliseconds (0)) != std::future_status::ready)
            runLoop (5);
        const auto run = host.get();
        EXPECT_TRUE (run.working);
        EXPECT_TRUE (run.audioFinite);
        if (cycle == 0)
            EXPECT_TRUE (run.artNetArrived);
        runLoop (20);
    }
    EXPECT_EQ (dead.connections.load(), 1) << "the processor went to the display";
    EXPECT_EQ (PluginAudioProcessor::openInstanceCount(), 0);

    if (before != nullptr)
        setenv ("DISPLAY", kept.c_str(), 1);
    else
        unsetenv ("DISPLAY");
}
