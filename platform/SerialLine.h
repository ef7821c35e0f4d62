#pragma once

// DMX line timing on a serial device through the kernel's termios2 interface, which takes any
// baud rate: 250000 baud, 8 data bits, 2 stop bits, no parity, no flow control, receiver on.
// Kept apart from <termios.h>, whose structures clash with the kernel's.
// False with errno set when the device refuses.
bool setDmxSerialLine (int fd);
