#pragma once

#include "platform/FtdiD2xx.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The longest a write to an interface may take: a DMX frame lasts about 23 ms on the line, so a
// box that has not taken one within this long holds its flow control off or has stopped reading.
constexpr uint32_t usbWriteDeadlineMs = 100;

// One opened USB DMX interface, reached either as a serial device or through the FTDI layer.
// Statuses are FtStatus values (0 = success). Closing is the destructor's job, and never waits
// longer than a write may.
class UsbDmxPort
{
public:
    virtual ~UsbDmxPort() = default;

    // Settings made after opening through the FTDI layer; a serial device has its settings from
    // the open and accepts these without change.
    virtual FT_STATUS setTimeouts (uint32_t readMs, uint32_t writeMs) = 0;
    virtual FT_STATUS setLatencyTimer (uint8_t ms) = 0;

    // The receive-side reset of one probe attempt: stop reading, purge both buffers, restart.
    virtual FT_STATUS stopReceiving() = 0;
    virtual FT_STATUS purgeBuffers() = 0;
    virtual FT_STATUS restartReceiving() = 0;

    // DMX line timing for open-DMX boxes: 250000 baud, 8 data bits, 2 stop bits, no parity,
    // no flow control.
    virtual FT_STATUS setDmxLine() = 0;

    // Returns within usbWriteDeadlineMs (the FTDI layer: within its write timeout): ftWriteTimedOut
    // when the interface did not take every byte by then, with written counting those it took.
    virtual FT_STATUS write (const uint8_t* data, uint32_t size, uint32_t& written) = 0;
    virtual FT_STATUS bytesWaiting (uint32_t& count) = 0;
    virtual FT_STATUS read (uint8_t* data, uint32_t size, uint32_t& got) = 0;
    virtual FT_STATUS setBreak (bool on) = 0;
};

// Lists and opens the candidate interfaces.
class UsbDmxPortSource
{
public:
    virtual ~UsbDmxPortSource() = default;

    // Serial devices of FTDI-based interfaces, in discovery order.
    virtual std::vector<std::string> serialDevices() = 0;
    virtual std::unique_ptr<UsbDmxPort> openSerial (const std::string& path) = 0;

    virtual FT_STATUS ftdiDeviceCount (uint32_t& count) = 0;
    virtual std::unique_ptr<UsbDmxPort> openFtdi (int index) = 0;
};

// The machine's own interfaces: FTDI serial devices from sysfs, the rest through libftdi.
class SystemUsbDmxPorts final : public UsbDmxPortSource
{
public:
    std::vector<std::string> serialDevices() override;
    std::unique_ptr<UsbDmxPort> openSerial (const std::string& path) override;
    FT_STATUS ftdiDeviceCount (uint32_t& count) override;
    std::unique_ptr<UsbDmxPort> openFtdi (int index) override;
};
