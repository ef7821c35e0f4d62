#pragma once

#include "lighting/ProWidgetProtocol.h"
#include "lighting/UsbDmxDevice.h"

#include <atomic>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// Interfaces played by the test: each port records what is done to it in one shared log, and
// answers the Pro-widget requests as its box is set up to.
namespace fake
{
using Bytes = std::vector<uint8_t>;
using Log = std::vector<std::string>;

struct Box
{
    bool opens = true;
    bool probeWriteFails = false;
    bool answersProbe = true;
    bool hasSerial = true;
    Bytes serialReply { 0x56, 0x34, 0x00, 0x00 };
    int closes = 0;
    // DMX frames (anything longer than a request): taken as asked, refused with an I/O error, or
    // never taken, so that each write waits out the write timeout set last (in virtual time: it
    // returns at once, and the log says how long it waited).
    enum class Frames { taken, fail, timeOut } frames = Frames::taken;
    std::function<void()> onFrame;                // runs as a frame write begins (the write waits for it)
};

inline std::string describe (const uint8_t* data, uint32_t size)
{
    if (size > 16)
        return std::to_string (size) + " bytes";
    std::string text;
    for (uint32_t i = 0; i < size; ++i)
    {
        char hex[4];
        std::snprintf (hex, sizeof (hex), i == 0 ? "%02X" : " %02X", data[i]);
        text += hex;
    }
    return text;
}

class Port final : public UsbDmxPort
{
public:
    Port (std::string portName, Box& b, Log& l) : name (std::move (portName)), box (b), log (l)
    {
        log.push_back ("open " + name);
    }

    ~Port() override
    {
        ++box.closes;
        log.push_back ("close " + name);
    }

    FT_STATUS setTimeouts (uint32_t readMs, uint32_t writeMs) override
    {
        writeTimeoutMs = writeMs;
        return record ("timeouts " + std::to_string (readMs) + "/" + std::to_string (writeMs));
    }
    FT_STATUS setLatencyTimer (uint8_t ms) override { return record ("latency " + std::to_string (ms)); }
    FT_STATUS stopReceiving() override { return record ("stop"); }
    FT_STATUS purgeBuffers() override { return record ("purge"); }
    FT_STATUS restartReceiving() override { return record ("restart"); }
    FT_STATUS setDmxLine() override { return record ("dmx line"); }
    FT_STATUS setBreak (bool on) override { return record (on ? "break on" : "break off"); }

    FT_STATUS write (const uint8_t* data, uint32_t size, uint32_t& written) override
    {
        log.push_back ("write " + describe (data, size));
        if (size > 16 && box.frames != Box::Frames::taken)
        {
            if (box.onFrame)
                box.onFrame();
            if (box.frames == Box::Frames::fail)
                return ftIoError;
            log.push_back ("timed out after " + std::to_string (writeTimeoutMs));
            return ftWriteTimedOut;
        }
        const Bytes message (data, data + size);
        if (message == ProWidget::parametersRequest())
        {
            if (box.probeWriteFails)
                return ftIoError;
            if (box.answersProbe)
                queueReply (ProWidget::labelGetParameters, { 1, 2, 3, 4, 5 });
        }
        if (message == ProWidget::serialNumberRequest() && box.hasSerial)
            queueReply (ProWidget::labelGetSerialNumber, box.serialReply);
        written = size;
        return ftOk;
    }

    FT_STATUS bytesWaiting (uint32_t& count) override
    {
        count = (uint32_t) incoming.size();
        return ftOk;
    }

    FT_STATUS read (uint8_t* data, uint32_t size, uint32_t& got) override
    {
        got = 0;
        while (got < size && ! incoming.empty())
        {
            data[got++] = incoming.front();
            incoming.pop_front();
        }
        return ftOk;
    }

private:
    FT_STATUS record (const std::string& call)
    {
        log.push_back (call);
        return ftOk;
    }

    void queueReply (uint8_t label, const Bytes& payload)
    {
        const Bytes reply = ProWidget::frame (label, payload.data(), payload.size());
        incoming.insert (incoming.end(), reply.begin(), reply.end());
    }

    std::string name;
    Box& box;
    Log& log;
    std::deque<uint8_t> incoming;
    uint32_t writeTimeoutMs = 5000;   // the FTDI library's own until set
};

// Serial devices by path and FTDI devices by index, each a Box of the test.
class Ports final : public UsbDmxPortSource
{
public:
    explicit Ports (Log& l) : log (l) {}

    std::vector<std::pair<std::string, Box*>> serial;
    std::vector<Box*> ftdi;
    FT_STATUS listStatus = ftOk;

    std::vector<std::string> serialDevices() override
    {
        std::vector<std::string> paths;
        for (const auto& entry : serial)
            paths.push_back (entry.first);
        return paths;
    }

    std::unique_ptr<UsbDmxPort> openSerial (const std::string& path) override
    {
        for (const auto& [p, box] : serial)
            if (p == path)
                return openBox (path, *box);
        return nullptr;
    }

    FT_STATUS ftdiDeviceCount (uint32_t& count) override
    {
        count = (uint32_t) ftdi.size();
        return listStatus;
    }

    std::unique_ptr<UsbDmxPort> openFtdi (int index) override
    {
        return openBox ("ftdi " + std::to_string (index), *ftdi.at ((size_t) index));
    }

private:
    std::unique_ptr<UsbDmxPort> openBox (const std::string& name, Box& box)
    {
        if (! box.opens)
        {
            log.push_back ("cannot open " + name);
            return nullptr;
        }
        return std::make_unique<Port> (name, box, log);
    }

    Log& log;
};

// What the writes through counted ports came to: the bytes the interfaces took, and the writes that
// ran into their deadline.
struct WriteCounts
{
    std::atomic<size_t> bytesTaken { 0 };
    std::atomic<int> timedOut { 0 };
};

// Another port, its writes counted.
class CountedPort final : public UsbDmxPort
{
public:
    CountedPort (std::unique_ptr<UsbDmxPort> p, std::shared_ptr<WriteCounts> c) : port (std::move (p)), counts (std::move (c)) {}

    FT_STATUS setTimeouts (uint32_t readMs, uint32_t writeMs) override { return port->setTimeouts (readMs, writeMs); }
    FT_STATUS setLatencyTimer (uint8_t ms) override { return port->setLatencyTimer (ms); }
    FT_STATUS stopReceiving() override { return port->stopReceiving(); }
    FT_STATUS purgeBuffers() override { return port->purgeBuffers(); }
    FT_STATUS restartReceiving() override { return port->restartReceiving(); }
    FT_STATUS setDmxLine() override { return port->setDmxLine(); }
    FT_STATUS bytesWaiting (uint32_t& count) override { return port->bytesWaiting (count); }
    FT_STATUS read (uint8_t* data, uint32_t size, uint32_t& got) override { return port->read (data, size, got); }
    FT_STATUS setBreak (bool on) override { return port->setBreak (on); }

    FT_STATUS write (const uint8_t* data, uint32_t size, uint32_t& written) override
    {
        const FT_STATUS status = port->write (data, size, written);
        counts->bytesTaken += written;
        if (status == ftWriteTimedOut)
            ++counts->timedOut;
        return status;
    }

private:
    std::unique_ptr<UsbDmxPort> port;
    std::shared_ptr<WriteCounts> counts;
};

// Another source's interfaces, each opened as a counted port.
class CountedPorts final : public UsbDmxPortSource
{
public:
    CountedPorts (std::unique_ptr<UsbDmxPortSource> s, std::shared_ptr<WriteCounts> c) : source (std::move (s)), counts (std::move (c)) {}

    std::vector<std::string> serialDevices() override { return source->serialDevices(); }
    std::unique_ptr<UsbDmxPort> openSerial (const std::string& path) override { return counted (source->openSerial (path)); }
    FT_STATUS ftdiDeviceCount (uint32_t& count) override { return source->ftdiDeviceCount (count); }
    std::unique_ptr<UsbDmxPort> openFtdi (int index) override { return counted (source->openFtdi (index)); }

private:
    std::unique_ptr<UsbDmxPort> counted (std::unique_ptr<UsbDmxPort> port) const
    {
        return port == nullptr ? nullptr : std::make_unique<CountedPort> (std::move (port), counts);
    }

    std::unique_ptr<UsbDmxPortSource> source;
    std::shared_ptr<WriteCounts> counts;
};

// Virtual time: every wait is logged in milliseconds and returns at once; onSleep runs before a
// wait is logged.
class Waits final : public DmxClock
{
public:
    explicit Waits (Log& l) : log (l) {}

    std::function<void()> onSleep;
    int64_t elapsedMs = 0;
    bool interrupted = false;

    int64_t microseconds() override { return elapsedMs * 1000; }

    void sleepMicroseconds (int64_t us) override
    {
        if (onSleep)
            onSleep();
        if (interrupted)
            return;
        elapsedMs += us / 1000;
        log.push_back ("sleep " + std::to_string (us / 1000));
    }

    void interrupt() override { interrupted = true; }

private:
    Log& log;
};
}
