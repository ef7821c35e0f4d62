/*
 * Packs DMX frames into ArtDmx packets and sends them. The constructor works out the destination
 * and the first Port-Address and asks the factory for a socket. sendUniverses then builds each
 * selected universe in the caller's buffer and writes it out before the next one overwrites it.
 */
#include "lighting/ArtNet.h"

#include "lighting/DmxChannelArrays.h"

#include <cstring>

void artnet::buildArtDmxPacket (uint8_t* packet, uint8_t sequence, int physical, int portAddress,
                                const uint8_t* channels)
{
    static constexpr uint8_t id[8] = { 'A', 'r', 't', '-', 'N', 'e', 't', 0 };
    std::memcpy (packet, id, sizeof (id));
    packet[8] = 0x00;                       // OpCode 0x5000, little-endian
    packet[9] = 0x50;
    packet[10] = 0;                         // protocol version 14, big-endian
    packet[11] = 14;
    packet[12] = sequence;
    packet[13] = (uint8_t) (physical & 0xff);
    packet[14] = (uint8_t) (portAddress & 0xff);
    packet[15] = (uint8_t) ((portAddress >> 8) & 0x7f);
    packet[16] = 0x02;                      // length 512, big-endian
    packet[17] = 0x00;
    std::memcpy (packet + 18, channels, DmxChannelArrays::channelsPerUniverse);
}

// Net 1, subnet 2 and universe 3 give 256 + 32 + 3 = 291. The socket line reads host, which works
// because host is declared before socket.
ArtnetComms::ArtnetComms (const DmxOut& output, int destinationPort, const SenderFactory& makeSender)
    : host (output.broadcast ? juce::String (artnet::broadcastHost) : output.ipAddress),
      port (destinationPort),
      universeMask (output.universeMask),
      physical (output.subnet),
      startUniverse (output.net * 256 + output.subnet * 16 + output.universe),
      socket (makeSender (host == artnet::broadcastHost))
{
}

bool ArtnetComms::sendUniverses (const uint8_t* frame, int numUniverses, uint8_t* packetBuffer)
{
    if (socket == nullptr)
        return false;
    bool sent = false;

    const auto passSequence = sequence;
    int k = 0;
    for (int u = 0; u < numUniverses && u < 16; ++u)
    {
        if ((universeMask & (1 << u)) == 0)
            continue;
        artnet::buildArtDmxPacket (packetBuffer, passSequence, physical, startUniverse + k,
                                   frame + u * DmxChannelArrays::channelsPerUniverse);
        // write stands before ||, so a success earlier in the loop does not skip it.
        sent = socket->write (host, port, packetBuffer, artnet::packetSize) || sent;
        // k counts the selected universes only: mask 5 sends universe 0 to startUniverse and
        // universe 2 to startUniverse + 1.
        ++k;
        sequence = artnet::nextSequence (sequence);
    }
    return sent;
}
