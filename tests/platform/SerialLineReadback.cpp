// Compiled alone: the kernel's termios2 (asm/termbits.h) clashes with the C library's termios.h.
#include "SerialLineReadback.h"

#include <asm/termbits.h>
#include <sys/ioctl.h>

bool readSerialLine (int fd, SerialLineReadback& line)
{
    termios2 t {};
    if (ioctl (fd, TCGETS2, &t) != 0)
        return false;

    line.outputBaud = t.c_ospeed;
    line.inputBaud = t.c_ispeed;
    const tcflag_t size = t.c_cflag & CSIZE;
    line.dataBits = size == CS5 ? 5 : size == CS6 ? 6 : size == CS7 ? 7 : 8;
    line.stopBits = (t.c_cflag & CSTOPB) != 0 ? 2 : 1;
    line.parity = (t.c_cflag & PARENB) != 0;
    line.rtsCts = (t.c_cflag & CRTSCTS) != 0;
    return true;
}
