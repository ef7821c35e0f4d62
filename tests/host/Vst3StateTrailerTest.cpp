// A host hands the VST3 component back whatever a project file holds: its own state, a short one,
// an edited or a damaged one. None of them may take the host down, and its own state still
// restores the client's bypass switch.
#include <gtest/gtest.h>

#include "host/Vst3Instance.h"
#include "host/Vst3States.h"
#include "plugin/vst3/StateTrailerCheck.h"
#include "vst3state/ShortStates.h"

#include <cstdint>
#include <cstdlib>
#include <random>
#include <vector>

using namespace hosttest;

namespace
{
// The client's private data at the end of a state, as it writes it: empty when the state does not
// end with it.
Bytes privateDataOf (const Bytes& state, size_t privateSize)
{
    const auto trailer = privateSize + vst3_state::kFieldBytes + vst3_state::kMarkerBytes;
    if (state.size() < trailer)
        return {};
    const auto at = state.end() - (std::ptrdiff_t) trailer;
    return Bytes (at, at + (std::ptrdiff_t) privateSize);
}

Bytes asBytes (const juce::MemoryBlock& block)
{
    const auto* data = static_cast<const unsigned char*> (block.getData());
    return Bytes (data, data + block.getSize());
}

Bytes withSizeField (Bytes state, std::uint64_t size)
{
    const auto at = state.size() - vst3_state::kMarkerBytes - vst3_state::kFieldBytes;
    for (size_t i = 0; i < vst3_state::kFieldBytes; ++i)
        state[at + i] = (unsigned char) (size >> (8 * i));
    return state;
}

// Changes of a saved state as a damaged file or an editing hand makes them, most near the end
// where the client reads.
Bytes mutated (const Bytes& state, std::mt19937& random)
{
    auto bytes = state;
    const auto anywhere = [&] { return (size_t) std::uniform_int_distribution<size_t> (0, bytes.size() - 1) (random); };
    const auto nearEnd = [&] {
        return bytes.size() - 1 - (size_t) std::uniform_int_distribution<size_t> (0, std::min<size_t> (63, bytes.size() - 1)) (random);
    };
    const auto byte = [&] { return (unsigned char) std::uniform_int_distribution<int> (0, 255) (random); };
    const int changes = std::uniform_int_distribution<int> (1, 4) (random);
    for (int c = 0; c < changes && ! bytes.empty(); ++c)
        switch (std::uniform_int_distribution<int> (0, 5) (random))
        {
            case 0: bytes[anywhere()] = byte(); break;
            case 1: bytes[nearEnd()] = byte(); break;
            case 2: bytes[nearEnd()] ^= (unsigned char) (1u << std::uniform_int_distribution<int> (0, 7) (random)); break;
            case 3: bytes.erase (bytes.begin() + (std::ptrdiff_t) anywhere()); break;
            case 4: bytes.insert (bytes.begin() + (std::ptrdiff_t) nearEnd(), byte()); break;
            default: bytes.erase (bytes.begin(), bytes.begin() + (std::ptrdiff_t) std::min<size_t> (bytes.size() - 1, (size_t) byte())); break;
        }
    return bytes;
}
} // namespace

TEST (HostTest, Vst3ComponentTakesEveryStateAndRestoresItsOwn)
{
    Vst3Instance instance;
    ASSERT_TRUE (instance.loaded()) << instance.error;
    auto& component = instance.audioComponent();

    const auto off = asBytes (vst3_state::ownPrivateData (false));
    const auto on = asBytes (vst3_state::ownPrivateData (true));
    ASSERT_EQ (off.size(), on.size());
    const auto real = stateOf (component);
    ASSERT_EQ (privateDataOf (real, off.size()), off) << "the state ends with the client's bypass switch, off";
    auto bypassed = real;
    std::copy (on.begin(), on.end(), bypassed.end() - (std::ptrdiff_t) (on.size() + vst3_state::kFieldBytes + vst3_state::kMarkerBytes));

    // The client's own state is read: the state saved next holds the switch it restored.
    EXPECT_EQ (give (component, bypassed), Steinberg::kResultTrue);
    EXPECT_EQ (privateDataOf (stateOf (component), on.size()), on);

    Bytes shortest { 1, 0, 0, 0, 0, 0, 0, 0 };
    shortest.insert (shortest.end(), vst3_state::kTrailerMarker, vst3_state::kTrailerMarker + vst3_state::kMarkerBytes);
    Bytes highBytesAtTheEnd = real;
    std::fill (highBytesAtTheEnd.end() - 4, highBytesAtTheEnd.end(), (unsigned char) 0xf4);
    const struct
    {
        const char* what;
        Bytes state;
    } refused[] = {
        { "a size of 1 and the marker alone", shortest },
        { "the size field at 0x7ffffff0", withSizeField (real, 0x7ffffff0) },
        { "the size field at -16", withSizeField (real, (std::uint64_t) -16) },
        { "the size field at 100", withSizeField (real, 100) },
        { "the size field at the state's length", withSizeField (real, real.size()) },
        { "the size field one past what the state holds", withSizeField (real, real.size() - 30) },
        { "a UTF-8 lead byte where the marker goes", highBytesAtTheEnd },
    };
    for (const auto& c : refused)
    {
        give (component, c.state);
        EXPECT_EQ (privateDataOf (stateOf (component), on.size()), on) << c.what << ": ignored, the switch stays on";
    }

    // States of every short length, of zeros or ending with as much of the marker as fits after a
    // size field of 0 or 1: the client reads nothing outside them and hands the processor no length
    // below zero (under AddressSanitizer too).
    for (size_t length = 0; length <= 64; ++length)
    {
        give (component, Bytes (length, 0));
        for (const std::uint64_t field : { 0u, 1u })
            give (component, vst3_state_test::endingWithMarker (length, field));
    }
    EXPECT_EQ (privateDataOf (stateOf (component), on.size()), on) << "short states are ignored, the switch stays on";

    // Damaged copies of the state: each one is taken or ignored, none reads outside what it holds
    // (under AddressSanitizer too). PELLARO_STATE_MUTATIONS sets how many.
    const char* count = std::getenv ("PELLARO_STATE_MUTATIONS");
    const int mutations = count != nullptr ? std::atoi (count) : 400;
    std::mt19937 random (0x5eed92);
    for (int i = 0; i < mutations; ++i)
        give (component, mutated (real, random));

    EXPECT_EQ (give (component, real), Steinberg::kResultTrue);
    EXPECT_EQ (privateDataOf (stateOf (component), off.size()), off) << "the client's own state restores the switch";
}
