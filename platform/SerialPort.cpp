/*
 * Runs a USB DMX interface as a non-blocking tty. open claims the device, saves its attributes,
 * sets raw mode and the modem lines, and hands the descriptor to the object; the destructor passes
 * both descriptor and saved attributes to closeSerialPort. In between, write waits for room with
 * poll under a deadline, while read returns at once with what is there.
 */
#include "platform/SerialPort.h"

#include "platform/ForkedChildren.h"
#include "platform/SerialLine.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

namespace
{
void printError (const char* format, const std::string& path)
{
    // Saved first, because printf and strerror may change errno. The format must take two strings
    // and an int, in that order.
    const int error = errno;
    std::printf (format, path.c_str(), std::strerror (error), error);
}

// Modem-line and latency requests: their failures are printed and otherwise ignored.
void setHandshakeLines (int fd, const std::string& path)
{
    int dtr = TIOCM_DTR;
    if (ioctl (fd, TIOCMBIS, &dtr) == -1)
        printError ("Error asserting DTR %s - %s(%d).\n", path);
    if (ioctl (fd, TIOCMBIC, &dtr) == -1)
        printError ("Error clearing DTR %s - %s(%d).\n", path);

    int lines = TIOCM_DTR | TIOCM_RTS | TIOCM_CTS | TIOCM_DSR;
    // TIOCMSET replaces the whole set of lines, so DTR, raised and dropped just above, comes up
    // again here together with RTS.
    if (ioctl (fd, TIOCMSET, &lines) == -1)
        printError ("Error setting handshake lines %s - %s(%d).\n", path);
    if (ioctl (fd, TIOCMGET, &lines) == -1)
        printError ("Error getting handshake lines %s - %s(%d).\n", path);

    serial_struct serial {};
    // The flag is added after a successful read of the settings; if the read fails, the short
    // circuit keeps the zeroed structure from being written to the device.
    if (ioctl (fd, TIOCGSERIAL, &serial) == -1
        || (serial.flags |= ASYNC_LOW_LATENCY, ioctl (fd, TIOCSSERIAL, &serial) == -1))
        printError ("Error setting read latency %s - %s(%d).\n", path);
}
}

std::unique_ptr<SerialPort> SerialPort::open (const std::string& path)
{
    // O_NONBLOCK keeps the open from waiting for a carrier and makes a full output queue show up
    // as EAGAIN in write, which its deadline relies on. O_NOCTTY keeps the tty from becoming the
    // process's controlling terminal.
    const int fd = ::open (path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd == -1)
    {
        printError ("Error opening serial port %s - %s(%d).\n", path);
        return nullptr;
    }
    // Opened for this driver alone (TIOCEXCL): a forked child of the host never carries it.
    forked_children::closeIn (fd);

    // Prints before closing, so that errno still belongs to the call that failed.
    auto fail = [&] (const char* format) {
        printError (format, path);
        forked_children::closeOwned (fd);
        return nullptr;
    };

    if (ioctl (fd, TIOCEXCL) == -1)
        return fail ("Error setting TIOCEXCL on %s - %s(%d).\n");

    // Must be read before the first change, since closeSerialPort puts exactly these attributes
    // back.
    termios original {};
    if (tcgetattr (fd, &original) == -1)
        return fail ("Error getting tty attributes %s - %s(%d).\n");

    // Raw bytes. Reads take what has arrived (the reply parser asks how much first).
    termios attributes = original;
    // Has to come before the flags below: it clears the parity bit and would undo PARENB if called
    // later.
    cfmakeraw (&attributes);
    attributes.c_cc[VMIN] = 0;
    attributes.c_cc[VTIME] = 10;
    cfsetspeed (&attributes, B57600);
    attributes.c_cflag |= CS8 | PARENB | CRTSCTS;
    if (tcsetattr (fd, TCSANOW, &attributes) == -1)
        return fail ("Error setting tty attributes %s - %s(%d).\n");

    setHandshakeLines (fd, path);
    return std::unique_ptr<SerialPort> (new SerialPort (fd, path, original));
}

SerialPort::SerialPort (int descriptor, const std::string& p, const termios& original)
    : fd (descriptor), path (p), originalAttributes (original)
{
}

SerialPort::~SerialPort()
{
    closeSerialPort (fd, originalAttributes);
}

FT_STATUS SerialPort::setDmxLine()
{
    if (setDmxSerialLine (fd))
        return ftOk;
    printError ("Error setting DMX line on %s - %s(%d).\n", path);
    return ftIoError;
}

FT_STATUS SerialPort::write (const uint8_t* data, uint32_t size, uint32_t& written)
{
    written = 0;
    // One deadline covers the whole buffer, not each chunk. If 300 of 513 bytes go out at once,
    // the other 213 share what remains of the 100 ms.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (usbWriteDeadlineMs);
    while (written < size)
    {
        const ssize_t result = ::write (fd, data + written, size - written);
        if (result > 0)
        {
            written += (uint32_t) result;
            continue;
        }
        if (result < 0 && errno == EINTR)
            continue;
        if (result < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return ftIoError;

        // Rounded down to whole milliseconds, so less than 1 ms left already counts as timed out.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return ftWriteTimedOut;
        pollfd room { fd, POLLOUT, 0 };
        const int ready = poll (&room, 1, (int) left.count());
        // An interrupted or expired poll goes round again: the loop tries one more write, then the
        // deadline check ends it.
        if (ready < 0 && errno != EINTR)
            return ftIoError;
        // A device that went away (the other end of the line closed) reports it here.
        if (ready > 0 && (room.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
            return ftIoError;
    }
    return ftOk;
}

FT_STATUS SerialPort::bytesWaiting (uint32_t& count)
{
    int waiting = 0;
    // On failure count keeps the caller's value, so the status must be checked first.
    if (ioctl (fd, FIONREAD, &waiting) == -1)
        return ftIoError;
    count = (uint32_t) waiting;
    return ftOk;
}

FT_STATUS SerialPort::read (uint8_t* data, uint32_t size, uint32_t& got)
{
    got = 0;
    const ssize_t result = ::read (fd, data, size);
    // No data yet is a success with got at 0, not an error.
    if (result < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return ftOk;
    if (result < 0)
        return ftIoError;
    got = (uint32_t) result;
    return ftOk;
}

FT_STATUS SerialPort::setBreak (bool on)
{
    // The break lasts until it is switched off, so its length is up to the caller.
    return ioctl (fd, on ? TIOCSBRK : TIOCCBRK) == 0 ? ftOk : ftIoError;
}

void closeSerialPort (int fd, const termios& originalAttributes)
{
    auto report = [] (const char* format) {
        const int error = errno;
        std::printf (format, std::strerror (error), error);
    };
    // tcdrain would wait without bound for a box that holds its flow control off.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (usbWriteDeadlineMs);
    // Starts at 0 so that a device which cannot report its queue, such as one already unplugged,
    // skips both the wait and the flush.
    int queued = 0;
    while (ioctl (fd, TIOCOUTQ, &queued) == 0 && queued > 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    if (queued > 0)
    {
        // No system call failed here, so the error that report reads from errno is set by hand.
        errno = ETIMEDOUT;
        report ("Error waiting for drain - %s(%d).\n");
        // Dropped before the close, which could otherwise wait for the queued output itself.
        tcflush (fd, TCOFLUSH);
    }
    // TCSANOW applies the change without waiting for output, which keeps the close within its time
    // limit.
    if (tcsetattr (fd, TCSANOW, &originalAttributes) == -1)
        report ("Error resetting tty attributes - %s(%d).\n");
    // The port is free again at once, also while a child process of the host still holds a copy.
    ioctl (fd, TIOCNXCL);
    forked_children::closeOwned (fd);
    std::printf ("Serial port closed.\n");
}
