#pragma once

#include <cstdint>

// The line settings of a serial device as the kernel reports them (termios2).
struct SerialLineReadback
{
    uint32_t outputBaud = 0;
    uint32_t inputBaud = 0;
    int dataBits = 0;
    int stopBits = 0;
    bool parity = false;
    bool rtsCts = false;
};

bool readSerialLine (int fd, SerialLineReadback& line);
