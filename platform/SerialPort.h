#pragma once

#include "platform/UsbDmxPort.h"

#include <termios.h>

// A USB DMX interface reached as a serial device (termios). Opened for the Pro-widget exchange at
// 57600 baud, 8 data bits, even parity, RTS/CTS flow control; setDmxLine switches to DMX timing.
// Every failure is printed to standard output with the device path and the system's error.
// The descriptor stays non-blocking: a write waits for room with poll, at most usbWriteDeadlineMs,
// so a box that holds CTS off or stops reading cannot hang the driver thread.
class SerialPort final : public UsbDmxPort
{
public:
    // Null when the device cannot be opened or configured.
    static std::unique_ptr<SerialPort> open (const std::string& path);
    ~SerialPort() override;

    FT_STATUS setTimeouts (uint32_t, uint32_t) override { return ftOk; }
    FT_STATUS setLatencyTimer (uint8_t) override { return ftOk; }
    FT_STATUS stopReceiving() override { return ftOk; }
    FT_STATUS purgeBuffers() override { return ftOk; }
    FT_STATUS restartReceiving() override { return ftOk; }
    FT_STATUS setDmxLine() override;
    FT_STATUS write (const uint8_t* data, uint32_t size, uint32_t& written) override;
    FT_STATUS bytesWaiting (uint32_t& count) override;
    FT_STATUS read (uint8_t* data, uint32_t size, uint32_t& got) override;
    FT_STATUS setBreak (bool on) override;

private:
    SerialPort (int descriptor, const std::string& path, const termios& original);

    int fd;
    std::string path;
    termios originalAttributes;
};

// Waits until all output is sent (at most usbWriteDeadlineMs; what is still queued then is
// dropped), restores the attributes found at open time and closes.
void closeSerialPort (int fd, const termios& originalAttributes);
