/*
 * Drives the real device class over a pseudo-terminal that plays the widget, comparing the bytes
 * that arrive with the expected ones. Each case first opens the device with InitDriver, then
 * writes a frame and reads it back at the other end.
 */
#include "PtyWidget.h"

#include <gtest/gtest.h>

namespace
{
using fake::Bytes;

class PtyDevice : public ::testing::Test
{
protected:
    PtyWidget widget;
    fake::Log log;
    std::unique_ptr<UsbDmxDevice> device;

    void SetUp() override
    {
        ASSERT_TRUE (widget.ok());
        device = std::make_unique<UsbDmxDevice> (widget.ports(), widget.waits (log));
    }

    // Closes the device while the widget and the log it uses still exist.
    void TearDown() override { device.reset(); }
};
}

TEST_F (PtyDevice, ProbeSerialNumberAndSendDmxAreByteExact)
{
    // The decimal digits 3456 match the serial number 0x3456.
    ASSERT_EQ (device->InitDriver (false, 3456), 0x3456u);
    ASSERT_TRUE (device->usingSerialDevices());

    const Bytes expected { 0x7E, 0x03, 0x02, 0x00, 0x00, 0x00, 0xE7, 0x7E, 0x0A, 0x02, 0x00, 0x00, 0x00, 0xE7 };
    EXPECT_EQ (widget.received, expected);

    uint8_t channels[512];
    // The pattern repeats every 251 channels, not 256, so a shifted block shows.
    for (int i = 0; i < 512; ++i)
        channels[i] = (uint8_t) (i % 251);
    const Bytes frame = ProWidget::sendDmx (channels);
    uint32_t written = 0;
    ASSERT_EQ (device->FtWrite (frame.data(), (uint32_t) frame.size(), written), 0u);
    // 513 data bytes and 5 of framing.
    EXPECT_EQ (written, 518u);
    EXPECT_EQ (widget.readMaster (518), frame);

    device->KillDriver();
    EXPECT_FALSE (device->isOpen());
}

TEST_F (PtyDevice, OpenDmxSendsTheRawFrame)
{
    ASSERT_EQ (device->InitDriver (true, 0), 1234u);
    EXPECT_TRUE (widget.received.empty());

    Bytes frame (513);
    for (size_t i = 1; i < frame.size(); ++i)
        frame[i] = (uint8_t) (i * 3);
    device->setBreakOn();
    device->setBreakOff();
    uint32_t written = 0;
    ASSERT_EQ (device->FtWrite (frame.data(), 513, written), 0u);
    EXPECT_EQ (written, 513u);
    EXPECT_EQ (widget.readMaster (513), frame);
}
