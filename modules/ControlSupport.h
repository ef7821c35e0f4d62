#pragma once

#include "framework/graph/Pins.h"

#include <algorithm>

// What the control-rate sources share.
namespace control
{
constexpr int kMaxBlock = 64;

// Sends a block of n samples (at most 64; 0 is an empty block) all equal to v on the output: to
// every connected input and every parameter it modulates, latency 0. What comes back is ignored.
inline void sendConstant (OutputPinM* out, float v, int n)
{
    float block[kMaxBlock];
    n = std::clamp (n, 0, kMaxBlock);
    std::fill (block, block + n, v);
    out->push (block, n, 0, false);
}
} // namespace control
