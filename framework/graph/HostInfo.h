#pragma once

#include "framework/graph/QObject.h"

#include <atomic>

class CompoundModule;

// The root compound's record of the host's transport. The processor refreshes it per host block
// and advances the position per 64-sample sub-block; tempo-synced modules read it through the root.
class HostInfo : public QObject, public Observable
{
public:
    explicit HostInfo (CompoundModule* owner);

    CompoundModule* owner;
    int32_t blockSize = 1024;
    int32_t timeSigNumerator = 4;
    int32_t timeSigDenominator = 4;
    double tempo = 120.0;
    double barLength = 4.0;
    double ppqPosition = -1.0;
    double samplePosition = 0.0;
    double ppqPerSubBlock = 0.0;
    double lastBarStart = -1.0;
    bool playing = false;
    // The tempo the host's play head gave at the last block, which then replaces any other tempo; 0
    // while no play head answers or it gives none (or 0). Audio thread.
    std::atomic<double> hostTempo { 0.0 };
    // Set by a module whose own delay changed (its thread: the audio thread, for a parameter the
    // clock updates); the audio pass then measures the graph's latency again at its next block.
    std::atomic<bool> latencyChanged { false };
};
