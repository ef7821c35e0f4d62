#include "FakeUsbDmxPorts.h"

#include "platform/SerialPort.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace
{
using fake::Bytes;

// A pseudo-terminal as the interface's serial device; the test plays a Pro widget on the master
// side whenever the search waits.
class PtyWidget : public ::testing::Test
{
protected:
    int master = -1;
    int slave = -1;
    std::string slavePath;
    Bytes received; // everything the device layer sent
    size_t handled = 0;
    fake::Log log;
    std::unique_ptr<UsbDmxDevice> device;

    class PtyPorts final : public UsbDmxPortSource
    {
    public:
        explicit PtyPorts (std::string p) : path (std::move (p)) {}
        std::vector<std::string> serialDevices() override { return { path }; }
        std::unique_ptr<UsbDmxPort> openSerial (const std::string& p) override { return SerialPort::open (p); }
        FT_STATUS ftdiDeviceCount (uint32_t& count) override { count = 0; return ftOk; }
        std::unique_ptr<UsbDmxPort> openFtdi (int) override { return nullptr; }

    private:
        std::string path;
    };

    void SetUp() override
    {
        char name[256] = {};
        ASSERT_EQ (openpty (&master, &slave, name, nullptr, nullptr), 0);
        slavePath = name;

        auto waits = std::make_unique<fake::Waits> (log);
        waits->onSleep = [this] { serve(); };
        device = std::make_unique<UsbDmxDevice> (std::make_unique<PtyPorts> (slavePath), std::move (waits));
    }

    void TearDown() override
    {
        device.reset();
        ::close (master);
        ::close (slave);
    }

    Bytes readMaster (size_t atLeast, int timeoutMs)
    {
        Bytes bytes;
        uint8_t chunk[1024];
        pollfd p { master, POLLIN, 0 };
        while (bytes.size() < atLeast && poll (&p, 1, timeoutMs) > 0)
        {
            const ssize_t n = ::read (master, chunk, sizeof (chunk));
            if (n <= 0)
                break;
            bytes.insert (bytes.end(), chunk, chunk + n);
        }
        return bytes;
    }

    // Answers every complete request that came in since the last call.
    void serve()
    {
        const Bytes more = readMaster (1, 20);
        received.insert (received.end(), more.begin(), more.end());
        while (received.size() >= handled + 7)
        {
            const Bytes request (received.begin() + (long) handled, received.begin() + (long) handled + 7);
            handled += 7;
            if (request == ProWidget::parametersRequest())
                reply (ProWidget::labelGetParameters, { 0x01, 0x00, 0x09, 0x01, 0x28 });
            else if (request == ProWidget::serialNumberRequest())
                reply (ProWidget::labelGetSerialNumber, { 0x56, 0x34, 0x00, 0x00 });
        }
    }

    void reply (uint8_t label, const Bytes& payload)
    {
        const Bytes message = ProWidget::frame (label, payload.data(), payload.size());
        ASSERT_EQ (::write (master, message.data(), message.size()), (ssize_t) message.size());
        pollfd p { slave, POLLIN, 0 }; // until the device side can read it
        poll (&p, 1, 2000);
    }
};
}

TEST_F (PtyWidget, ProbeSerialNumberAndSendDmxAreByteExact)
{
    ASSERT_EQ (device->InitDriver (false, 3456), 0x3456u);
    ASSERT_TRUE (device->usingSerialDevices());

    const Bytes expected { 0x7E, 0x03, 0x02, 0x00, 0x00, 0x00, 0xE7, 0x7E, 0x0A, 0x02, 0x00, 0x00, 0x00, 0xE7 };
    EXPECT_EQ (received, expected);

    uint8_t channels[512];
    for (int i = 0; i < 512; ++i)
        channels[i] = (uint8_t) (i % 251);
    const Bytes frame = ProWidget::sendDmx (channels);
    uint32_t written = 0;
    ASSERT_EQ (device->FtWrite (frame.data(), (uint32_t) frame.size(), written), 0u);
    EXPECT_EQ (written, 518u);
    EXPECT_EQ (readMaster (518, 2000), frame);

    device->KillDriver();
    EXPECT_FALSE (device->isOpen());
}

TEST_F (PtyWidget, OpenDmxSendsTheRawFrame)
{
    ASSERT_EQ (device->InitDriver (true, 0), 1234u);
    EXPECT_TRUE (received.empty());

    Bytes frame (513);
    for (size_t i = 1; i < frame.size(); ++i)
        frame[i] = (uint8_t) (i * 3);
    device->setBreakOn();
    device->setBreakOff();
    uint32_t written = 0;
    ASSERT_EQ (device->FtWrite (frame.data(), 513, written), 0u);
    EXPECT_EQ (written, 513u);
    EXPECT_EQ (readMaster (513, 2000), frame);
}
