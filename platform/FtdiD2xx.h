#pragma once

#include <cstdint>

// The calls of FTDI's D2XX driver API that the DMX driver uses, implemented over libftdi1.
// Every call returns a status, 0 on success; a null handle, or one these functions did not open
// (or already closed), is refused with ftInvalidHandle and has no other effect.

using FT_HANDLE = void*;
using FT_STATUS = uint32_t;

enum FtStatus : FT_STATUS
{
    ftOk = 0,
    ftInvalidHandle = 1,
    ftDeviceNotFound = 2,
    ftDeviceNotOpened = 3,
    ftIoError = 4,
    ftInvalidParameter = 6,
    ftOtherError = 18,
    // Our own, beyond the driver's list: a write that did not finish within its deadline.
    ftWriteTimedOut = 0x100
};

constexpr uint32_t ftListNumberOnly = 0x80000000u;
constexpr uint32_t ftPurgeReceive = 1;
constexpr uint32_t ftPurgeTransmit = 2;

constexpr uint8_t ftWordLength7 = 7;
constexpr uint8_t ftWordLength8 = 8;
constexpr uint8_t ftStopBits1 = 0;
constexpr uint8_t ftStopBits2 = 2;
constexpr uint8_t ftParityNone = 0;
constexpr uint16_t ftFlowNone = 0x0000;
constexpr uint16_t ftFlowRtsCts = 0x0100;
constexpr uint16_t ftFlowDtrDsr = 0x0200;
constexpr uint16_t ftFlowXonXoff = 0x0400;

// Only the device count is supported: flags must be ftListNumberOnly.
FT_STATUS FT_ListDevices (uint32_t* numDevices, uint32_t flags);
FT_STATUS FT_Open (int deviceIndex, FT_HANDLE* handle);
FT_STATUS FT_Close (FT_HANDLE handle);

FT_STATUS FT_SetBaudRate (FT_HANDLE handle, uint32_t baudRate);
FT_STATUS FT_SetDataCharacteristics (FT_HANDLE handle, uint8_t wordLength, uint8_t stopBits, uint8_t parity);
FT_STATUS FT_SetFlowControl (FT_HANDLE handle, uint16_t flowControl, uint8_t xon, uint8_t xoff);
FT_STATUS FT_SetTimeouts (FT_HANDLE handle, uint32_t readTimeoutMs, uint32_t writeTimeoutMs);
FT_STATUS FT_SetLatencyTimer (FT_HANDLE handle, uint8_t latencyMs);
FT_STATUS FT_Purge (FT_HANDLE handle, uint32_t mask);
FT_STATUS FT_StopInTask (FT_HANDLE handle);
FT_STATUS FT_RestartInTask (FT_HANDLE handle);
FT_STATUS FT_SetBreakOn (FT_HANDLE handle);
FT_STATUS FT_SetBreakOff (FT_HANDLE handle);

FT_STATUS FT_Write (FT_HANDLE handle, const void* data, uint32_t size, uint32_t* written);
// Waits up to the read timeout for `size` bytes; fewer bytes on timeout is still ftOk.
FT_STATUS FT_Read (FT_HANDLE handle, void* data, uint32_t size, uint32_t* bytesRead);
FT_STATUS FT_GetQueueStatus (FT_HANDLE handle, uint32_t* bytesWaiting);
