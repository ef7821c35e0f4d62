#pragma once

#include "lighting/DmxChannelArrays.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <functional>
#include <vector>

// What reaches the wire, read back by another path: a DMX driver on virtual time (no USB device)
// sends the channel arrays as Art-Net to a real UDP receiver on 127.0.0.1, broadcast off, and the
// received packets are taken apart again. Nothing is sent anywhere else.
class ArtNetWire
{
public:
    // The channel bytes of every universe of one driver pass: universe u's channel c at
    // [u x 512 + c - 1].
    using Frame = std::vector<uint8_t>;

    explicit ArtNetWire (DmxChannelArrays& arrays);

    // Runs one driver pass after each step (the first before the driver starts, each further one
    // between two passes of the same driver) and returns what each pass sent. A pass whose packets
    // do not all arrive gives an empty frame.
    std::vector<Frame> passes (const std::vector<std::function<void()>>& steps);
    // One pass of a driver of its own.
    Frame pass() { return passes ({ [] {} }).front(); }

private:
    Frame receive();

    DmxChannelArrays& arrays;
    juce::DatagramSocket receiver;
    int port = 0;
};
