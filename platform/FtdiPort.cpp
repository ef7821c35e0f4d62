#include "platform/FtdiPort.h"


std::unique_ptr<FtdiPort> FtdiPort::open (int index)
{
    FT_HANDLE handle = nullptr;
    if (FT_Open (index, &handle) != ftOk)
        return nullptr;
    return std::unique_ptr<FtdiPort> (new FtdiPort (handle));
}

FtdiPort::~FtdiPort()
{
    FT_Close (handle);
}

FT_STATUS FtdiPort::setTimeouts (uint32_t readMs, uint32_t writeMs) { return FT_SetTimeouts (handle, readMs, writeMs); }
FT_STATUS FtdiPort::setLatencyTimer (uint8_t ms) { return FT_SetLatencyTimer (handle, ms); }
FT_STATUS FtdiPort::stopReceiving() { return FT_StopInTask (handle); }
FT_STATUS FtdiPort::purgeBuffers() { return FT_Purge (handle, ftPurgeReceive | ftPurgeTransmit); }
FT_STATUS FtdiPort::restartReceiving() { return FT_RestartInTask (handle); }

FT_STATUS FtdiPort::setDmxLine()
{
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
    return FT_Write (handle, data, size, &written);
}

FT_STATUS FtdiPort::bytesWaiting (uint32_t& count) { return FT_GetQueueStatus (handle, &count); }
FT_STATUS FtdiPort::read (uint8_t* data, uint32_t size, uint32_t& got) { return FT_Read (handle, data, size, &got); }
FT_STATUS FtdiPort::setBreak (bool on) { return on ? FT_SetBreakOn (handle) : FT_SetBreakOff (handle); }
