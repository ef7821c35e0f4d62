/*
 * Checks the byte framing spoken with a Pro widget, in both directions. A message is 0x7E, a
 * label, a two-byte length with the low byte first, the payload and 0xE7. Outgoing messages are
 * compared byte for byte. Incoming bytes are appended to a parser in pieces of any size, and take
 * then hands out the payload of a reply with the wanted label and length, or returns -1. What
 * stays queued after a take decides whether the next one can succeed, so the tests check that as
 * well.
 */
#include "lighting/ProWidgetProtocol.h"

#include <gtest/gtest.h>

#include <array>

using Bytes = std::vector<uint8_t>;

TEST (ProWidgetFraming, RequestsAreByteExact)
{
    EXPECT_EQ (ProWidget::parametersRequest(), (Bytes { 0x7E, 0x03, 0x02, 0x00, 0x00, 0x00, 0xE7 }));
    EXPECT_EQ (ProWidget::serialNumberRequest(), (Bytes { 0x7E, 0x0A, 0x02, 0x00, 0x00, 0x00, 0xE7 }));
}

TEST (ProWidgetFraming, SendDmxCarriesStartCodeAndAllChannels)
{
    // Starting at 1 and stepping by 7 makes neighbouring channels differ and the first one
    // nonzero, so a shifted payload or a missing start code shows up.
    std::array<uint8_t, 512> channels {};
    for (size_t i = 0; i < channels.size(); ++i)
        channels[i] = (uint8_t) (i * 7 + 1);

    const Bytes message = ProWidget::sendDmx (channels.data());
    ASSERT_EQ (message.size(), 518u);
    // The length 0x0201 is 513: the zero start code and 512 channels. Four header bytes and the
    // end byte bring the message to 518.
    EXPECT_EQ (Bytes (message.begin(), message.begin() + 5), (Bytes { 0x7E, 0x06, 0x01, 0x02, 0x00 }));
    EXPECT_EQ (Bytes (message.begin() + 5, message.end() - 1), Bytes (channels.begin(), channels.end()));
    EXPECT_EQ (message.back(), 0xE7);
}

TEST (ProWidgetFraming, LengthIsLittleEndianAndOversizedPayloadIsRefused)
{
    // The two length bytes differ, so swapping them would be noticed.
    const Bytes payload (0x0123, 0xAA);
    const Bytes message = ProWidget::frame (9, payload.data(), payload.size());
    ASSERT_EQ (message.size(), payload.size() + 5);
    EXPECT_EQ (message[2], 0x23);
    EXPECT_EQ (message[3], 0x01);

    // One byte more than a 16-bit length can express; cut to 16 bits it would announce an empty
    // payload.
    const Bytes tooLong (0x10000, 0);
    EXPECT_TRUE (ProWidget::frame (9, tooLong.data(), tooLong.size()).empty());
}

TEST (ProWidgetSerialNumber, PackedDigitsReadAsPrintedNumber)
{
    const uint8_t reply[4] = { 0x56, 0x34, 0x00, 0x00 };
    const uint32_t sn = ProWidget::serialNumberFromReply (reply);
    EXPECT_EQ (sn, 0x3456u);

    struct Case { uint32_t sn; uint32_t printed; };
    // Each hex digit stands for one decimal digit, so 0x3456 prints as 3456. Reading stops at the
    // first digit above 9: 0x12AB gives 12, and 0xA123 gives 0.
    for (const Case& c : { Case { 0x3456, 3456 }, Case { 0x12345678, 12345678 }, Case { 0x99999999, 99999999 },
                           Case { 0x0001, 1 }, Case { 0x10000000, 10000000 }, Case { 0x12AB, 12 },
                           Case { 0xA123, 0 }, Case { 0, 0 } })
        EXPECT_EQ (ProWidget::printedSerialNumber (c.sn), c.printed) << std::hex << c.sn;
}

namespace
{
struct ParseCase
{
    const char* name;
    Bytes incoming;
    uint8_t label;
    uint32_t count;
    int result;
    Bytes payload;   // expected copy when result >= 0
    size_t remaining; // bytes left queued afterwards
};
}

TEST (ProWidgetReplyParser, TableOfReplies)
{
    // The end of a reply is found by its length and not by searching for 0xE7, so both delimiters
    // may occur in the data. A rejected reply is dropped up to the next 0x7E, while an incomplete
    // one stays queued whole.
    const ParseCase cases[] = {
        { "leading junk dropped", { 0x55, 0x7E, 0x03, 0x05, 0x00, 1, 2, 3, 4, 5, 0xE7 }, 3, 5, 5, { 1, 2, 3, 4, 5 }, 0 },
        { "wrong length dropped to next start", { 0x55, 0x7E, 0x03, 0x05, 0x00, 1, 2, 3, 4, 5, 0xE7 }, 3, 4, -1, {}, 0 },
        { "wrong label dropped, next reply kept", { 0x7E, 0x0A, 0x05, 0x00, 1, 2, 3, 4, 5, 0xE7, 0x7E, 0x03 }, 3, 5, -1, {}, 2 },
        { "partial reply kept", { 0x7E, 0x03, 0x05, 0x00, 1, 2 }, 3, 5, -1, {}, 6 },
        { "end delimiter inside the data", { 0x7E, 0x0A, 0x04, 0x00, 0xE7, 0xE7, 0x00, 0xE7, 0xE7 }, 10, 4, 4,
          { 0xE7, 0xE7, 0x00, 0xE7 }, 0 },
        { "start delimiter inside the data", { 0x7E, 0x0A, 0x04, 0x00, 0x7E, 0x01, 0x02, 0x03, 0xE7 }, 10, 4, 4,
          { 0x7E, 0x01, 0x02, 0x03 }, 0 },
        { "missing end delimiter resyncs on the next reply", { 0x7E, 0x03, 0x05, 0x00, 1, 2, 3, 4, 5, 0x00, 0x7E, 0x03 }, 3, 5,
          -1, {}, 2 },
        { "over-long frame refused", { 0x7E, 0x03, 0x00, 0x02, 1, 2, 3, 4, 5, 0xE7 }, 3, 5, -1, {}, 0 },
        { "junk only", { 0x00, 0xE7, 0x12, 0xFF }, 3, 5, -1, {}, 0 },
        { "two replies back to back, first taken", { 0x7E, 0x0A, 0x04, 0x00, 9, 8, 7, 6, 0xE7, 0x7E, 0x0A, 0x04, 0x00, 1, 2, 3, 4, 0xE7 },
          10, 4, 4, { 9, 8, 7, 6 }, 9 },
    };

    for (const ParseCase& c : cases)
    {
        SCOPED_TRACE (c.name);
        ProWidget::ReplyParser parser;
        parser.append (c.incoming.data(), c.incoming.size());

        // 0xCC occurs in none of the expected payloads, so a byte the parser failed to write is
        // noticed.
        Bytes dest (c.count == 0 ? 1 : c.count, 0xCC);
        EXPECT_EQ (parser.take (c.label, dest.data(), c.count), c.result);
        if (c.result >= 0)
            EXPECT_EQ (Bytes (dest.begin(), dest.begin() + c.count), c.payload);
        // A result of -1 covers both an incomplete reply and a rejected one; the number of queued
        // bytes tells them apart.
        EXPECT_EQ (parser.queued(), c.remaining);
    }
}

TEST (ProWidgetReplyParser, ReplyArrivingInPiecesAndAfterAResync)
{
    ProWidget::ReplyParser parser;
    uint8_t payload[5] = {};

    // The cut falls between the two length bytes, so the first take cannot know the length yet and
    // must keep the started header.
    const Bytes first { 0x22, 0x7E, 0x03, 0x05 };
    parser.append (first.data(), first.size());
    EXPECT_EQ (parser.take (3, payload, 5), -1);

    // Completes the first reply and brings the first two bytes of the next, which have to survive
    // the take.
    const Bytes rest { 0x00, 10, 20, 30, 40, 50, 0xE7, 0x7E, 0x0A };
    parser.append (rest.data(), rest.size());
    EXPECT_EQ (parser.take (3, payload, 5), 5);
    EXPECT_EQ (Bytes (payload, payload + 5), (Bytes { 10, 20, 30, 40, 50 }));

    // A corrupted serial-number reply, then a good one: the first read fails, the second succeeds.
    const Bytes tail { 0x04, 0x00, 1, 2, 3, 4, 0x00, 0x7E, 0x0A, 0x04, 0x00, 0x56, 0x34, 0x00, 0x00, 0xE7 };
    parser.append (tail.data(), tail.size());
    EXPECT_EQ (parser.take (10, payload, 4), -1);
    EXPECT_EQ (parser.take (10, payload, 4), 4);
    EXPECT_EQ (ProWidget::serialNumberFromReply (payload), 0x3456u);
    EXPECT_EQ (parser.queued(), 0u);
}
