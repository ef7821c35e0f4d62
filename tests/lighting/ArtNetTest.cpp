/*
 * Checks how DMX universes become Art-Net packets, from the bytes of one packet up to real UDP on
 * loopback. Expected headers come from artDmxHeader() and outputs from artnetOutput(), so a test
 * states only the fields it cares about. Most sender tests put a recording fake behind the driver
 * or behind ArtnetComms and then read its log of hosts, ports and bytes. The loopback test uses
 * real sockets with a fake clock, and the last test replaces the outputs while the driver's thread
 * is sending.
 */
#include "DmxDriverFixture.h"
#include "support/Eventually.h"

namespace
{
// Header of 18 bytes. The last two are the length, high byte first: 0x02 0x00 is 512, which with
// the header makes the 530 bytes expected of a packet.
std::vector<uint8_t> artDmxHeader (uint8_t sequence, uint8_t physical, uint8_t subUni, uint8_t net)
{
    return { 'A', 'r', 't', '-', 'N', 'e', 't', 0x00, 0x00, 0x50, 0x00, 14, sequence, physical, subUni, net, 0x02, 0x00 };
}

// The packet must hold at least 18 bytes, or this reads past its end.
std::vector<uint8_t> headerOf (const std::vector<uint8_t>& packet) { return { packet.begin(), packet.begin() + 18 }; }

// Bit n of the mask selects universe index n of the channel arrays; net, subnet and universe give
// the address of the first one sent.
DmxOut artnetOutput (int mask, int net, int subnet, int universe, bool broadcast = false,
                     const char* ip = "127.0.0.1")
{
    DmxOut o;
    o.isArtnet = true;
    o.universeMask = mask;
    o.net = net;
    o.subnet = subnet;
    o.universe = universe;
    o.broadcast = broadcast;
    o.ipAddress = ip;
    return o;
}
} // namespace

TEST (ArtNetPacket, IsByteExact)
{
    // Steps of 7, cut to a byte, repeat only after 256 channels, so data shifted by a few channels
    // does not match.
    std::vector<uint8_t> channels (512);
    for (size_t i = 0; i < channels.size(); ++i)
        channels[i] = (uint8_t) (i * 7);
    // Filled with 0xAA so that a header byte the builder leaves out shows in the comparison.
    std::vector<uint8_t> packet (artnet::packetSize, 0xAA);

    artnet::buildArtDmxPacket (packet.data(), 9, 2, 0x123, channels.data());

    // Port address 0x123 is split into its low byte 0x23 and its high byte 0x01.
    auto expected = artDmxHeader (9, 2, 0x23, 0x01);
    expected.insert (expected.end(), channels.begin(), channels.end());
    EXPECT_EQ (packet, expected);
}

TEST (ArtNetSender, BroadcastOutputSendsSelectedUniversesOnConsecutivePortAddresses)
{
    DmxDriverFixture f (4);
    for (int u = 0; u < 4; ++u)
        f.arrays.values[(size_t) u * 512] = (uint8_t) (10 + u);
    // Mask 5 is bits 0 and 2. The gap is closed on the wire: indices 0 and 2 go out as port
    // addresses 0 and 1.
    f.driver->initialiseComms ({ artnetOutput (5, 0, 0, 0, true) });
    f.runPasses (2);

    ASSERT_EQ (f.senders.socketsMade, std::vector<bool> { true });
    const auto& sent = f.senders.sent;
    ASSERT_EQ (sent.size(), 4u);
    for (const auto& d : sent)
    {
        EXPECT_EQ (d.host, "255.255.255.255");      // computed only: the fake sends nothing
        EXPECT_EQ (d.port, 6454);
        EXPECT_EQ (d.bytes.size(), 530u);
    }
    EXPECT_EQ (headerOf (sent[0].bytes), artDmxHeader (1, 0, 0, 0));
    EXPECT_EQ (headerOf (sent[1].bytes), artDmxHeader (1, 0, 1, 0));
    EXPECT_EQ (sent[0].bytes[18], 10);              // universe index 0
    EXPECT_EQ (sent[1].bytes[18], 12);              // universe index 2
    // The sequence advances by one for each universe sent, but both packets of a pass carry the
    // same number: 1 and 1, then 3 and 3.
    EXPECT_EQ (headerOf (sent[2].bytes), artDmxHeader (3, 0, 0, 0));
    EXPECT_EQ (headerOf (sent[3].bytes), artDmxHeader (3, 0, 1, 0));
}

TEST (ArtNetSender, DestinationAndPortAddressFollowTheOutput)
{
    struct Case
    {
        DmxOut out;
        std::string host;
        bool broadcastSocket;
        std::vector<std::vector<uint8_t>> headers;
    };
    const std::vector<Case> cases {
        { artnetOutput (1, 1, 2, 3), "127.0.0.1", false, { artDmxHeader (1, 2, 0x23, 0x01) } },
        { artnetOutput (3, 0, 4, 15), "127.0.0.1", false,
          { artDmxHeader (1, 4, 0x4F, 0), artDmxHeader (1, 4, 0x50, 0) } },          // next sub-net
        { artnetOutput (1, 0, 0, 0, false, "192.168.0.100"), "192.168.0.100", false, { artDmxHeader (1, 0, 0, 0) } },
        { artnetOutput (1, 0, 0, 0, false, "255.255.255.255"), "255.255.255.255", true, { artDmxHeader (1, 0, 0, 0) } },
        { artnetOutput (0x10004, 0, 0, 0), "127.0.0.1", false, {} },                 // bit 16 and universe 3 unused
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.out.ipAddress + " " + juce::String (c.out.universeMask));
        DmxDriverFixture f (2);
        f.driver->initialiseComms ({ c.out });
        f.runPasses (1);
        // One socket is made for the output, even in the case whose mask selects no universe
        // present and so sends nothing.
        EXPECT_EQ (f.senders.socketsMade, std::vector<bool> { c.broadcastSocket });
        ASSERT_EQ (f.senders.sent.size(), c.headers.size());
        for (size_t i = 0; i < c.headers.size(); ++i)
        {
            EXPECT_EQ (f.senders.sent[i].host, c.host);
            EXPECT_EQ (headerOf (f.senders.sent[i].bytes), c.headers[i]);
        }
    }
}

TEST (ArtNetSender, SequenceWrapsFrom255To1AndNeverZero)
{
    FakeSenderLog log;
    std::vector<uint8_t> frame (1024, 0), packet (artnet::packetSize);

    ArtnetComms one (artnetOutput (1, 0, 0, 0), artnet::port, log.factory());
    // Starting at 255 puts the wrap in the first advance.
    one.sequence = 255;
    one.sendUniverses (frame.data(), 2, packet.data());
    one.sendUniverses (frame.data(), 2, packet.data());

    ArtnetComms two (artnetOutput (3, 0, 0, 0), artnet::port, log.factory());
    two.sequence = 255;
    two.sendUniverses (frame.data(), 2, packet.data());
    two.sendUniverses (frame.data(), 2, packet.data());

    std::vector<int> sequences;
    for (const auto& d : log.sent)
        sequences.push_back (d.bytes[12]);
    // One universe: 255, then 1. Two universes: 255 twice, then two advances that skip zero (1,
    // 2), so the next pass carries 2 twice.
    EXPECT_EQ (sequences, (std::vector<int> { 255, 1, 255, 255, 2, 2 }));
}

TEST (ArtNetSender, RebuildRestartsSequencesAndReplacesSenders)
{
    DmxDriverFixture f;
    f.driver->initialiseComms ({ artnetOutput (1, 0, 0, 0), artnetOutput (1, 0, 0, 1) });
    f.runPasses (2, [&] (int pass)
    {
        if (pass == 1)
            f.driver->initialiseComms ({ artnetOutput (1, 0, 0, 7) });
    });
    // Two packets from the first pass and one from the second, after the rebuild. Its sequence is
    // 1 again, where a kept sender would have gone on to 2.
    ASSERT_EQ (f.senders.sent.size(), 3u);
    EXPECT_EQ (headerOf (f.senders.sent[0].bytes), artDmxHeader (1, 0, 0, 0));
    EXPECT_EQ (headerOf (f.senders.sent[1].bytes), artDmxHeader (1, 0, 1, 0));
    EXPECT_EQ (headerOf (f.senders.sent[2].bytes), artDmxHeader (1, 0, 7, 0));
}

TEST (ArtNetLoopback, ARealReceiverGetsThePacketsOfEachPass)
{
    juce::DatagramSocket receiver;
    // Port 0 lets the system pick a free port, so the test does not depend on a fixed one; the
    // driver is then pointed at it.
    ASSERT_TRUE (receiver.bindToPort (0, "127.0.0.1"));
    const int port = receiver.getBoundPort();
    ASSERT_GT (port, 0);

    DmxChannelArrays arrays (2);
    arrays.values[0] = 11;
    arrays.values[512] = 22;
    DmxDriverDependencies deps;
    deps.arrays = &arrays;
    auto c = std::make_unique<FakeDmxClock>();
    // Taken before the pointer moves into the dependencies, because the test still has to reach
    // the clock.
    auto* clock = c.get();
    deps.clock = std::move (c);
    deps.artnetPort = port;                         // real UDP senders, loopback only
    DmxHandler driver (std::move (deps));

    const DmxOut node = artnetOutput (3, 0, 1, 2);
    // Stops the test before anything is sent if the helper's defaults would ever lead real packets
    // off this machine.
    ASSERT_EQ (node.ipAddress, "127.0.0.1");
    ASSERT_FALSE (node.broadcast);
    driver.initialiseComms ({ node });

    // run() is called on this thread, so it returns only because the 33rd sleep signals the exit.
    // That allows three passes of two packets.
    clock->onSleep = [&] { if (clock->sleeps.size() >= 33) driver.signalThreadShouldExit(); };
    driver.run();

    std::vector<std::vector<uint8_t>> received;
    for (int i = 0; i < 6; ++i)
    {
        // A missing packet ends the loop after the bound, and the size check then fails instead of
        // the test hanging.
        if (receiver.waitUntilReady (true, (int) test_wait::generousBound.count()) != 1)
            break;
        // Larger than a packet, so one that is too long shows in its size; a failed read becomes
        // an empty entry.
        std::vector<uint8_t> buffer (600);
        const int n = receiver.read (buffer.data(), (int) buffer.size(), false);
        buffer.resize ((size_t) std::max (n, 0));
        received.push_back (buffer);
    }
    ASSERT_EQ (received.size(), 6u);
    for (size_t i = 0; i < received.size(); ++i)
    {
        SCOPED_TRACE (i);
        // Packets 0 and 1 carry sequence 1, 2 and 3 carry 3, 4 and 5 carry 5. The address is 1 *
        // 16 + 2 = 0x12 for the first of a pair and 0x13 for the second.
        const auto pass = (uint8_t) (1 + 2 * (i / 2));
        const bool second = i % 2 == 1;
        ASSERT_EQ (received[i].size(), 530u);
        EXPECT_EQ (headerOf (received[i]), artDmxHeader (pass, 1, (uint8_t) (0x12 + (second ? 1 : 0)), 0));
        EXPECT_EQ (received[i][18], second ? 22 : 11);
    }
    EXPECT_EQ (receiver.waitUntilReady (true, 50), 0);
}

TEST (ArtNetSender, RebuildingWhileTheThreadSendsIsSafe)
{
    DmxDriverFixture f (2, false);                  // virtual time on a real thread: passes run back to back
    f.driver->initialiseComms ({ artnetOutput (3, 0, 0, 0) });
    f.driver->startThread();
    for (int i = 0; i < 200; ++i)
        f.driver->initialiseComms ({ artnetOutput (1 + i % 3, 0, 0, i % 16), artnetOutput (2, 0, 1, 0) });
    // The driver is destroyed before the log is read, so that no thread is still adding to it.
    f.driver.reset();

    // One socket from the first call and two from each of the 200 rebuilds.
    EXPECT_EQ (f.senders.socketsMade.size(), 401u);
    for (const auto& d : f.senders.sent)
        ASSERT_EQ (d.bytes.size(), 530u);
}
