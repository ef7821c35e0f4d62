/*
 * Checks the driver calls at their error edges, so it runs with no interface attached. The first
 * test takes the reported device count and uses it as an index just past the list; the second
 * sends null and a foreign pointer through a table of calls. Output variables start at values a
 * call would have to overwrite, which shows whether it wrote to them.
 */
#include "platform/FtdiD2xx.h"

#include <gtest/gtest.h>

#include <functional>

// No box is attached on the build machines: the listing works and finds nothing to open.
TEST (FtdiD2xx, ListsDevicesWithoutErrorAndCannotOpenPastTheList)
{
    // A start value far above any real count, so the comparison below fails if the call reports
    // success without storing one.
    uint32_t count = 12345;
    ASSERT_EQ (FT_ListDevices (&count, ftListNumberOnly), ftOk);
    EXPECT_LT (count, 12345u);

    // Starts non-null, so the null check shows that a failed open clears the handle.
    FT_HANDLE handle = &count;
    EXPECT_EQ (FT_Open ((int) count, &handle), ftDeviceNotFound);
    EXPECT_EQ (handle, nullptr);
    EXPECT_EQ (FT_Open (-1, &handle), ftDeviceNotFound);

    EXPECT_EQ (FT_ListDevices (&count, 0), ftInvalidParameter);
    EXPECT_EQ (FT_ListDevices (nullptr, ftListNumberOnly), ftInvalidParameter);
}

TEST (FtdiD2xx, RefusesNullAndForeignHandles)
{
    int notADevice = 0;
    uint8_t buffer[8] = {};
    uint32_t n = 77;

    // The last three lambdas capture n by reference, so the check after the loop notices a refused
    // call that still stored a byte count.
    const std::pair<const char*, std::function<FT_STATUS (FT_HANDLE)>> calls[] = {
        { "Close", [] (FT_HANDLE h) { return FT_Close (h); } },
        { "SetBaudRate", [] (FT_HANDLE h) { return FT_SetBaudRate (h, 250000); } },
        { "SetDataCharacteristics", [] (FT_HANDLE h) { return FT_SetDataCharacteristics (h, 8, 2, 0); } },
        { "SetFlowControl", [] (FT_HANDLE h) { return FT_SetFlowControl (h, ftFlowNone, 0, 0); } },
        { "SetTimeouts", [] (FT_HANDLE h) { return FT_SetTimeouts (h, 500, 500); } },
        { "SetLatencyTimer", [] (FT_HANDLE h) { return FT_SetLatencyTimer (h, 16); } },
        { "Purge", [] (FT_HANDLE h) { return FT_Purge (h, ftPurgeReceive | ftPurgeTransmit); } },
        { "StopInTask", [] (FT_HANDLE h) { return FT_StopInTask (h); } },
        { "RestartInTask", [] (FT_HANDLE h) { return FT_RestartInTask (h); } },
        { "SetBreakOn", [] (FT_HANDLE h) { return FT_SetBreakOn (h); } },
        { "SetBreakOff", [] (FT_HANDLE h) { return FT_SetBreakOff (h); } },
        { "Write", [&] (FT_HANDLE h) { return FT_Write (h, buffer, sizeof (buffer), &n); } },
        { "Read", [&] (FT_HANDLE h) { return FT_Read (h, buffer, sizeof (buffer), &n); } },
        { "GetQueueStatus", [&] (FT_HANDLE h) { return FT_GetQueueStatus (h, &n); } },
    };

    for (const auto& [name, call] : calls)
    {
        SCOPED_TRACE (name);
        EXPECT_EQ (call (nullptr), ftInvalidHandle);
        EXPECT_EQ (call (&notADevice), ftInvalidHandle);
    }
    EXPECT_EQ (notADevice, 0);
    EXPECT_EQ (n, 77u);
}
