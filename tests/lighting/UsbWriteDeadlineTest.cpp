#include "PtyWidget.h"

#include "lighting/DmxHandler.h"
#include "support/DmxDriverFakes.h"
#include "support/Eventually.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// A USB interface that stops taking bytes, refuses them, or goes away: a write that misses its
// deadline ends with it and the interface is closed, so no later pass waits for it again; the
// status text says what happened, and the Art-Net output to a loopback receiver keeps its one
// packet per pass.
namespace
{
struct StatusTexts : DmxStatusListener
{
    void dmxStatusChanged (const juce::String& text, bool replay, std::uint64_t) override
    {
        if (! replay)
            texts.push_back (text.toStdString());
    }
    std::vector<std::string> texts;
};

// The driver on a virtual clock with the real device layer over the given interfaces (their writes
// counted), sending universe 1 by Art-Net to a receiver on 127.0.0.1.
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
        auto d = std::make_unique<UsbDmxDevice> (std::make_unique<fake::CountedPorts> (std::move (ports), writes),
                                                 std::move (searchWaits));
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

    // The Art-Net packets of the pass that just ended: the first waited for (on a busy machine the
    // loopback may deliver it late), then those already there.
    int packetsOfThePass()
    {
        int n = 0;
        uint8_t buffer[600];
        for (int wait = (int) test_wait::generousBound.count();
             receiver.waitUntilReady (true, wait) == 1 && receiver.read (buffer, (int) sizeof (buffer), false) > 0; wait = 0)
            ++n;
        return n;
    }

    // Runs the driver on this thread until `done` says so after a pass (or 400 passes), noting the
    // Art-Net packets of every pass and the writes in it that ran into their deadline.
    void runPasses (const std::function<bool (int pass)>& done)
    {
        int timedOutBefore = writes->timedOut.load();
        clock->onSleep = [&] {
            const int pass = (int) clock->sleeps.size() - 30;   // the start delay is 30 sleeps
            if (pass < 1)
                return;
            deadlinesMissed.push_back (writes->timedOut.load() - timedOutBefore);
            timedOutBefore = writes->timedOut.load();
            packets.push_back (packetsOfThePass());
            if (done (pass) || pass >= 400)
                driver->signalThreadShouldExit();
        };
        driver->run();
    }

    bool sawText (const std::string& text) const
    {
        return std::find (status.texts.begin(), status.texts.end(), text) != status.texts.end();
    }

    std::shared_ptr<fake::WriteCounts> writes = std::make_shared<fake::WriteCounts>();
    juce::DatagramSocket receiver;
    bool receiverBound = false;
    DmxChannelArrays arrays { 1 };
    FakeDmxClock* clock = nullptr;
    UsbDmxDevice* device = nullptr;
    std::unique_ptr<DmxHandler> driver;
    StatusTexts status;
    std::vector<int> deadlinesMissed;   // per pass
    std::vector<int> packets;           // per pass
};

// One Art-Net packet in every pass, and missedInAll writes in all that waited out their deadline:
// the interface that missed one is closed, so that no later pass waits for it.
void expectOnePacketPerPassAndDeadlinesMissed (const DeadlineRig& rig, int missedInAll)
{
    ASSERT_FALSE (rig.packets.empty());
    for (size_t i = 0; i < rig.packets.size(); ++i)
        EXPECT_EQ (rig.packets[i], 1) << "pass " << i + 1;
    EXPECT_EQ (std::accumulate (rig.deadlinesMissed.begin(), rig.deadlinesMissed.end(), 0), missedInAll);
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
    expectOnePacketPerPassAndDeadlinesMissed (rig, 1);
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
        EXPECT_EQ (std::count (log.begin(), log.end(), "timed out after 100"), c.closed ? 1 : 0) << "the deadline set";
        EXPECT_EQ (rig.status.texts, (std::vector<std::string> { "Timeout:USB connected!", c.text }));
        EXPECT_EQ (rig.device->isOpen(), ! c.closed);
        EXPECT_EQ (box.closes, c.closed ? 1 : 0);
        EXPECT_TRUE (rig.driver->writeFailed.load());
        expectOnePacketPerPassAndDeadlinesMissed (rig, c.closed ? 1 : 0);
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
    expectOnePacketPerPassAndDeadlinesMissed (rig, 0);
}

// Stopping the driver thread while a frame write is waiting for a box that takes nothing: the
// thread ends once that write reaches its deadline, without another write or pass.
TEST (UsbWriteDeadline, StopDuringAWriteThatCannotFinishIsQuick)
{
    fake::Log log;
    fake::Box box;
    box.frames = fake::Box::Frames::timeOut;
    // The frame write waits for its deadline, which passes when the test says so.
    std::mutex m;
    std::condition_variable changed;
    int frameWrites = 0, sleepsAfterStop = 0;
    bool stopAsked = false, deadlinePassed = false;
    box.onFrame = [&] {
        std::unique_lock<std::mutex> l (m);
        ++frameWrites;
        changed.notify_all();
        changed.wait (l, [&] { return deadlinePassed; });
    };
    auto ports = std::make_unique<fake::Ports> (log);
    ports->ftdi = { &box };
    DeadlineRig rig (std::move (ports), std::make_unique<fake::Waits> (log));
    // Virtual passes, each with a real pause so that the thread does not spin.
    rig.clock->onSleep = [&] {
        {
            const std::lock_guard<std::mutex> l (m);
            sleepsAfterStop += stopAsked ? 1 : 0;
        }
        std::this_thread::sleep_for (std::chrono::microseconds (200));
    };

    rig.driver->startThread();
    {
        std::unique_lock<std::mutex> l (m);
        ASSERT_TRUE (changed.wait_for (l, test_wait::generousBound, [&] { return frameWrites > 0; })) << "no frame write";
        rig.driver->signalThreadShouldExit();
        stopAsked = deadlinePassed = true;
    }
    changed.notify_all();
    EXPECT_TRUE (rig.driver->waitForThreadToExit ((int) test_wait::generousBound.count()));

    const std::lock_guard<std::mutex> l (m);
    EXPECT_EQ (frameWrites, 1) << "no write after the stop";
    EXPECT_LE (sleepsAfterStop, 1) << "at most the pause of the pass the write was in";
    EXPECT_EQ (std::count (log.begin(), log.end(), "timed out after 100"), 1) << "the deadline set";
}
