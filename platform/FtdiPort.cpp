/*
 * Puts the port interface on top of the D2XX-style calls, passing each one the handle that open
 * obtained and the destructor closes. Statuses go back to the caller as they came, except in
 * write, which uses the remembered write timeout to tell a timeout from a real I/O error.
 */
#include "platform/FtdiPort.h"

#include <chrono>


std::unique_ptr<FtdiPort> FtdiPort::open (int index)
{
    FT_HANDLE handle = nullptr;
    if (FT_Open (index, &handle) != ftOk)
        return nullptr;
    auto port = std::unique_ptr<FtdiPort> (new FtdiPort (handle));
    port->setTimeouts (500, usbWriteDeadlineMs);
    return port;
}

FtdiPort::~FtdiPort()
{
    FT_Close (handle);
}

FT_STATUS FtdiPort::setTimeouts (uint32_t readMs, uint32_t writeMs)
{
    const FT_STATUS status = FT_SetTimeouts (handle, readMs, writeMs);
    // write measures elapsed time against this value, so a refused timeout must not replace it.
    if (status == ftOk)
        writeTimeoutMs = writeMs;
    return status;
}
FT_STATUS FtdiPort::setLatencyTimer (uint8_t ms) { return FT_SetLatencyTimer (handle, ms); }
FT_STATUS FtdiPort::stopReceiving() { return FT_StopInTask (handle); }
FT_STATUS FtdiPort::purgeBuffers() { return FT_Purge (handle, ftPurgeReceive | ftPurgeTransmit); }
FT_STATUS FtdiPort::restartReceiving() { return FT_RestartInTask (handle); }

FT_STATUS FtdiPort::setDmxLine()
{
    // The three settings are all sent before a status is looked at, so a refused baud rate does
    // not hold back the other two; the first failure in this order is returned.
    const FT_STATUS statuses[] = { FT_SetBaudRate (handle, 250000),
                                   FT_SetDataCharacteristics (handle, ftWordLength8, ftStopBits2, ftParityNone),
                                   FT_SetFlowControl (handle, ftFlowNone, 0, 0) };
    for (FT_STATUS status : statuses)
        if (status != ftOk)
            return status;
    return ftOk;
}

FT_STATUS FtdiPort::write (const uint8_t* data, uint32_t size, uint32_t& written)
{
    // The layer below reports a write that ran into its timeout as short or as an I/O error.
    const auto started = std::chrono::steady_clock::now();
    const FT_STATUS status = FT_Write (handle, data, size, &written);
    if (status == ftOk && written == size)
        return ftOk;
    const auto took = std::chrono::steady_clock::now() - started;
    // With a 100 ms timeout, 200 of 513 bytes taken with ftOk is a timeout, and so is ftIoError
    // after 100 ms; ftIoError after 3 ms is returned unchanged.
    if (status == ftOk || (status == ftIoError && took >= std::chrono::milliseconds (writeTimeoutMs)))
        return ftWriteTimedOut;
    return status;
}

FT_STATUS FtdiPort::bytesWaiting (uint32_t& count) { return FT_GetQueueStatus (handle, &count); }
FT_STATUS FtdiPort::read (uint8_t* data, uint32_t size, uint32_t& got) { return FT_Read (handle, data, size, &got); }
FT_STATUS FtdiPort::setBreak (bool on) { return on ? FT_SetBreakOn (handle) : FT_SetBreakOff (handle); }
