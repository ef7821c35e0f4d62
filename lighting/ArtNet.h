#pragma once

#include "lighting/DmxDriverServices.h"
#include "lighting/DmxRecords.h"

#include <functional>
#include <memory>

namespace artnet
{
constexpr int port = 6454;
constexpr int packetSize = 530;            // ArtDmx: 18-byte header and 512 channels
inline const char* const broadcastHost = "255.255.255.255";

// Writes one ArtDmx packet (protocol version 14) into packet (packetSize bytes): the sequence byte,
// the low byte of physical, the 15-bit Port-Address little-endian and the 512 channel bytes.
void buildArtDmxPacket (uint8_t* packet, uint8_t sequence, int physical, int portAddress,
                        const uint8_t* channels);

// The sequence number after s: 1 to 255, then 1 again; never 0.
constexpr uint8_t nextSequence (uint8_t s) noexcept { return s >= 255 ? 1 : (uint8_t) (s + 1); }
} // namespace artnet

// One Art-Net sender, built from one Art-Net output.
struct ArtnetComms
{
    using SenderFactory = std::function<std::unique_ptr<DatagramSender> (bool broadcast)>;

    // The output's destination ("255.255.255.255" for a broadcast output, else its address text as
    // entered) and settings; the socket is broadcast-enabled exactly when the destination is the
    // broadcast address.
    ArtnetComms (const DmxOut& output, int destinationPort, const SenderFactory& makeSender);

    // Sends one packet per universe selected in universeMask (bits 0..15, below numUniverses) of
    // frame (numUniverses x 512 bytes) on consecutive Port-Addresses from startUniverse. All packets
    // of one call carry the same sequence number; the number advances once per packet. True when at
    // least one packet went out.
    bool sendUniverses (const uint8_t* frame, int numUniverses, uint8_t* packetBuffer);

    juce::String host;
    int port = artnet::port;
    uint8_t sequence = 1;
    int universeMask = 0;
    int physical = 0;
    int startUniverse = 0;
    std::unique_ptr<DatagramSender> socket;
};
