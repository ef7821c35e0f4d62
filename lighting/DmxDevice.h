#pragma once

#include <cstdint>

// The USB DMX interface as the driver thread sees it: one process-wide device that is searched for,
// opened, written to and closed. Two kinds of box are served: Pro-widget compatible interfaces
// (framed messages 0x7E label lenLo lenHi payload 0xE7, identified by their serial number) and
// open-DMX boxes (a line break, then the raw bytes at 250000 baud 8N2; they report serial 1234).
//
// Every operation is safe to call from any thread: an implementation guards its device state and
// each device call with its own lock, which is the innermost lock of the system and is never held
// while it sleeps. Only one device is open at a time.
class DmxDevice
{
public:
    static constexpr uint32_t openDmxSerial = 1234;
    // The status of a write that the interface did not take within its deadline.
    static constexpr uint32_t writeTimedOut = 0x100;

    virtual ~DmxDevice() = default;

    // Searches for an interface and leaves it open. Returns the identified serial number (never 0 on
    // success), openDmxSerial for an open-DMX box, 0 when no acceptable interface was found (then
    // nothing is open). requestedSerial 0 accepts any Pro interface, otherwise only the one whose
    // serial number, read as decimal digits, equals it; open-DMX mode ignores it. When a device is
    // already open it returns that device's serial at once. Returns 0 promptly, leaving nothing
    // open, once requestStop has been called.
    virtual uint32_t InitDriver (bool openDmxMode, uint32_t requestedSerial) = 0;

    // Closes the open device, if any.
    virtual void KillDriver() = 0;

    // True while a device is open (the handle is set).
    virtual bool isOpen() const = 0;

    // Writes length bytes to the open device. Returns 0 on success, else a non-zero status
    // (writeTimedOut when the device did not take the bytes within the write deadline, which a write
    // never outlasts); written receives the number of bytes written. Fails with a non-zero status
    // when nothing is open.
    virtual uint32_t FtWrite (const uint8_t* data, uint32_t length, uint32_t& written) = 0;

    // Line break of the open-DMX frame; results are not looked at. No effect without an open device.
    virtual void setBreakOn() = 0;
    virtual void setBreakOff() = 0;

    // Reads what the device has sent and parses the queued bytes: when a complete reply with this
    // label and exactly count payload bytes (count >= 2) stands at the front, copies its payload into
    // buffer, consumes it and returns count; otherwise -1 (partial replies stay queued, garbage up to
    // the next 0x7E is dropped).
    virtual int16_t ReceiveData (uint16_t label, uint8_t* buffer, uint32_t count) = 0;

    // Called from another thread while the driver stops: a search in progress returns 0 as soon as
    // possible (its waits end early) and later searches return 0 at once. Does not close the device.
    virtual void requestStop() = 0;
};
