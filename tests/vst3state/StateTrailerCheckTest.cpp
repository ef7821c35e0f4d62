// The check in front of JUCE's VST3 client's state reader, on states of every short length: it
// reads nothing outside the state (each state lies in a block of exactly its size, so the address
// sanitizer sees any read outside), and what it lets through the client reads inside the state.
#include "vst3state/ShortStates.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{
using namespace vst3_state_test;

// What JUCE's client does with a state it is handed, in its own arithmetic (an unsigned 64-bit
// count, handed to the processor as an int): where the private data starts and how many bytes the
// processor gets. Only for states the check passed (the client compares the marker as text).
struct ClientReading
{
    bool trailer = false;
    std::uint64_t privateStart = 0, privateSize = 0;
    long long processorBytes = 0;
};

ClientReading clientReading (const Bytes& state)
{
    using namespace vst3_state;
    ClientReading r;
    std::uint64_t size = state.size();
    if (size >= kMarkerBytes + kFieldBytes && std::equal (state.end() - (std::ptrdiff_t) kMarkerBytes, state.end(), kTrailerMarker))
    {
        r.trailer = true;
        for (size_t i = 0; i < kFieldBytes; ++i)
            r.privateSize |= (std::uint64_t) state[(size_t) size - kMarkerBytes - kFieldBytes + i] << (8 * i);
        size -= r.privateSize + kMarkerBytes + kFieldBytes;
        r.privateStart = size;
        size -= kFieldBytes;
    }
    r.processorBytes = size > 0 ? (long long) static_cast<int> (size) : 0;
    return r;
}

// The state in a block of exactly its size.
bool checkAlone (const Bytes& state)
{
    const auto block = std::make_unique<unsigned char[]> (state.size());
    std::copy (state.begin(), state.end(), block.get());
    return vst3_state::stateTrailerIsSound (state.empty() ? nullptr : block.get(), (int) state.size());
}

} // namespace

TEST (Vst3StateTrailer, StatesOfEveryShortLengthAreReadOnlyInside)
{
    using namespace vst3_state;
    const auto own = ownPrivateData (true);
    const Bytes ownBytes (static_cast<const unsigned char*> (own.getData()), static_cast<const unsigned char*> (own.getData()) + own.getSize());
    constexpr size_t wholeTrailer = kMarkerBytes + 2 * kFieldBytes; // the zero field, the size and the marker
    for (size_t length = 0; length <= 64 + ownBytes.size(); ++length)
    {
        SCOPED_TRACE ("a state of " + std::to_string (length) + " bytes");
        const bool looked = length >= kMarkerBytes + kFieldBytes; // the client looks for its marker
        const auto room = length >= wholeTrailer ? length - wholeTrailer : 0; // for private data
        struct Case
        {
            std::string what;
            Bytes state;
            bool sound;
        };
        std::vector<Case> cases {
            { "zeros", Bytes (length, 0), true },
            { "bytes from 0x80 up", Bytes (length, 0xf4), ! looked },
        };
        if (length >= kMarkerBytes)
            for (const std::uint64_t field : { std::uint64_t (0), std::uint64_t (1), std::uint64_t (room), std::uint64_t (room + 1),
                                               std::uint64_t (length), std::uint64_t (0x7ffffff0), ~std::uint64_t (0) })
                cases.push_back ({ "the marker after a size of " + std::to_string (field), endingWithMarker (length, field),
                                   ! looked || (length >= wholeTrailer && field == 0) });
        if (length >= wholeTrailer + ownBytes.size())
        {
            auto state = endingWithMarker (length, ownBytes.size());
            std::copy (ownBytes.begin(), ownBytes.end(), state.end() - (std::ptrdiff_t) (kMarkerBytes + kFieldBytes + ownBytes.size()));
            cases.push_back ({ "the client's own trailer", state, true });
        }
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.what);
            const bool sound = checkAlone (c.state);
            EXPECT_EQ (sound, c.sound);
            if (! sound)
                continue;
            const auto r = clientReading (c.state);
            EXPECT_GE (r.processorBytes, 0);
            EXPECT_LE (r.processorBytes, (long long) length);
            if (r.trailer)
            {
                EXPECT_GE (r.privateStart, kFieldBytes);
                EXPECT_LE (r.privateStart + r.privateSize, length - kMarkerBytes - kFieldBytes);
            }
        }
    }
}
