#pragma once

// Short VST3 states as a damaged or edited project file may hold them.
#include "plugin/vst3/StateTrailerCheck.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vst3_state_test
{
using Bytes = std::vector<unsigned char>;

// length bytes of zeros ending with as much of the client's marker as fits, with the size field in
// front of it where that fits too.
inline Bytes endingWithMarker (size_t length, std::uint64_t sizeField)
{
    using namespace vst3_state;
    Bytes state (length, 0);
    for (size_t i = 0; i < kMarkerBytes && i < length; ++i)
        state[length - std::min (length, kMarkerBytes) + i] = (unsigned char) kTrailerMarker[kMarkerBytes - std::min (length, kMarkerBytes) + i];
    for (size_t i = 0; i < kFieldBytes && length >= kMarkerBytes + kFieldBytes; ++i)
        state[length - kMarkerBytes - kFieldBytes + i] = (unsigned char) (sizeField >> (8 * i));
    return state;
}
} // namespace vst3_state_test
