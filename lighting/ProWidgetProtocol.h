#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

// Message framing of Pro-widget compatible USB DMX interfaces:
// 0x7E, label, payload length (LSB, MSB), payload, 0xE7.
namespace ProWidget
{
    constexpr uint8_t startOfMessage = 0x7E;
    constexpr uint8_t endOfMessage = 0xE7;
    constexpr size_t framingBytes = 5;

    constexpr uint8_t labelGetParameters = 3;
    constexpr uint8_t labelSendDmx = 6;
    constexpr uint8_t labelGetSerialNumber = 10;

    constexpr uint32_t parametersReplySize = 5;
    constexpr uint32_t serialNumberReplySize = 4;
    constexpr size_t dmxChannels = 512;

    // A whole message; a payload above 65535 bytes cannot be framed and gives an empty result.
    std::vector<uint8_t> frame (uint8_t label, const uint8_t* payload, size_t payloadSize);

    // The probe: get widget parameters with a user-configuration size of 0.
    std::vector<uint8_t> parametersRequest();
    std::vector<uint8_t> serialNumberRequest();
    // Send DMX: start code 0 followed by 512 channel bytes (518 bytes in all).
    constexpr size_t sendDmxSize = framingBytes + 1 + dmxChannels;
    std::vector<uint8_t> sendDmx (const uint8_t* channels);
    // The same message built in place, without touching the heap, for the driver's per-frame path.
    std::array<uint8_t, sendDmxSize> sendDmxMessage (const uint8_t* channels);

    // The 4 payload bytes of a serial-number reply, least significant first.
    uint32_t serialNumberFromReply (const uint8_t* payload);

    // The number printed on the interface: the serial number's hexadecimal digits read as a
    // decimal number (packed BCD 0x3456 reads 3456); reading stops at the first digit above 9.
    uint32_t printedSerialNumber (uint32_t serialNumber);

    // Collects the bytes an interface sends and hands out complete replies. Bytes before a start
    // delimiter are dropped; a partial reply waits for more bytes; a reply that does not match the
    // expected label, length or end delimiter is dropped up to the next start delimiter.
    class ReplyParser
    {
    public:
        void append (const uint8_t* data, size_t size);

        // Copies the payload of a complete reply with this label and exactly `count` payload bytes
        // into dest and returns count; returns -1 otherwise.
        int take (uint16_t label, uint8_t* dest, uint32_t count);

        size_t queued() const { return queue.size(); }
        void clear() { queue.clear(); }

    private:
        void dropUntilStart();

        std::deque<uint8_t> queue;
    };
}
