/*
 * Runs a DMX driver on a fake clock and turns the UDP packets of each pass back into channel
 * bytes. The clock's sleep callback marks the end of a pass: there the packets are read and the
 * next step changes the arrays. Sending and reading thus alternate within one run() call.
 */
#include "support/ArtNetWire.h"

#include "lighting/DmxHandler.h"
#include "support/DmxDriverFakes.h"

namespace
{
constexpr int kStartDelayPasses = 30;   // the driver's 3 s start delay in 100 ms sleeps
constexpr size_t kHeader = 18;
} // namespace

ArtNetWire::ArtNetWire (DmxChannelArrays& channelArrays) : arrays (channelArrays)
{
    // Port 0 lets the system pick a free port; if binding fails, port stays 0 and passes() returns
    // no frames.
    if (receiver.bindToPort (0, "127.0.0.1"))
        port = receiver.getBoundPort();
}

std::vector<ArtNetWire::Frame> ArtNetWire::passes (const std::vector<std::function<void()>>& steps)
{
    std::vector<Frame> frames;
    if (port <= 0 || steps.empty())
        return frames;

    DmxDriverDependencies deps;
    deps.arrays = &arrays;
    auto c = std::make_unique<FakeDmxClock>();
    auto* clock = c.get();
    deps.clock = std::move (c);
    deps.artnetPort = port;   // real UDP senders, to the loopback receiver only
    DmxHandler driver (std::move (deps));

    DmxOut node;
    node.isArtnet = true;
    node.broadcast = false;
    node.ipAddress = "127.0.0.1";
    // One bit per universe: 4 universes give (1 << 4) - 1 = 15.
    node.universeMask = (1 << arrays.numUniverses()) - 1;
    driver.initialiseComms ({ node });

    steps.front()();
    clock->onSleep = [&] {
        if ((int) clock->sleeps.size() <= kStartDelayPasses)
            return;
        frames.push_back (receive());
        // With 3 steps, frames 1 and 2 trigger steps[1] and steps[2]; frame 3 ends the run.
        if (frames.size() == steps.size())
            driver.signalThreadShouldExit();
        else
            steps[frames.size()]();
    };
    driver.run();
    return frames;
}

ArtNetWire::Frame ArtNetWire::receive()
{
    constexpr size_t universeBytes = DmxChannelArrays::channelsPerUniverse;
    Frame frame ((size_t) arrays.numUniverses() * universeBytes);
    for (int k = 0; k < arrays.numUniverses(); ++k)
    {
        // The packets of a pass are in the receiver's queue when the pass ends; the wait only keeps
        // a lost packet from hanging the test.
        if (receiver.waitUntilReady (true, 5000) != 1)
            return {};
        // The spare byte exposes an oversized packet: it reads as 531 bytes, not a truncated 530.
        std::vector<uint8_t> packet (kHeader + universeBytes + 1);
        const int n = receiver.read (packet.data(), (int) packet.size(), false);
        const auto universe = (size_t) packet[14];
        if (n != (int) (kHeader + universeBytes) || universe >= (size_t) arrays.numUniverses())
            return {};
        // Placed by the packet's own universe number, so arrival order does not matter: universe 1
        // starts at 512.
        std::copy_n (packet.begin() + (long) kHeader, universeBytes, frame.begin() + (long) (universe * universeBytes));
    }
    return frame;
}
