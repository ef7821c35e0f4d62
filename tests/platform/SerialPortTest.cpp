#include "platform/SerialPort.h"

#include "SerialLineReadback.h"
#include "lighting/ProWidgetProtocol.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <array>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace
{
using Bytes = std::vector<uint8_t>;

// A pseudo-terminal stands in for the interface: the port opens the slave side, the test plays
// the interface on the master side. The terminal hands bytes from one side to the other in a kernel
// worker of its own: the test waits for them, however late that worker runs.
class PtySerialPort : public ::testing::Test
{
protected:
    int master = -1;
    int slave = -1;
    std::string slavePath;

    void SetUp() override
    {
        char name[256] = {};
        ASSERT_EQ (openpty (&master, &slave, name, nullptr, nullptr), 0);
        slavePath = name;
    }

    void TearDown() override
    {
        ::close (master);
        ::close (slave);
    }

    Bytes readFromMaster (size_t count)
    {
        Bytes bytes;
        uint8_t chunk[1024];
        while (bytes.size() < count)
        {
            pollfd p { master, POLLIN, 0 };
            if (poll (&p, 1, (int) test_wait::generousBound.count()) <= 0)
                break;
            const ssize_t n = ::read (master, chunk, std::min (sizeof (chunk), count - bytes.size()));
            if (n <= 0)
                break;
            bytes.insert (bytes.end(), chunk, chunk + n);
        }
        return bytes;
    }

    void writeToMaster (const Bytes& bytes)
    {
        ASSERT_EQ (::write (master, bytes.data(), bytes.size()), (ssize_t) bytes.size());
    }

    // Waits until the port sees at least `count` bytes.
    uint32_t waitForBytes (UsbDmxPort& port, uint32_t count)
    {
        uint32_t waiting = 0;
        test_wait::eventually ([&] { return port.bytesWaiting (waiting) == ftOk && waiting >= count; });
        return waiting;
    }
};
}

TEST_F (PtySerialPort, ExchangesProWidgetMessagesByteExact)
{
    auto port = SerialPort::open (slavePath);
    ASSERT_NE (port, nullptr);

    const Bytes probe = ProWidget::parametersRequest();
    uint32_t written = 0;
    ASSERT_EQ (port->write (probe.data(), (uint32_t) probe.size(), written), ftOk);
    EXPECT_EQ (written, 7u);
    EXPECT_EQ (readFromMaster (7), (Bytes { 0x7E, 0x03, 0x02, 0x00, 0x00, 0x00, 0xE7 }));

    // The interface answers with a serial number; every byte value passes unchanged.
    const Bytes reply { 0x7E, 0x0A, 0x04, 0x00, 0x56, 0x34, 0x00, 0x00, 0xE7, 0x0D, 0x0A, 0x11, 0x13, 0x03, 0xFF };
    writeToMaster (reply);
    ASSERT_EQ (waitForBytes (*port, (uint32_t) reply.size()), reply.size());
    Bytes received (reply.size());
    uint32_t got = 0;
    ASSERT_EQ (port->read (received.data(), (uint32_t) received.size(), got), ftOk);
    EXPECT_EQ (got, reply.size());
    EXPECT_EQ (received, reply);

    std::array<uint8_t, 512> channels {};
    for (size_t i = 0; i < channels.size(); ++i)
        channels[i] = (uint8_t) (255 - i);
    const Bytes frame = ProWidget::sendDmx (channels.data());
    ASSERT_EQ (port->write (frame.data(), (uint32_t) frame.size(), written), ftOk);
    EXPECT_EQ (written, 518u);
    EXPECT_EQ (readFromMaster (518), frame);
}

TEST_F (PtySerialPort, OpensForTheWidgetAndSwitchesToDmxTiming)
{
    SerialLineReadback before;
    ASSERT_TRUE (readSerialLine (slave, before));

    auto port = SerialPort::open (slavePath);
    ASSERT_NE (port, nullptr);

    SerialLineReadback line;
    ASSERT_TRUE (readSerialLine (slave, line));
    EXPECT_EQ (line.outputBaud, 57600u);
    EXPECT_EQ (line.dataBits, 8);
    EXPECT_TRUE (line.rtsCts); // (a pseudo-terminal drops the parity flag itself)

    ASSERT_EQ (port->setDmxLine(), ftOk);
    ASSERT_TRUE (readSerialLine (slave, line));
    EXPECT_EQ (line.outputBaud, 250000u);
    EXPECT_EQ (line.inputBaud, 250000u);
    EXPECT_EQ (line.dataBits, 8);
    EXPECT_EQ (line.stopBits, 2);
    EXPECT_FALSE (line.parity);
    EXPECT_FALSE (line.rtsCts);

    // A pseudo-terminal takes breaks without effect; the requests themselves must succeed.
    EXPECT_EQ (port->setBreak (true), ftOk);
    EXPECT_EQ (port->setBreak (false), ftOk);

    // Closing restores the attributes found at open time.
    port.reset();
    ASSERT_TRUE (readSerialLine (slave, line));
    EXPECT_EQ (line.outputBaud, before.outputBaud);
    EXPECT_EQ (line.stopBits, before.stopBits);
    EXPECT_EQ (line.parity, before.parity);
    EXPECT_EQ (line.rtsCts, before.rtsCts);
}

TEST_F (PtySerialPort, RefusesMissingDevicesAndSecondOpens)
{
    EXPECT_EQ (SerialPort::open ("/nonexistent/ttyUSB0"), nullptr);

    auto port = SerialPort::open (slavePath);
    ASSERT_NE (port, nullptr);
    // Exclusive use: unless the tests run with privileges that override it, a second open fails.
    if (geteuid() != 0)
        EXPECT_EQ (SerialPort::open (slavePath), nullptr);
}
