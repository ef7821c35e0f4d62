#pragma once

#include "modules/FilterSupport.h"

// What the mixing and routing modules share: the largest block of the graph and the clock and level
// helpers of the processing modules.
namespace mixing
{
constexpr int kMaxBlock = 64;

using filtermodules::dbToGain;
using filtermodules::joinSlowClock;
using filtermodules::leaveClock;
} // namespace mixing
