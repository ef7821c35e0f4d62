/*
 * Builds the messages for the interface and takes replies out of the bytes it sends back. Outgoing
 * messages share writeFraming, whether they are built on the heap by frame or in a fixed array by
 * sendDmxMessage. Incoming bytes enter through append, and take removes one matching reply at a
 * time. The parser's queue has no lock, so its calls must not overlap.
 */
#include "lighting/ProWidgetProtocol.h"

#include <algorithm>

namespace ProWidget
{
namespace
{
// Start delimiter, label and payload length before the payload; the end delimiter after it.
void writeFraming (uint8_t* message, uint8_t label, size_t payloadSize)
{
    // The buffer must hold payloadSize + framingBytes. A payload of 513 bytes (0x0201) writes the
    // length as 1, then 2.
    message[0] = startOfMessage;
    message[1] = label;
    message[2] = (uint8_t) (payloadSize & 0xFF);
    message[3] = (uint8_t) (payloadSize >> 8);
    message[4 + payloadSize] = endOfMessage;
}
} // namespace

std::vector<uint8_t> frame (uint8_t label, const uint8_t* payload, size_t payloadSize)
{
    // The length field has only 16 bits.
    if (payloadSize > 0xFFFF)
        return {};

    std::vector<uint8_t> message (payloadSize + framingBytes);
    writeFraming (message.data(), label, payloadSize);
    std::copy (payload, payload + payloadSize, message.begin() + 4);
    return message;
}

std::vector<uint8_t> parametersRequest()
{
    const uint8_t noUserConfiguration[2] = { 0, 0 };
    return frame (labelGetParameters, noUserConfiguration, 2);
}

std::vector<uint8_t> serialNumberRequest()
{
    const uint8_t empty[2] = { 0, 0 };
    return frame (labelGetSerialNumber, empty, 2);
}

std::vector<uint8_t> sendDmx (const uint8_t* channels)
{
    const auto message = sendDmxMessage (channels);
    return { message.begin(), message.end() };
}

std::array<uint8_t, sendDmxSize> sendDmxMessage (const uint8_t* channels)
{
    // Starts uninitialised; the writes below cover all 518 bytes: framing at 0 to 3 and 517, start
    // code at 4, channels at 5 to 516.
    std::array<uint8_t, sendDmxSize> message;
    writeFraming (message.data(), labelSendDmx, dmxChannels + 1);
    message[4] = 0; // start code
    std::copy (channels, channels + dmxChannels, message.begin() + 5);
    return message;
}

uint32_t serialNumberFromReply (const uint8_t* payload)
{
    // Each byte is widened before its shift, so a top byte of 0x80 or more does not run into the
    // sign bit of an int.
    return (uint32_t) payload[0] | ((uint32_t) payload[1] << 8) | ((uint32_t) payload[2] << 16)
           | ((uint32_t) payload[3] << 24);
}

uint32_t printedSerialNumber (uint32_t serialNumber)
{
    // Walk the hexadecimal digits from the most significant non-zero one.
    int shift = 28;
    // Stops at the last digit even if it is zero, so 0 gives 0.
    while (shift > 0 && ((serialNumber >> shift) & 0xF) == 0)
        shift -= 4;

    uint32_t printed = 0;
    for (; shift >= 0; shift -= 4)
    {
        const uint32_t digit = (serialNumber >> shift) & 0xF;
        // 0x12A4 gives 12; a leading digit above 9 gives 0.
        if (digit > 9)
            break;
        printed = printed * 10 + digit;
    }
    return printed;
}

void ReplyParser::append (const uint8_t* data, size_t size)
{
    queue.insert (queue.end(), data, data + size);
}

void ReplyParser::dropUntilStart()
{
    while (! queue.empty() && queue.front() != startOfMessage)
        queue.pop_front();
}

int ReplyParser::take (uint16_t label, uint8_t* dest, uint32_t count)
{
    if (count > 0x7FFF)
        return -1;

    dropUntilStart();
    // Nothing from the start delimiter on is consumed here, so the same call can be repeated after
    // more bytes are appended. A count of 4 needs nine bytes.
    if (queue.size() < count + framingBytes)
        return -1;

    const uint32_t length = (uint32_t) queue[2] | ((uint32_t) queue[3] << 8);
    if (queue[1] != label || length != count || queue[count + 4] != endOfMessage)
    {
        // Only the delimiter itself is dropped before the search, since it may have been a stray
        // byte with the real reply starting inside what follows. The caller must call again to
        // test that next candidate.
        queue.pop_front();
        dropUntilStart();
        return -1;
    }

    std::copy (queue.begin() + 4, queue.begin() + 4 + count, dest);
    queue.erase (queue.begin(), queue.begin() + count + framingBytes);
    return (int) count;
}
}
