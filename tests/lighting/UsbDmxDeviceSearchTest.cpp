/*
 * Checks how a USB DMX interface is searched for, identified, opened and closed, with fake ports
 * and waits that write each step into one log. Most cases describe boxes, put them into the serial
 * or FTDI list, call InitDriver and compare the log, so the exact order and the waiting times are
 * tested without real time passing. The last two use the real clock and the machine's own ports.
 */
#include "FakeUsbDmxPorts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <future>
#include <thread>

namespace
{
using fake::Box;
using fake::Log;

class UsbDmxSearch : public ::testing::Test
{
protected:
    Log log;
    std::deque<Box> boxes; // outlive the device, which may keep one open
    // The device owns both fakes; these pointers let a case change the lists or hook the waits and
    // are valid only while the device lives.
    fake::Ports* ports = nullptr;
    fake::Waits* waits = nullptr;
    std::unique_ptr<UsbDmxDevice> device;

    void SetUp() override
    {
        auto p = std::make_unique<fake::Ports> (log);
        auto w = std::make_unique<fake::Waits> (log);
        // Taken before the moves below, which leave p and w empty.
        ports = p.get();
        waits = w.get();
        device = std::make_unique<UsbDmxDevice> (std::move (p), std::move (w));
    }

    Box& newBox()
    {
        // Adding to the end of a deque leaves references to its earlier elements valid, so a case
        // can hold several boxes at once.
        return boxes.emplace_back();
    }

    // The log entries that start with prefix, in order.
    std::vector<std::string> only (const std::string& prefix) const
    {
        // The prefix has to stand at the very start, so "open" does not pick up "cannot open".
        std::vector<std::string> picked;
        for (const std::string& entry : log)
            if (entry.rfind (prefix, 0) == 0)
                picked.push_back (entry);
        return picked;
    }

    // What the log shows between opening an interface and the first attempt to probe it.
    static Log settling()
    {
        return { "sleep 100", "timeouts 500/100", "sleep 100", "latency 16", "sleep 100" };
    }
};

const std::string probe = "write 7E 03 02 00 00 00 E7";
const std::string serialRequest = "write 7E 0A 02 00 00 00 E7";
}

TEST_F (UsbDmxSearch, SerialDevicesComeFirstAndAreTriedInOrder)
{
    Box& silent = newBox();
    Box& answering = newBox();
    Box& ftdiBox = newBox();
    silent.answersProbe = false;
    ports->serial = { { "/dev/ttyUSB0", &silent }, { "/dev/ttyUSB1", &answering } };
    // Present but never opened, as the search ends with a serial device.
    ports->ftdi = { &ftdiBox };

    EXPECT_EQ (device->InitDriver (false, 0), 0x3456u);
    EXPECT_TRUE (device->usingSerialDevices());
    EXPECT_TRUE (device->isOpen());
    EXPECT_EQ (only ("open"), (Log { "open /dev/ttyUSB0", "open /dev/ttyUSB1" }));
    EXPECT_EQ (silent.closes, 1);
    EXPECT_EQ (answering.closes, 0);

    // An open device is reported again without a new search.
    log.clear();
    EXPECT_EQ (device->InitDriver (false, 0), 0x3456u);
    EXPECT_TRUE (log.empty());

    // The second call finds nothing open, so the box is closed once.
    device->KillDriver();
    device->KillDriver();
    EXPECT_EQ (answering.closes, 1);
    EXPECT_FALSE (device->isOpen());
}

TEST_F (UsbDmxSearch, WithoutCandidatesReturnsAtOnce)
{
    EXPECT_EQ (device->InitDriver (false, 0), 0u);
    EXPECT_FALSE (device->usingSerialDevices());

    Box& box = newBox();
    ports->ftdi = { &box };
    ports->listStatus = ftIoError; // a listing error ends the search
    EXPECT_EQ (device->InitDriver (false, 0), 0u);
    // The listed box was not even opened.
    EXPECT_TRUE (log.empty());
    EXPECT_EQ (waits->elapsedMs, 0);
}

TEST_F (UsbDmxSearch, InterfaceRefusingTheProbeIsClosedAfterTenAttempts)
{
    Box& box = newBox();
    box.probeWriteFails = true;
    ports->ftdi = { &box };

    EXPECT_EQ (device->InitDriver (false, 0), 0u);

    Log expected { "open ftdi 0" };
    for (const std::string& entry : settling())
        expected.push_back (entry);
    // Attempt n waits 5 * n ms after each of its four steps, from 5 ms up to 50 ms. The probe is
    // logged although its write fails.
    for (int attempt = 1; attempt <= 10; ++attempt)
    {
        const std::string step = "sleep " + std::to_string (5 * attempt);
        for (const std::string& entry : { std::string ("stop"), step, std::string ("purge"), step, std::string ("restart"), step,
                                          probe, step })
            expected.push_back (entry);
    }
    expected.push_back ("close ftdi 0");
    EXPECT_EQ (log, expected);
    EXPECT_FALSE (device->isOpen());
}

TEST_F (UsbDmxSearch, SilentInterfacesAreClosedAndTheNextOneTried)
{
    Box& noReply = newBox();
    Box& noSerial = newBox();
    Box& good = newBox();
    noReply.answersProbe = false;
    noSerial.hasSerial = false;
    // Lowest byte first: 78 56 34 12 is 0x12345678.
    good.serialReply = { 0x78, 0x56, 0x34, 0x12 };
    ports->ftdi = { &noReply, &noSerial, &good };

    EXPECT_EQ (device->InitDriver (false, 0), 0x12345678u);

    // No probe reply: 500 ms, then six tries 500 ms apart, then 500 ms more before closing.
    const auto firstClose = std::find (log.begin(), log.end(), "close ftdi 0");
    const auto firstProbe = std::find (log.begin(), log.end(), probe);
    ASSERT_NE (firstClose, log.end());
    // One wait, five between the six tries and one before closing make seven. The range starts
    // after the probe, so it also shows that the probe is not sent again.
    EXPECT_EQ (Log (firstProbe + 1, firstClose), Log (7, "sleep 500"));

    // No serial-number reply: the probe is answered at the first try, then five tries for the
    // serial number, the first at once, then 500 ms more before closing.
    const auto secondClose = std::find (log.begin(), log.end(), "close ftdi 1");
    // Starts at the first box's close, so the request found is the one sent to the second box.
    const auto secondRequest = std::find (firstClose, log.end(), serialRequest);
    ASSERT_NE (secondRequest, log.end());
    // Four waits between the five tries and one before closing.
    EXPECT_EQ (Log (secondRequest + 1, secondClose), Log (5, "sleep 500"));
    EXPECT_EQ (*(secondRequest - 1), "sleep 500");
    EXPECT_EQ (*(secondRequest - 2), probe);

    EXPECT_EQ (device->serialNumber(), 0x12345678u);
    // The two silent boxes are closed once each and the good one stays open.
    EXPECT_EQ (noReply.closes + noSerial.closes + good.closes, 2);
}

TEST_F (UsbDmxSearch, RequestedSerialIsComparedWithThePrintedNumber)
{
    // The request is decimal and its digits are read as hexadecimal: 3456 stands for 0x3456, 3457
    // does not match, and 0 accepts any number.
    struct Case { uint32_t requested; uint32_t result; bool open; };
    for (const Case& c : { Case { 3456, 0x3456, true }, Case { 3457, 0, false }, Case { 0, 0x3456, true } })
    {
        SCOPED_TRACE (c.requested);
        Box& box = newBox();
        ports->serial = { { "/dev/ttyUSB0", &box } };
        EXPECT_EQ (device->InitDriver (false, c.requested), c.result);
        EXPECT_EQ (device->isOpen(), c.open);
        // Holds for the mismatch too: the number read stays available after the box has been
        // closed.
        EXPECT_EQ (device->serialNumber(), 0x3456u);
        device->KillDriver();
        // On a mismatch the search has closed the box already and KillDriver adds nothing;
        // otherwise KillDriver closes it.
        EXPECT_EQ (box.closes, 1);
    }
}

TEST_F (UsbDmxSearch, RequestOfZeroTakesTheFirstInterfaceThatAnswers)
{
    Box& wrongLabel = newBox();
    Box& first = newBox();
    Box& second = newBox();
    wrongLabel.answersProbe = false;
    // A different number, so that the result tells which of the two boxes was taken.
    second.serialReply = { 0x11, 0x11, 0, 0 };
    ports->ftdi = { &wrongLabel, &first, &second };

    EXPECT_EQ (device->InitDriver (false, 0), 0x3456u);
    EXPECT_EQ (only ("open"), (Log { "open ftdi 0", "open ftdi 1" }));
}

TEST_F (UsbDmxSearch, OpenDmxBoxSwitchesToDmxTimingAndReports1234)
{
    for (bool serialPath : { false, true })
    {
        SCOPED_TRACE (serialPath ? "serial device" : "FTDI list");
        log.clear();
        Box& unopenable = newBox();
        Box& box = newBox();
        unopenable.opens = false;
        if (serialPath)
            ports->serial = { { "/dev/ttyUSB0", &unopenable }, { "/dev/ttyUSB1", &box } };
        else
            ports->ftdi = { &unopenable, &box };

        // The requested number plays no part in this mode, and the result is the fixed 1234.
        EXPECT_EQ (device->InitDriver (true, 3456), 1234u);
        // Nothing is written during the search, neither a probe nor a serial number request: a box
        // that opens is accepted.
        EXPECT_TRUE (only ("write").empty());
        const auto line = std::find (log.begin(), log.end(), "dmx line");
        ASSERT_NE (line, log.end());
        EXPECT_EQ (*(line - 1), "sleep 5"); // after the first attempt's receive reset
        EXPECT_EQ (*(line + 1), "sleep 500");
        // The wait is the last step; the search leaves the line quiet.
        EXPECT_EQ (line + 2, log.end());

        // The frame of the driver thread: break on, break off, start code and 512 channels.
        log.clear();
        const std::vector<uint8_t> frame (513, 0);
        uint32_t written = 0;
        device->setBreakOn();
        device->setBreakOff();
        EXPECT_EQ (device->FtWrite (frame.data(), 513, written), 0u);
        EXPECT_EQ (written, 513u);
        EXPECT_EQ (log, (Log { "break on", "break off", "write 513 bytes" }));

        // Closed: nothing reaches a port any more.
        device->KillDriver();
        log.clear();
        device->setBreakOn();
        device->setBreakOff();
        EXPECT_NE (device->FtWrite (frame.data(), 513, written), 0u);
        // written still held 513 from the frame above, so a failed write must set it to 0.
        EXPECT_EQ (written, 0u);
        uint8_t payload[5];
        EXPECT_EQ (device->ReceiveData (3, payload, 5), -1);
        EXPECT_TRUE (log.empty());
        EXPECT_EQ (box.closes, 1);
        // Empties both lists, so that the next pass finds boxes only on its own path.
        ports->serial.clear();
        ports->ftdi.clear();
    }
}

TEST_F (UsbDmxSearch, OpenDmxWithoutAnOpenableBoxFindsNothing)
{
    Box& unopenable = newBox();
    unopenable.opens = false;
    // The same box under two indexes: the search goes on after the first failure and tries the
    // second entry.
    ports->ftdi = { &unopenable, &unopenable };
    EXPECT_EQ (device->InitDriver (true, 0), 0u);
    EXPECT_EQ (only ("cannot open").size(), 2u);
    EXPECT_FALSE (device->isOpen());
}

// Shutdown while the search waits for a silent interface's reply.
TEST_F (UsbDmxSearch, StopDuringSearchEndsItWithinOneWaitAndClosesOnce)
{
    Box& silent = newBox();
    Box& next = newBox();
    silent.answersProbe = false;
    ports->ftdi = { &silent, &next };

    int sleeps = 0;
    int64_t elapsedAtStop = -1;
    waits->onSleep = [&] {
        // Three waits while settling and three in the first attempt come before the probe goes
        // out; the seventh and eighth are the 500 ms waits for its reply.
        if (++sleeps == 8) // the second wait for the probe reply
        {
            device->requestStop();
            elapsedAtStop = waits->elapsedMs;
        }
    };

    EXPECT_EQ (device->InitDriver (false, 0), 0u);
    // No time has passed since the stop, so no further wait was begun.
    EXPECT_EQ (waits->elapsedMs, elapsedAtStop);
    EXPECT_EQ (silent.closes, 1);
    // The second box is not tried after the stop.
    EXPECT_EQ (only ("open"), (Log { "open ftdi 0" }));
    EXPECT_FALSE (device->isOpen());

    // Later searches end at once; closing again closes nothing twice.
    EXPECT_EQ (device->InitDriver (false, 0), 0u);
    device->KillDriver();
    device.reset();
    EXPECT_EQ (silent.closes, 1);
    EXPECT_EQ (only ("open"), (Log { "open ftdi 0" }));
}

// The same with real waits and a second thread, as the driver stops.
TEST (UsbDmxSearchThreads, StopFromAnotherThreadEndsARealWait)
{
    // The log and the box are declared before the device, which uses them until it is destroyed.
    Log log;
    Box silent;
    silent.answersProbe = false;
    auto ports = std::make_unique<fake::Ports> (log);
    ports->ftdi = { &silent };
    UsbDmxDevice device (std::move (ports), std::make_unique<SystemDmxClock>());

    auto search = std::async (std::launch::async, [&] { return device.InitDriver (false, 0); });
    // Holds back the stop until the search has opened the box; an earlier one would end the search
    // with nothing to close.
    while (! device.isOpen())
        std::this_thread::yield();
    device.requestStop();

    // get() waits for the search thread to end, so the checks below read a settled state.
    EXPECT_EQ (search.get(), 0u);
    EXPECT_FALSE (device.isOpen());
    EXPECT_EQ (silent.closes, 1);
}

// No box on the build machines: the machine's own search finds nothing and opens nothing.
TEST (UsbDmxSearchSystem, NoBoxPresent)
{
    SystemUsbDmxPorts system;
    uint32_t ftdiCount = 0;
    ASSERT_EQ (system.ftdiDeviceCount (ftdiCount), ftOk);
    // With an interface attached the searches below would open real hardware, so the case is
    // skipped.
    if (! system.serialDevices().empty() || ftdiCount != 0)
        GTEST_SKIP() << "a USB DMX interface is attached";

    UsbDmxDevice device;
    EXPECT_EQ (device.InitDriver (false, 0), 0u);
    EXPECT_EQ (device.InitDriver (true, 0), 0u);
    EXPECT_FALSE (device.isOpen());
}
