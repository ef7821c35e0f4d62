/*
 * Finds, opens and talks to a USB DMX interface through an exchangeable port source and clock.
 * InitDriver lists the candidates and hands them one by one to tryCandidate, which leaves the port
 * open on success and closed otherwise. The port, the serial number and the collected reply bytes
 * are shared under deviceLock, while the waits of a search run without it, so other calls can get
 * in between. A requested stop stays set: it ends the running search and keeps later ones from
 * opening a candidate.
 */
#include "lighting/UsbDmxDevice.h"

#include <algorithm>

namespace
{
constexpr int settleMs = 100;
constexpr uint32_t ftdiReadTimeoutMs = 500;
constexpr uint8_t ftdiLatencyMs = 16;
constexpr int probeAttempts = 10;
constexpr int attemptStepMs = 5;
constexpr int openDmxReadyMs = 500;
constexpr int replyWaitMs = 500;
constexpr int probeReplyTries = 6;
constexpr int serialReplyTries = 5;
// The size of readBuffer and also the most that one ReceiveData call reads; the read limit must
// not outgrow the buffer.
constexpr uint32_t readChunk = 10000;

using Lock = std::lock_guard<std::recursive_mutex>;

// FtWrite passes the port's status on unchanged, so a caller that compares it with DmxDevice's
// code relies on the two being equal.
static_assert (DmxDevice::writeTimedOut == ftWriteTimedOut);
}

UsbDmxDevice::UsbDmxDevice()
    : UsbDmxDevice (std::make_unique<SystemUsbDmxPorts>(), std::make_unique<SystemDmxClock>())
{
}

UsbDmxDevice::UsbDmxDevice (std::unique_ptr<UsbDmxPortSource> p, std::unique_ptr<DmxClock> c)
    : ports (std::move (p)), clock (std::move (c)), readBuffer (readChunk)
{
}

UsbDmxDevice::~UsbDmxDevice()
{
    KillDriver();
}

// The lock is held for as long as fn runs, so KillDriver on another thread cannot destroy the port
// in the middle of a call.
template <typename Fn>
FT_STATUS UsbDmxDevice::withPort (Fn&& fn)
{
    Lock lock (deviceLock);
    return port != nullptr ? fn (*port) : ftInvalidHandle;
}

// A port that is already open is kept, and neither the mode nor requestedSerial is compared with
// it; a new search needs KillDriver first.
uint32_t UsbDmxDevice::InitDriver (bool openDmxMode, uint32_t requestedSerial)
{
    {
        Lock lock (deviceLock);
        if (port != nullptr)
            return sn;
    }

    const size_t candidates = stopRequested ? 0 : listCandidates();
    for (size_t i = 0; i < candidates && ! stopRequested; ++i)
    {
        // A stop that arrives while a candidate is being accepted discards it, and the KillDriver
        // after the loop closes its port.
        const uint32_t found = tryCandidate ((int) i, openDmxMode, requestedSerial);
        if (found != 0 && ! stopRequested)
            return found;
    }

    // A stop during the search leaves nothing open.
    KillDriver();
    return 0;
}

size_t UsbDmxDevice::listCandidates()
{
    Lock lock (deviceLock);
    serialPaths = ports->serialDevices();
    usingComDriver = ! serialPaths.empty();
    if (usingComDriver)
        return serialPaths.size();

    uint32_t count = 0;
    return ports->ftdiDeviceCount (count) == ftOk ? count : 0;
}

uint32_t UsbDmxDevice::tryCandidate (int index, bool openDmxMode, uint32_t requestedSerial)
{
    KillDriver();
    if (! openCandidate (index) || ! settle())
    {
        KillDriver();
        return 0;
    }

    // The waits grow by 5 ms per attempt. Attempt 4 waits 20 ms after each of the three reset
    // calls and 20 ms more when the write fails, 80 ms together.
    bool probed = false;
    for (int attempt = 1; attempt <= probeAttempts && ! probed && ! stopRequested; ++attempt)
    {
        const int stepMs = attemptStepMs * attempt;
        if (! resetReceiving (stepMs))
            continue;

        // Open-DMX mode sends no probe and does not look at requestedSerial: the first candidate
        // whose reset succeeds is taken and reported as openDmxSerial.
        if (openDmxMode)
        {
            // The result is not looked at: a box that cannot take it fails its first write.
            withPort ([] (UsbDmxPort& p) { return p.setDmxLine(); });
            if (! pause (openDmxReadyMs))
                break;
            Lock lock (deviceLock);
            sn = openDmxSerial;
            return sn;
        }

        probed = writeMessage (ProWidget::parametersRequest());
        if (! probed)
            pause (stepMs);
    }

    const uint32_t serial = probed ? identify() : 0;
    if (probed)
    {
        // The number is recorded even when it is 0 or turned down below, so serialNumber() can
        // name a device that was closed again.
        Lock lock (deviceLock);
        sn = serial;
    }
    // A requested serial of 0 accepts any identified device. Otherwise the printed form is
    // compared, while the raw number is returned.
    if (serial != 0 && (requestedSerial == 0 || requestedSerial == ProWidget::printedSerialNumber (serial)))
        return serial;

    KillDriver();
    return 0;
}

bool UsbDmxDevice::openCandidate (int index)
{
    Lock lock (deviceLock);
    port = usingComDriver ? ports->openSerial (serialPaths[(size_t) index]) : ports->openFtdi (index);
    // Bytes left by an earlier device are no reply of this one.
    replies.clear();
    return port != nullptr;
}

bool UsbDmxDevice::settle()
{
    // The results are not looked at: a device that cannot take them fails the probe.
    if (! pause (settleMs))
        return false;
    withPort ([] (UsbDmxPort& p) { return p.setTimeouts (ftdiReadTimeoutMs, usbWriteDeadlineMs); });
    if (! pause (settleMs))
        return false;
    withPort ([] (UsbDmxPort& p) { return p.setLatencyTimer (ftdiLatencyMs); });
    return pause (settleMs);
}

bool UsbDmxDevice::resetReceiving (int stepMs)
{
    // The pause follows a call that succeeded; a failed call ends the attempt at once and
    // tryCandidate starts the next one with a longer step.
    for (auto call : { &UsbDmxPort::stopReceiving, &UsbDmxPort::purgeBuffers, &UsbDmxPort::restartReceiving })
        if (withPort ([call] (UsbDmxPort& p) { return (p.*call)(); }) != ftOk || ! pause (stepMs))
            return false;
    return true;
}

uint32_t UsbDmxDevice::identify()
{
    // One buffer takes both replies in turn, so parametersReplySize must not be smaller than
    // serialNumberReplySize.
    uint8_t payload[ProWidget::parametersReplySize] = {};
    if (! awaitReply (ProWidget::labelGetParameters, ProWidget::parametersReplySize, probeReplyTries, true, payload))
    {
        pause (replyWaitMs);
        return 0;
    }
    if (! writeMessage (ProWidget::serialNumberRequest()))
        return 0;
    if (! awaitReply (ProWidget::labelGetSerialNumber, ProWidget::serialNumberReplySize, serialReplyTries, false, payload))
    {
        pause (replyWaitMs);
        return 0;
    }
    return ProWidget::serialNumberFromReply (payload);
}

bool UsbDmxDevice::awaitReply (uint8_t label, uint32_t count, int tries, bool waitBeforeFirst, uint8_t* payload)
{
    // With waitBeforeFirst, 6 tries wait up to 6 x 500 ms = 3 s; without it the first look is
    // immediate and 5 tries wait up to 2 s.
    for (int t = 0; t < tries; ++t)
    {
        if ((t > 0 || waitBeforeFirst) && ! pause (replyWaitMs))
            return false;
        if (ReceiveData (label, payload, count) == (int16_t) count)
            return true;
    }
    return false;
}

bool UsbDmxDevice::writeMessage (const std::vector<uint8_t>& message)
{
    // A write that reports success but took fewer bytes than the message counts as failed.
    uint32_t written = 0;
    return FtWrite (message.data(), (uint32_t) message.size(), written) == ftOk && written == message.size();
}

bool UsbDmxDevice::pause (int ms)
{
    // The flag is tested on both sides of the sleep: a stop made earlier skips the wait, and one
    // made during it is reported as soon as the sleep ends.
    if (stopRequested)
        return false;
    clock->sleepMicroseconds ((int64_t) ms * 1000);
    return ! stopRequested;
}

void UsbDmxDevice::KillDriver()
{
    Lock lock (deviceLock);
    port.reset();
}

bool UsbDmxDevice::isOpen() const
{
    Lock lock (deviceLock);
    return port != nullptr;
}

uint32_t UsbDmxDevice::FtWrite (const uint8_t* data, uint32_t length, uint32_t& written)
{
    // Cleared first because withPort does not run the write when nothing is open.
    written = 0;
    return withPort ([&] (UsbDmxPort& p) { return p.write (data, length, written); });
}

void UsbDmxDevice::setBreakOn()
{
    withPort ([] (UsbDmxPort& p) { return p.setBreak (true); });
}

void UsbDmxDevice::setBreakOff()
{
    withPort ([] (UsbDmxPort& p) { return p.setBreak (false); });
}

int16_t UsbDmxDevice::ReceiveData (uint16_t label, uint8_t* buffer, uint32_t count)
{
    Lock lock (deviceLock);
    if (port == nullptr)
        return -1;

    // Bytes beyond readChunk wait for the next call. A failed query or read is not reported; the
    // bytes collected so far are still searched for the label.
    uint32_t waiting = 0;
    if (port->bytesWaiting (waiting) == ftOk && waiting > 0)
    {
        uint32_t got = 0;
        if (port->read (readBuffer.data(), std::min (waiting, readChunk), got) == ftOk)
            replies.append (readBuffer.data(), got);
    }
    return (int16_t) replies.take (label, buffer, count);
}

void UsbDmxDevice::requestStop()
{
    // The flag goes first, so that a pause woken by the interrupt already finds it set.
    stopRequested = true;
    clock->interrupt();
}

uint32_t UsbDmxDevice::serialNumber() const
{
    Lock lock (deviceLock);
    return sn;
}

bool UsbDmxDevice::usingSerialDevices() const
{
    Lock lock (deviceLock);
    return usingComDriver;
}
