#pragma once

#include "lighting/DmxHandler.h"
#include "support/DmxDriverFakes.h"

#include <gtest/gtest.h>

// A driver on virtual time with a fake USB interface and recording Art-Net senders. run() is called
// on the test's own thread; no driver thread is started.
struct DmxDriverFixture
{
    explicit DmxDriverFixture (int numUniverses = 1, bool deviceOpen = true)
        : arrays (numUniverses)
    {
        auto c = std::make_unique<FakeDmxClock>();
        clock = c.get();
        auto d = std::make_unique<FakeDmxDevice> (clock);
        device = d.get();
        device->open = deviceOpen;

        DmxDriverDependencies deps;
        deps.arrays = &arrays;
        deps.clock = std::move (c);
        deps.device = std::move (d);
        deps.makeSender = senders.factory();
        driver = std::make_unique<DmxHandler> (std::move (deps));
    }

    // Runs the start delay and then exactly `passes` passes that each end in one sleep.
    void runPasses (int passes, std::function<void (int pass)> afterPass = {})
    {
        const auto first = clock->sleeps.size();
        clock->onSleep = [this, first, passes, afterPass]
        {
            const auto n = (int) (clock->sleeps.size() - first) - 30;
            if (n > 0 && afterPass)
                afterPass (n);
            if (n >= passes)
                driver->signalThreadShouldExit();
        };
        driver->run();
    }

    std::vector<FakeDmxDevice::Event> writes() const { return device->eventsNamed ("write"); }

    // An Art-Net output to the loopback, broadcast off.
    static DmxOut loopbackNode()
    {
        DmxOut node;
        node.isArtnet = true;
        node.broadcast = false;
        node.ipAddress = "127.0.0.1";
        return node;
    }

    // The 512 channel bytes of a captured Pro message.
    static std::vector<uint8_t> proChannels (const std::vector<uint8_t>& message)
    {
        return { message.begin() + 5, message.begin() + 517 };
    }

    DmxChannelArrays arrays;
    FakeDmxClock* clock = nullptr;
    FakeDmxDevice* device = nullptr;
    FakeSenderLog senders;
    std::unique_ptr<DmxHandler> driver;
};
