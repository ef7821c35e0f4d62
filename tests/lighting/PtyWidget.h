#pragma once

#include "FakeUsbDmxPorts.h"

#include "platform/SerialPort.h"
#include "support/Eventually.h"

#include <poll.h>
#include <pty.h>
#include <unistd.h>

// A pseudo-terminal as the serial device of a Pro widget. The device layer opens the slave side;
// the widget answers on the master side whenever the search waits (serve), and records every byte
// it was sent. The terminal hands bytes from one side to the other in a kernel worker of its own:
// the widget waits for every byte the device wrote, and the device side for every reply, however
// late that worker runs on a busy machine.
class PtyWidget
{
public:
    PtyWidget()
    {
        char name[256] = {};
        if (openpty (&master, &slave, name, nullptr, nullptr) == 0)
            slavePath = name;
    }

    ~PtyWidget()
    {
        if (master != -1)
            ::close (master);
        ::close (slave);
    }

    bool ok() const { return ! slavePath.empty(); }

    // The box goes away: its end of the line closes.
    void hangUp()
    {
        ::close (master);
        master = -1;
    }

    // The interface list of a machine whose only interface is this widget.
    std::unique_ptr<UsbDmxPortSource> ports() const
    {
        return std::make_unique<fake::CountedPorts> (std::make_unique<Ports> (slavePath), written);
    }

    // Virtual-time waits that let the widget answer.
    std::unique_ptr<fake::Waits> waits (fake::Log& log)
    {
        auto w = std::make_unique<fake::Waits> (log);
        w->onSleep = [this] { serve(); };
        return w;
    }

    // At least atLeast bytes the device wrote (fewer only when the line went away).
    fake::Bytes readMaster (size_t atLeast)
    {
        fake::Bytes bytes;
        uint8_t chunk[1024];
        pollfd p { master, POLLIN, 0 };
        while (bytes.size() < atLeast && poll (&p, 1, waitMs) > 0)
        {
            const ssize_t n = ::read (master, chunk, sizeof (chunk));
            if (n <= 0)
                break;
            bytes.insert (bytes.end(), chunk, chunk + n);
        }
        readFromMaster += bytes.size();
        return bytes;
    }

    // Answers every complete request the device wrote since the last call.
    void serve()
    {
        const size_t sent = written->bytesTaken.load();
        const fake::Bytes more = readMaster (sent > readFromMaster ? sent - readFromMaster : 0);
        received.insert (received.end(), more.begin(), more.end());
        while (received.size() >= handled + 7)
        {
            const fake::Bytes request (received.begin() + (long) handled, received.begin() + (long) handled + 7);
            handled += 7;
            if (request == ProWidget::parametersRequest())
                reply (ProWidget::labelGetParameters, { 0x01, 0x00, 0x09, 0x01, 0x28 });
            else if (request == ProWidget::serialNumberRequest())
                reply (ProWidget::labelGetSerialNumber, serialReply);
        }
    }

    fake::Bytes received;
    fake::Bytes serialReply { 0x56, 0x34, 0x00, 0x00 };

private:
    class Ports final : public UsbDmxPortSource
    {
    public:
        explicit Ports (std::string p) : path (std::move (p)) {}
        std::vector<std::string> serialDevices() override { return { path }; }
        std::unique_ptr<UsbDmxPort> openSerial (const std::string& p) override { return SerialPort::open (p); }
        FT_STATUS ftdiDeviceCount (uint32_t& count) override
        {
            count = 0;
            return ftOk;
        }
        std::unique_ptr<UsbDmxPort> openFtdi (int) override { return nullptr; }

    private:
        std::string path;
    };

    void reply (uint8_t label, const fake::Bytes& payload)
    {
        const fake::Bytes message = ProWidget::frame (label, payload.data(), payload.size());
        if (::write (master, message.data(), message.size()) != (ssize_t) message.size())
            return;
        pollfd p { slave, POLLIN, 0 }; // until the device side can read it
        poll (&p, 1, waitMs);
    }

    static constexpr int waitMs = (int) test_wait::generousBound.count();

    std::shared_ptr<fake::WriteCounts> written = std::make_shared<fake::WriteCounts>();
    size_t readFromMaster = 0;
    int master = -1;
    int slave = -1;
    std::string slavePath;
    size_t handled = 0;
};
