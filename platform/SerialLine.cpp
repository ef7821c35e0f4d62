// Compiled alone: the kernel's termios2 (asm/termbits.h) clashes with the C library's termios.h.
#include "platform/SerialLine.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

bool setDmxSerialLine (int fd)
{
    constexpr unsigned int dmxBaudRate = 250000;

    termios2 line {};
    if (ioctl (fd, TCGETS2, &line) != 0)
        return false;

    line.c_cflag &= ~(tcflag_t) (CBAUD | CSIZE | PARENB | PARODD | CRTSCTS);
    line.c_cflag |= BOTHER | CS8 | CSTOPB | CLOCAL | CREAD;
    line.c_ispeed = dmxBaudRate;
    line.c_ospeed = dmxBaudRate;
    return ioctl (fd, TCSETS2, &line) == 0;
}
