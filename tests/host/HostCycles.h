#pragma once

namespace hosttest
{
// How often each bundle is created, run and deleted in one host process, with how many blocks a
// time, and how many such host processes run side by side.
constexpr int kCycles = 8;
constexpr int kBlocksPerCycle = 4;
constexpr int kHostProcesses = 4;
} // namespace hosttest
