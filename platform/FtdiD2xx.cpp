/*
 * Provides the FT_ device calls on top of libftdi. FT_Open wraps a libftdi context in an FtDevice,
 * enters it in a registry and hands out its address as the handle; the calls that take a handle
 * look it up there before using it. One mutex covers both the registry and the work on a device,
 * so these calls run one at a time across all devices. Incoming bytes pass through a queue in the
 * FtDevice, filled by fetch and emptied by FT_Read or FT_Purge.
 */
#include "platform/FtdiD2xx.h"

#include <ftdi.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace
{
// One opened device. libftdi reads synchronously, so bytes fetched while asking for the queue
// status wait here until FT_Read takes them.
struct FtDevice
{
    ftdi_context* context = nullptr;
    std::vector<uint8_t> received;
    // The line settings last accepted by the chip. The break calls need them, because libftdi sets
    // break only together with the whole line format.
    ftdi_bits_type bits = BITS_8;
    ftdi_stopbits_type stopBits = STOP_BIT_1;
    ftdi_parity_type parity = NONE;
    // How long FT_Read waits for the full amount, until FT_SetTimeouts changes it.
    int readTimeoutMs = 5000;
};

// Guards the set of open handles and every call on them, so that a handle closed by one thread
// is refused, never used, by another.
std::mutex& registryLock()
{
    static std::mutex lock;
    return lock;
}

std::set<FtDevice*>& openDevices()
{
    static std::set<FtDevice*> devices;
    return devices;
}

// The caller must hold registryLock. The handle is only compared as an address, so a pointer that
// was already freed is refused without being read.
FtDevice* lookUp (FT_HANDLE handle)
{
    auto* device = static_cast<FtDevice*> (handle);
    return openDevices().count (device) != 0 ? device : nullptr;
}

// Runs fn on the device under the registry lock, or refuses an unknown handle.
template <typename Fn>
FT_STATUS withDevice (FT_HANDLE handle, Fn&& fn)
{
    // Held while fn runs, so fn must not call another FT_ function: the mutex is not recursive and
    // the thread would block itself.
    std::lock_guard<std::mutex> guard (registryLock());
    FtDevice* device = lookUp (handle);
    return device != nullptr ? fn (*device) : ftInvalidHandle;
}

FT_STATUS fromLibftdi (int result)
{
    // Counts of zero or more are successes in libftdi; its various negative codes all become
    // ftIoError.
    return result < 0 ? ftIoError : ftOk;
}

// Moves whatever the chip has buffered into device.received; false on a transfer error.
bool fetch (FtDevice& device)
{
    uint8_t chunk[4096];
    // A full chunk may mean that more is waiting, a short one ends the loop: 5000 buffered bytes
    // arrive as 4096 and 904. After an error the chunks already appended stay in the queue.
    for (;;)
    {
        const int got = ftdi_read_data (device.context, chunk, (int) sizeof (chunk));
        if (got < 0)
            return false;
        device.received.insert (device.received.end(), chunk, chunk + got);
        if (got < (int) sizeof (chunk))
            return true;
    }
}

struct DeviceList
{
    ftdi_context* context = ftdi_new();
    ftdi_device_list* list = nullptr;
    // Still -1 when no context could be made, so callers cover that and a failed search with one
    // test for a negative count.
    int count = -1;

    DeviceList()
    {
        // Vendor and product 0: the default FTDI vendor id with its usual product ids.
        if (context != nullptr)
            count = ftdi_usb_find_all (context, &list, 0, 0);
    }

    ~DeviceList()
    {
        // The list goes before the context, because its entries hold references to USB devices
        // that belong to that context.
        ftdi_list_free (&list);
        if (context != nullptr)
            ftdi_free (context);
    }
};
}

FT_STATUS FT_ListDevices (uint32_t* numDevices, uint32_t flags)
{
    // Counting is the only mode supported; other flags are refused before any USB access.
    if (numDevices == nullptr || flags != ftListNumberOnly)
        return ftInvalidParameter;

    DeviceList devices;
    if (devices.count < 0)
        return ftOtherError;
    *numDevices = (uint32_t) devices.count;
    return ftOk;
}

// The index refers to a search made anew in this call, so it can name another device once
// something has been plugged in or removed. The handle is cleared before the search and stays null
// on every later failure.
FT_STATUS FT_Open (int deviceIndex, FT_HANDLE* handle)
{
    if (handle == nullptr)
        return ftInvalidParameter;
    *handle = nullptr;

    DeviceList devices;
    if (devices.count < 0)
        return ftOtherError;
    // This check keeps the walk along the list below from running past its end.
    if (deviceIndex < 0 || deviceIndex >= devices.count)
        return ftDeviceNotFound;

    ftdi_device_list* entry = devices.list;
    for (int i = 0; i < deviceIndex; ++i)
        entry = entry->next;

    ftdi_context* context = ftdi_new();
    if (context == nullptr)
        return ftOtherError;
    if (ftdi_usb_open_dev (context, entry->dev) < 0)
    {
        // No FtDevice owns the context yet, so it has to be freed here.
        ftdi_free (context);
        return ftDeviceNotOpened;
    }

    auto* device = new FtDevice;
    device->context = context;
    {
        std::lock_guard<std::mutex> guard (registryLock());
        // Registered before the caller sees the handle, so that its first use is already accepted.
        openDevices().insert (device);
    }
    *handle = device;
    return ftOk;
}

FT_STATUS FT_Close (FT_HANDLE handle)
{
    FtDevice* device = nullptr;
    {
        std::lock_guard<std::mutex> guard (registryLock());
        device = lookUp (handle);
        if (device == nullptr)
            return ftInvalidHandle;
        // Once erased under the lock, the device can't be found by another thread, and none is
        // still inside a call on it, since withDevice keeps the lock to the end. That is why the
        // teardown below can run unlocked. A second close of the handle gets ftInvalidHandle.
        openDevices().erase (device);
    }
    ftdi_usb_close (device->context);
    ftdi_free (device->context);
    delete device;
    return ftOk;
}

FT_STATUS FT_SetBaudRate (FT_HANDLE handle, uint32_t baudRate)
{
    return withDevice (handle, [&] (FtDevice& d) { return fromLibftdi (ftdi_set_baudrate (d.context, (int) baudRate)); });
}

FT_STATUS FT_SetDataCharacteristics (FT_HANDLE handle, uint8_t wordLength, uint8_t stopBits, uint8_t parity)
{
    // Bad arguments still go through withDevice, so an unknown handle is reported as such first.
    // The limit on parity also keeps the cast below within the enum.
    if ((wordLength != ftWordLength7 && wordLength != ftWordLength8) || (stopBits != ftStopBits1 && stopBits != ftStopBits2)
        || parity > 4)
        return withDevice (handle, [] (FtDevice&) { return (FT_STATUS) ftInvalidParameter; });

    return withDevice (handle, [&] (FtDevice& d) {
        const auto bits = wordLength == ftWordLength7 ? BITS_7 : BITS_8;
        const auto stop = stopBits == ftStopBits2 ? STOP_BIT_2 : STOP_BIT_1;
        const auto par = (ftdi_parity_type) parity; // none, odd, even, mark, space in both encodings
        const FT_STATUS status = fromLibftdi (ftdi_set_line_property (d.context, bits, stop, par));
        // Remembered only on success, so that a later break call repeats the format that is really
        // in force.
        if (status == ftOk)
        {
            d.bits = bits;
            d.stopBits = stop;
            d.parity = par;
        }
        return status;
    });
}

FT_STATUS FT_SetFlowControl (FT_HANDLE handle, uint16_t flowControl, uint8_t xon, uint8_t xoff)
{
    return withDevice (handle, [&] (FtDevice& d) {
        switch (flowControl)
        {
            case ftFlowNone: return fromLibftdi (ftdi_setflowctrl (d.context, SIO_DISABLE_FLOW_CTRL));
            case ftFlowRtsCts: return fromLibftdi (ftdi_setflowctrl (d.context, SIO_RTS_CTS_HS));
            case ftFlowDtrDsr: return fromLibftdi (ftdi_setflowctrl (d.context, SIO_DTR_DSR_HS));
            case ftFlowXonXoff: return fromLibftdi (ftdi_setflowctrl_xonxoff (d.context, xon, xoff));
            default: return (FT_STATUS) ftInvalidParameter;
        }
    });
}

FT_STATUS FT_SetTimeouts (FT_HANDLE handle, uint32_t readTimeoutMs, uint32_t writeTimeoutMs)
{
    return withDevice (handle, [&] (FtDevice& d) {
        // Capped at ten minutes before the conversion: 0xFFFFFFFF would otherwise turn into a
        // negative int. The read value is used twice, as libftdi's limit for a single USB transfer
        // and as FT_Read's limit for the whole request.
        d.readTimeoutMs = (int) std::min<uint32_t> (readTimeoutMs, 600000);
        d.context->usb_read_timeout = d.readTimeoutMs;
        d.context->usb_write_timeout = (int) std::min<uint32_t> (writeTimeoutMs, 600000);
        return (FT_STATUS) ftOk;
    });
}

FT_STATUS FT_SetLatencyTimer (FT_HANDLE handle, uint8_t latencyMs)
{
    return withDevice (handle, [&] (FtDevice& d) {
        // Zero is refused here; the type already limits the value to 255.
        if (latencyMs < 1)
            return (FT_STATUS) ftInvalidParameter;
        return fromLibftdi (ftdi_set_latency_timer (d.context, latencyMs));
    });
}

FT_STATUS FT_Purge (FT_HANDLE handle, uint32_t mask)
{
    return withDevice (handle, [&] (FtDevice& d) {
        if ((mask & ftPurgeReceive) != 0)
        {
            // Bytes already fetched must go as well, or the next FT_Read would return data from
            // before the purge.
            d.received.clear();
            if (ftdi_tciflush (d.context) < 0)
                return (FT_STATUS) ftIoError;
        }
        if ((mask & ftPurgeTransmit) != 0 && ftdi_tcoflush (d.context) < 0)
            return (FT_STATUS) ftIoError;
        return (FT_STATUS) ftOk;
    });
}

// libftdi has no background reader to pause: these only check the handle.
FT_STATUS FT_StopInTask (FT_HANDLE handle)
{
    return withDevice (handle, [] (FtDevice&) { return (FT_STATUS) ftOk; });
}

FT_STATUS FT_RestartInTask (FT_HANDLE handle)
{
    return withDevice (handle, [] (FtDevice&) { return (FT_STATUS) ftOk; });
}

FT_STATUS FT_SetBreakOn (FT_HANDLE handle)
{
    // Until FT_SetDataCharacteristics succeeds, this sends the FtDevice defaults: 8 data bits, 1
    // stop bit, no parity.
    return withDevice (handle, [] (FtDevice& d) {
        return fromLibftdi (ftdi_set_line_property2 (d.context, d.bits, d.stopBits, d.parity, BREAK_ON));
    });
}

FT_STATUS FT_SetBreakOff (FT_HANDLE handle)
{
    return withDevice (handle, [] (FtDevice& d) {
        return fromLibftdi (ftdi_set_line_property2 (d.context, d.bits, d.stopBits, d.parity, BREAK_OFF));
    });
}

FT_STATUS FT_Write (FT_HANDLE handle, const void* data, uint32_t size, uint32_t* written)
{
    // libftdi takes the size as an int, hence the upper limit.
    if (written == nullptr || (data == nullptr && size > 0) || size > 0x7FFFFFFF)
        return withDevice (handle, [] (FtDevice&) { return (FT_STATUS) ftInvalidParameter; });

    return withDevice (handle, [&] (FtDevice& d) {
        *written = 0;
        // The count was zeroed beforehand, so a failed transfer reports 0 bytes written.
        const int result = ftdi_write_data (d.context, static_cast<const unsigned char*> (data), (int) size);
        if (result < 0)
            return (FT_STATUS) ftIoError;
        *written = (uint32_t) result;
        return (FT_STATUS) ftOk;
    });
}

// Running out of time is not an error: asked for 10 bytes with 6 arrived by the deadline, it
// returns those 6 with ftOk. The registry lock is held during the wait, so other threads' calls,
// FT_Close included, go on after it.
FT_STATUS FT_Read (FT_HANDLE handle, void* data, uint32_t size, uint32_t* bytesRead)
{
    if (bytesRead == nullptr || (data == nullptr && size > 0))
        return withDevice (handle, [] (FtDevice&) { return (FT_STATUS) ftInvalidParameter; });

    return withDevice (handle, [&] (FtDevice& d) {
        *bytesRead = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (d.readTimeoutMs);
        // Skipped when the queue already holds enough, or when size is 0. If a fetch fails, what
        // was queued stays there for a later read.
        while (d.received.size() < size)
        {
            if (! fetch (d))
                return (FT_STATUS) ftIoError;
            // Tested after the fetch, so even a timeout of 0 asks the chip once.
            if (d.received.size() >= size || std::chrono::steady_clock::now() >= deadline)
                break;
            // Keeps the loop from polling the chip without a break while nothing arrives.
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        const size_t n = std::min<size_t> (size, d.received.size());
        std::copy (d.received.begin(), d.received.begin() + (long) n, static_cast<uint8_t*> (data));
        // Only what was copied is removed; the surplus keeps its order for the next read.
        d.received.erase (d.received.begin(), d.received.begin() + (long) n);
        *bytesRead = (uint32_t) n;
        return (FT_STATUS) ftOk;
    });
}

FT_STATUS FT_GetQueueStatus (FT_HANDLE handle, uint32_t* bytesWaiting)
{
    if (bytesWaiting == nullptr)
        return withDevice (handle, [] (FtDevice&) { return (FT_STATUS) ftInvalidParameter; });

    return withDevice (handle, [&] (FtDevice& d) {
        // The count is found by actually reading the bytes in; they stay queued, so asking again
        // does not lose them.
        if (! fetch (d))
            return (FT_STATUS) ftIoError;
        *bytesWaiting = (uint32_t) d.received.size();
        return (FT_STATUS) ftOk;
    });
}
