#include "PtyWidget.h"

#include "lighting/DmxHandler.h"
#include "support/DmxDriverFakes.h"

#include <gtest/gtest.h>

// The driver thread's loop with the real device layer on a pseudo-terminal widget: the failed
// first write leads to a search at the 75th pass, which identifies the widget; from then on every
// pass writes one send-DMX message of the current values.
TEST (UsbDmxDriverOverPty, ReconnectFindsTheWidgetAndFramesFollow)
{
    PtyWidget widget;
    ASSERT_TRUE (widget.ok());
    fake::Log searchLog;

    DmxChannelArrays arrays (1);
    arrays.values[0] = 10;
    arrays.values[200] = 128;
    arrays.values[511] = 255;

    auto clock = std::make_unique<FakeDmxClock>();
    FakeDmxClock* driverClock = clock.get();
    DmxDriverDependencies deps;
    deps.arrays = &arrays;
    deps.clock = std::move (clock);
    deps.device = std::make_unique<UsbDmxDevice> (widget.ports(), widget.waits (searchLog));
    DmxHandler driver (std::move (deps));
    driver.hwSerial = 3456;

    // The start delay is 30 sleeps; then one sleep ends each pass.
    constexpr int passes = 80;
    driverClock->onSleep = [&] {
        if ((int) driverClock->sleeps.size() - 30 >= passes)
            driver.signalThreadShouldExit();
    };
    driver.run();

    EXPECT_EQ (driver.connectedSerial.load(), 0x3456u);
    EXPECT_FALSE (driver.writeFailed.load());
    EXPECT_EQ (driver.getStatusText(), "Timeout:USB connected!");
    EXPECT_EQ (widget.received, (fake::Bytes { 0x7E, 0x03, 0x02, 0x00, 0x00, 0x00, 0xE7,
                                               0x7E, 0x0A, 0x02, 0x00, 0x00, 0x00, 0xE7 }));

    // Passes 75 to 80 each sent the values.
    const fake::Bytes frame = ProWidget::sendDmx (arrays.values.data());
    const fake::Bytes sent = widget.readMaster (6 * frame.size());
    ASSERT_EQ (sent.size(), 6 * frame.size());
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ (fake::Bytes (sent.begin() + (long) (i * frame.size()), sent.begin() + (long) ((i + 1) * frame.size())), frame)
            << "frame " << i;
}
