#include "PtyWidget.h"

#include "lighting/DmxHandler.h"
#include "support/DmxDriverFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

// A USB interface that stops taking bytes, refuses them, or goes away: every write ends by its
// deadline, the interface is closed when it missed it, the status text says what happened, and the
// Art-Net output to a loopback receiver keeps its one packet per pass.
namespace
{
using SteadyClock = std::chrono::steady_clock;

struct StatusTexts : DmxStatusListener
{
    void dmxStatusChanged (const juce::String& text, bool replay) override
    {
        if (! replay)
            texts.push_back (text.toStdString());
    }
    std::vector<std::string> texts;
};

// The driver on a virtual clock with the real device layer over the given interfaces, sending
// universe 1 by Art-Net to a receiver on 127.0.0.1.
struct DeadlineRig
{
    DeadlineRig (std::unique_ptr<UsbDmxPortSource> ports, std::unique_ptr<DmxClock> searchWaits)
    {
        receiverBound = receiver.bindToPort (0, "127.0.0.1");
        DmxDriverDependencies deps;
        deps.arrays = &arrays;
        auto c = std::make_unique<FakeDmxClock>();
        clock = c.get();
        deps.clock = std::move (c);
        auto d = std::make_unique<UsbDmxDevice> (std::move (ports), std::move (searchWaits));
        device = d.get();
        deps.device = std::move (d);
        deps.artnetPort = receiver.getBoundPort();   // real UDP senders, loopback only
        driver = std::make_unique<DmxHandler> (std::move (deps));
        driver->hwSerial = 3456;
        driver->setStatusListener (&status);

        DmxOut node;
        node.isArtnet = true;
        node.broadcast = false;
        node.ipAddress = "127.0.0.1";
        driver->initialiseComms ({ node });
    }

    ~DeadlineRig() { driver->setStatusListener (nullptr); }

    int packetsWaiting()
    {
        int n = 0;
        uint8_t buffer[600];
        while (receiver.waitUntilReady (true, 0) == 1 && receiver.read (buffer, (int) sizeof (buffer), false) > 0)
            ++n;
        return n;
    }

    // Runs the driver on this thread until `done` says so after a pass (or 400 passes), noting the
    // Art-Net packets and the real time of every pass.
    void runPasses (const std::function<bool (int pass)>& done)
    {
        auto last = SteadyClock::now();
        clock->onSleep = [&] {
            const int pass = (int) clock->sleeps.size() - 30;   // the start delay is 30 sleeps
            if (pass < 1)
                return;
            const auto now = SteadyClock::now();
            passMs.push_back (std::chrono::duration<double, std::milli> (now - last).count());
            last = now;
            packets.push_back (packetsWaiting());
            if (done (pass) || pass >= 400)
                driver->signalThreadShouldExit();
        };
        driver->run();
    }

    bool sawText (const std::string& text) const
    {
        return std::find (status.texts.begin(), status.texts.end(), text) != status.texts.end();
    }

    juce::DatagramSocket receiver;
    bool receiverBound = false;
    DmxChannelArrays arrays { 1 };
    FakeDmxClock* clock = nullptr;
    UsbDmxDevice* device = nullptr;
    std::unique_ptr<DmxHandler> driver;
    StatusTexts status;
    std::vector<double> passMs;
    std::vector<int> packets;
};

void expectOnePacketPerPassAndNoLongPass (const DeadlineRig& rig)
{
    ASSERT_FALSE (rig.packets.empty());
    for (size_t i = 0; i < rig.packets.size(); ++i)
        EXPECT_EQ (rig.packets[i], 1) << "pass " << i + 1;
    // A pass with a write that missed its 100 ms deadline; the search of a reconnect check takes
    // about a second of probe writes into a full line.
    EXPECT_LT (*std::max_element (rig.passMs.begin(), rig.passMs.end()), 2500.0);
}
} // namespace

// The widget answers the search but then never reads its line: the frames fill the terminal's
// buffer until a write misses its deadline.
TEST (UsbWriteDeadline, AWidgetThatStopsReadingIsClosedAndArtNetKeepsItsPace)
{
    PtyWidget widget;
    ASSERT_TRUE (widget.ok());
    fake::Log searchLog;
    DeadlineRig rig (widget.ports(), widget.waits (searchLog));
    ASSERT_TRUE (rig.receiverBound);

    int failedAt = -1;
    bool closedWhenFailed = false;
    rig.runPasses ([&] (int pass) {
        if (failedAt < 0 && rig.sawText ("Timeout:USB write timed out"))
        {
            failedAt = pass;
            closedWhenFailed = ! rig.device->isOpen();
        }
        return failedAt > 0 && pass >= failedAt + 5;
    });

    ASSERT_GT (failedAt, 75) << "the widget never filled up";
    EXPECT_EQ (rig.status.texts.front(), "Timeout:USB connected!");
    EXPECT_TRUE (closedWhenFailed);
    EXPECT_TRUE (rig.driver->writeFailed.load());
    expectOnePacketPerPassAndNoLongPass (rig);
}

// FTDI boxes: the device layer sets a write timeout of 100 ms; a box whose frame writes run into
// it is closed at once, one that refuses them stays open until the next reconnect check; each says
// so once.
TEST (UsbWriteDeadline, FtdiBoxesThatTimeOutOrRefuseFrames)
{
    struct Case
    {
        fake::Box::Frames frames;
        const char* text;
        bool closed;
    };
    for (const Case c : { Case { fake::Box::Frames::timeOut, "Timeout:USB write timed out", true },
                          Case { fake::Box::Frames::fail, "Timeout:USB write failed", false } })
    {
        SCOPED_TRACE (c.text);
        fake::Log log;
        fake::Box box;
        box.frames = c.frames;
        auto ports = std::make_unique<fake::Ports> (log);
        ports->ftdi = { &box };
        DeadlineRig rig (std::move (ports), std::make_unique<fake::Waits> (log));
        ASSERT_TRUE (rig.receiverBound);

        rig.runPasses ([] (int pass) { return pass >= 140; });   // the next check would be at 150

        EXPECT_NE (std::find (log.begin(), log.end(), "timeouts 500/100"), log.end());
        EXPECT_EQ (rig.status.texts, (std::vector<std::string> { "Timeout:USB connected!", c.text }));
        EXPECT_EQ (rig.device->isOpen(), ! c.closed);
        EXPECT_EQ (box.closes, c.closed ? 1 : 0);
        EXPECT_TRUE (rig.driver->writeFailed.load());
        expectOnePacketPerPassAndNoLongPass (rig);
    }
}

// The widget's line goes away under the driver: the write fails at once and says so.
TEST (UsbWriteDeadline, AWidgetThatVanishesFailsTheWrite)
{
    PtyWidget widget;
    ASSERT_TRUE (widget.ok());
    fake::Log searchLog;
    DeadlineRig rig (widget.ports(), widget.waits (searchLog));
    rig.runPasses ([&] (int pass) {
        if (pass == 80)
            widget.hangUp();
        return pass >= 90;
    });
    EXPECT_EQ (rig.status.texts, (std::vector<std::string> { "Timeout:USB connected!", "Timeout:USB write failed" }));
    expectOnePacketPerPassAndNoLongPass (rig);
}

// Stopping the driver thread while a frame write is waiting for a box that takes nothing returns
// within about the write deadline, far inside the driver's 4 s stop wait.
TEST (UsbWriteDeadline, StopDuringAWriteThatCannotFinishIsQuick)
{
    fake::Log log;
    fake::Box box;
    box.frames = fake::Box::Frames::timeOut;
    std::atomic<bool> writing { false };
    box.onFrame = [&] { writing = true; };
    auto ports = std::make_unique<fake::Ports> (log);
    ports->ftdi = { &box };
    DeadlineRig rig (std::move (ports), std::make_unique<fake::Waits> (log));
    // Virtual passes, each with a real pause so that the thread does not spin.
    rig.clock->onSleep = [] { std::this_thread::sleep_for (std::chrono::microseconds (200)); };

    rig.driver->startThread();
    const auto asked = SteadyClock::now();
    while (! writing && SteadyClock::now() - asked < std::chrono::seconds (20))
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    ASSERT_TRUE (writing.load());

    const auto stopping = SteadyClock::now();
    EXPECT_TRUE (rig.driver->stopThread (4000));
    const double stopMs = std::chrono::duration<double, std::milli> (SteadyClock::now() - stopping).count();
    EXPECT_LT (stopMs, 1000.0);
}
