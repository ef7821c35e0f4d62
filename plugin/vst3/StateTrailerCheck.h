#pragma once

// What JUCE's VST3 client may read of a state a host hands back. The client ends the state it saves
// with a section of its own:
//   [the processor's state] [8 zero bytes] [private data] [its size, 64-bit little-endian] ["JUCEPrivateData"]
// where the private data is a value tree holding only the client's bypass switch. Its reader
// compares the last 15 bytes with the marker as UTF-8 text (a byte from 0x80 up there makes it read
// past the end), trusts the size field in front of the marker (a larger one points it before the
// state), hands the private bytes to the value-tree reader, which allocates and loops as far as
// the bytes declare, and hands the processor what is left in front of the trailer, counted in
// unsigned arithmetic (below zero, a huge count, for a state shorter than a whole trailer). The client calls stateTrailerIsSound first (the build adds the call to its
// copy of the client, cmake/PellaroPlugins.cmake) and ignores a state that fails, as the processor
// ignores every state: the host is told what it is told for any state.
#include <juce_data_structures/juce_data_structures.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vst3_state
{
inline constexpr char kTrailerMarker[] = "JUCEPrivateData";
inline constexpr size_t kMarkerBytes = sizeof (kTrailerMarker) - 1;
inline constexpr size_t kFieldBytes = sizeof (std::uint64_t);

// The private data as the client writes it, for the bypass switch off or on.
inline juce::MemoryBlock ownPrivateData (bool bypassed)
{
    juce::ValueTree tree (kTrailerMarker);
    tree.setProperty ("Bypass", juce::var (bypassed), nullptr);
    juce::MemoryOutputStream out;
    tree.writeToStream (out);
    return out.getMemoryBlock();
}

// True when the client's reader stays inside the state's size bytes and reads only private data it
// writes itself (none, or the bypass tree).
inline bool stateTrailerIsSound (const void* data, int sizeAsInt)
{
    if (sizeAsInt < 0 || (sizeAsInt > 0 && data == nullptr))
        return false;
    const auto size = (size_t) sizeAsInt;
    const auto* bytes = static_cast<const unsigned char*> (data);
    if (size < kMarkerBytes + kFieldBytes)
        return true; // too short for the client to look for a trailer
    const auto* tail = bytes + size - kMarkerBytes;
    if (std::memcmp (tail, kTrailerMarker, kMarkerBytes) != 0)
        return std::all_of (tail, tail + kMarkerBytes, [] (unsigned char c) { return c < 0x80; });
    // Ending with the marker, the state is taken for one with a trailer: one too short to hold the
    // zero field and the size field besides would have the client count its length below zero.
    if (size < kMarkerBytes + 2 * kFieldBytes)
        return false;

    std::uint64_t privateSize = 0;
    for (size_t i = 0; i < kFieldBytes; ++i)
        privateSize |= (std::uint64_t) tail[(std::ptrdiff_t) i - (std::ptrdiff_t) kFieldBytes] << (8 * i);
    // The zero field in front of the private data, the data, its size and the marker.
    if (privateSize > size - kMarkerBytes - 2 * kFieldBytes)
        return false;
    if (privateSize == 0)
        return true;
    const auto* privateData = tail - kFieldBytes - privateSize;
    for (bool bypassed : { false, true })
    {
        const auto own = ownPrivateData (bypassed);
        if (own.getSize() == privateSize && std::memcmp (own.getData(), privateData, (size_t) privateSize) == 0)
            return true;
    }
    return false;
}
} // namespace vst3_state
