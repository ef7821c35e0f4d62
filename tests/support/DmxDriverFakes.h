#pragma once

#include "lighting/DmxDevice.h"
#include "lighting/DmxDriverServices.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Virtual time: sleeps advance the clock at once and are recorded; a hook runs after each sleep.
class FakeDmxClock : public DmxClock
{
public:
    int64_t microseconds() override { return now; }

    void sleepMicroseconds (int64_t us) override
    {
        if (interrupted)
            return;
        now += us;
        sleeps.push_back (us);
        if (onSleep)
            onSleep();
    }

    void interrupt() override { interrupted = true; }

    int64_t now = 0;
    std::vector<int64_t> sleeps;
    std::function<void()> onSleep;
    std::atomic<bool> interrupted { false };
};

// A USB interface that records what the driver does with it, stamped with the fake clock's time.
class FakeDmxDevice : public DmxDevice
{
public:
    struct Event
    {
        std::string what;                   // "init", "kill", "breakOn", "breakOff", "write"
        int64_t time = 0;
        std::vector<uint8_t> bytes;         // "write" only
    };

    explicit FakeDmxDevice (FakeDmxClock* clockToStamp = nullptr) : clock (clockToStamp) {}

    uint32_t InitDriver (bool openDmx, uint32_t requested) override
    {
        record ("init");
        {
            const std::lock_guard lock { mutex };
            searchStarted = true;
        }
        changed.notify_all();
        if (blockSearchUntilStop)
        {
            std::unique_lock lock { mutex };
            changed.wait (lock, [this] { return stopRequested; });
        }
        const std::lock_guard lock { mutex };
        if (stopRequested || serialFound == 0)
            return 0;
        open = true;
        return serialFound;
    }

    void KillDriver() override
    {
        record ("kill");
        open = false;
    }

    bool isOpen() const override { return open; }

    uint32_t FtWrite (const uint8_t* data, uint32_t length, uint32_t& written) override
    {
        written = 0;
        if (! open)
            return 4;
        record ("write", std::vector<uint8_t> (data, data + length));
        if (clock != nullptr)
            clock->now += writeDuration;
        if (onWrite)
            onWrite();
        if (failWrites)
            return 4;
        written = length;
        return 0;
    }

    void setBreakOn() override { record ("breakOn"); }
    void setBreakOff() override { record ("breakOff"); }
    int16_t ReceiveData (uint16_t, uint8_t*, uint32_t) override { return -1; }

    void requestStop() override
    {
        {
            const std::lock_guard lock { mutex };
            stopRequested = true;
        }
        changed.notify_all();
    }

    void waitForSearch()
    {
        std::unique_lock lock { mutex };
        changed.wait (lock, [this] { return searchStarted; });
    }

    std::vector<Event> eventsNamed (const std::string& what) const
    {
        const std::lock_guard lock { mutex };
        std::vector<Event> out;
        for (const auto& e : events)
            if (e.what == what)
                out.push_back (e);
        return out;
    }

    std::vector<Event> allEvents() const
    {
        const std::lock_guard lock { mutex };
        return events;
    }

    std::atomic<bool> open { false };
    std::atomic<uint32_t> serialFound { 0 };    // what a search finds; 0 = nothing
    std::atomic<bool> failWrites { false };
    int64_t writeDuration = 0;                  // virtual microseconds each write takes
    bool blockSearchUntilStop = false;
    std::function<void()> onWrite;
    std::shared_ptr<std::vector<std::string>> journal;  // event names, kept after the device is gone

private:
    void record (const std::string& what, std::vector<uint8_t> bytes = {})
    {
        const std::lock_guard lock { mutex };
        if (journal != nullptr)
            journal->push_back (what);
        events.push_back ({ what, clock != nullptr ? clock->now : 0, std::move (bytes) });
    }

    FakeDmxClock* clock;
    mutable std::mutex mutex;
    std::condition_variable changed;
    std::vector<Event> events;
    bool searchStarted = false;
    bool stopRequested = false;
};

// One datagram as a sender was asked to send it.
struct SentDatagram
{
    std::string host;
    int port = 0;
    bool broadcastSocket = false;
    std::vector<uint8_t> bytes;
};

// Records datagrams into a log shared by every sender it makes.
struct FakeSenderLog
{
    std::vector<SentDatagram> sent;
    std::vector<bool> socketsMade;              // the broadcast flag of each socket created
    std::atomic<bool> failWrites { false };     // every write fails (nothing is recorded)

    std::function<std::unique_ptr<DatagramSender> (bool)> factory()
    {
        return [this] (bool broadcast) -> std::unique_ptr<DatagramSender>
        {
            socketsMade.push_back (broadcast);
            return std::make_unique<Sender> (*this, broadcast);
        };
    }

private:
    struct Sender : DatagramSender
    {
        Sender (FakeSenderLog& l, bool b) : log (l), broadcast (b) {}
        bool write (const juce::String& host, int port, const uint8_t* data, int size) override
        {
            if (log.failWrites)
                return false;
            log.sent.push_back ({ host.toStdString(), port, broadcast, std::vector<uint8_t> (data, data + size) });
            return true;
        }
        FakeSenderLog& log;
        bool broadcast;
    };
};

// Driver dependencies for a whole program run: the real clock, no USB layer, the given arrays and
// senders that only record (nothing leaves the process).
inline std::function<DmxDriverDependencies()> recordingDriverFactory (DmxChannelArrays& arrays, FakeSenderLog& senders)
{
    return [&arrays, &senders]
    {
        DmxDriverDependencies d;
        d.arrays = &arrays;
        d.clock = std::make_unique<SystemDmxClock>();
        d.makeSender = senders.factory();
        return d;
    };
}
