#pragma once

#include "platform/UsbDmxPort.h"

// An interface opened through the FTDI layer. Its writes end at the write timeout (set to
// usbWriteDeadlineMs when it opens); one that ends there without every byte taken reports
// ftWriteTimedOut.
class FtdiPort final : public UsbDmxPort
{
public:
    // Null when the device cannot be opened.
    static std::unique_ptr<FtdiPort> open (int index);
    ~FtdiPort() override;

    FT_STATUS setTimeouts (uint32_t readMs, uint32_t writeMs) override;
    FT_STATUS setLatencyTimer (uint8_t ms) override;
    FT_STATUS stopReceiving() override;
    FT_STATUS purgeBuffers() override;
    FT_STATUS restartReceiving() override;
    FT_STATUS setDmxLine() override;
    FT_STATUS write (const uint8_t* data, uint32_t size, uint32_t& written) override;
    FT_STATUS bytesWaiting (uint32_t& count) override;
    FT_STATUS read (uint8_t* data, uint32_t size, uint32_t& got) override;
    FT_STATUS setBreak (bool on) override;

private:
    explicit FtdiPort (FT_HANDLE h) : handle (h) {}

    FT_HANDLE handle;
    uint32_t writeTimeoutMs = usbWriteDeadlineMs;
};
