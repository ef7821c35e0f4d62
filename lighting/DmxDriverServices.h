#pragma once

#include <juce_core/juce_core.h>

#include <condition_variable>
#include <cstdint>
#include <mutex>

// The time source and the sleeps of the driver thread.
class DmxClock
{
public:
    virtual ~DmxClock() = default;

    // Monotonic time in microseconds.
    virtual int64_t microseconds() = 0;
    // Sleeps; returns early once interrupt has been called.
    virtual void sleepMicroseconds (int64_t us) = 0;
    // Called from another thread: ends a sleep in progress, and every later sleep returns at once.
    virtual void interrupt() = 0;
};

// The host's monotonic clock with interruptible sleeps.
class SystemDmxClock : public DmxClock
{
public:
    int64_t microseconds() override;
    void sleepMicroseconds (int64_t us) override;
    void interrupt() override;

private:
    std::mutex mutex;
    std::condition_variable woken;
    bool interrupted = false;
};

// Sends datagrams; one per Art-Net sender. A sender that cannot resolve its destination or has no
// valid socket sends nothing; write tells whether the whole datagram went out.
class DatagramSender
{
public:
    virtual ~DatagramSender() = default;
    virtual bool write (const juce::String& host, int port, const uint8_t* data, int size) = 0;
};

// A UDP socket; resolves the destination on first use and whenever host or port change.
class UdpDatagramSender : public DatagramSender
{
public:
    explicit UdpDatagramSender (bool enableBroadcasting);
    bool write (const juce::String& host, int port, const uint8_t* data, int size) override;

private:
    juce::DatagramSocket socket;
};

// Receives the driver's status texts ("Flash:..." persistent banner, "Timeout:..." temporary
// banner, anything else a message box). Called under the engine lock from any thread: store the
// text and show it later. replay is true when a newly registered listener gets the last text again;
// sentAs is the number the text took in the order of status texts when it was sent
// (StatusParam::nextStamp), the same on a replay.
class DmxStatusListener
{
public:
    virtual ~DmxStatusListener() = default;
    virtual void dmxStatusChanged (const juce::String& text, bool replay, std::uint64_t sentAs) = 0;
};
