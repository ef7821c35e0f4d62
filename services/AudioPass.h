#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

class CompoundModule;
class HostInfo;
class InputPinM;
class InputPinS;
class OutputPinM;
class OutputPinS;

// The root graph's end points: the first mono and stereo terminators of each direction in module
// order. A pair exists when both its input and its output pin were found.
struct GraphEnds
{
    InputPinM* monoIn = nullptr;
    InputPinS* stereoIn = nullptr;
    OutputPinM* monoOut = nullptr;
    OutputPinS* stereoOut = nullptr;

    bool hasMonoPair() const noexcept { return monoIn != nullptr && monoOut != nullptr; }
    bool hasStereoPair() const noexcept { return stereoIn != nullptr && stereoOut != nullptr; }

    static GraphEnds find (const CompoundModule& root);
};

// Copies the host's transport into the root's HostInfo and sets the global sample clock from the
// host position. No position (no play head, or a failed query) changes nothing.
void applyTransport (HostInfo& info, const juce::Optional<juce::AudioPlayHead::PositionInfo>& position,
                     double sampleRate);

// Runs the root graph in sub-blocks of exactly 64 samples through a FIFO that delays the audio by
// exactly 64 samples: each call runs the sub-blocks for which more than 64 samples are pending,
// keeping 1 to 64 queued, so the host's latency is the graph's latency + 64.
//
// prepare() sizes every buffer for the host's largest block; process() never allocates (a longer
// block than announced runs in pieces of the announced size). A host block whose output holds a NaN
// or an infinity is handed over as silence: such a sample would silence or damage everything
// downstream of the plug-in. The graph keeps its state; modules that keep history guard it.
class AudioPass
{
public:
    static constexpr int kSubBlock = 64;

    // Sets the sample rate and block size, builds the destination bus, probes the graph and returns
    // the latency to report: the graph's + 64, or 0 without an end-point pair.
    int prepare (CompoundModule& root, double sampleRate, int maxBlockSize);
    // A latency that changed while playing: a module that changed its own delay set the root's
    // HostInfo flag, and the next block (after its sub-blocks, under the graph mutex) probed the
    // graph again and found a latency other than the last. Takes that news once (message thread);
    // false while there is none. prepare() reports its latency itself and drops older news.
    bool takeNewLatency (int& latency) noexcept;
    // The next block starts the FIFO afresh.
    void release (CompoundModule& root);
    // One host block of n samples over 1, 2 or 4 channels (channels 3 and 4 are the sidechain and
    // keep their samples); any other channel count, or a graph without end points, leaves the
    // audio as it is. Holds the root's graph mutex while it runs.
    void process (CompoundModule& root, float* const* channels, int numChannels, int n);

    // Whether any of the first n samples of the channels is NaN or infinite.
    static bool holdsNonFinite (const float* const* channels, int numChannels, int n) noexcept;
    // Host blocks silenced since the last call because the graph's output held a NaN or an
    // infinity; the message thread takes the count.
    uint32_t takeSilencedBlocks() noexcept { return silencedBlocks.exchange (0, std::memory_order_relaxed); }

    // Samples queued in the input carry and output carry after the last call (they add up to 64).
    int inputCarryCount() const noexcept { return inCarryCount; }
    int outputCarryCount() const noexcept { return outCarryCount; }
    // Sub-blocks the last call ran.
    int lastSubBlocks() const noexcept { return subBlocks; }

private:
    void processPiece (CompoundModule& root, const GraphEnds& ends, float* const* channels, int numChannels,
                       int offset, int n);
    void runPair (CompoundModule& root, bool mono, const GraphEnds& ends, int numChannels);
    void wakeInputEnd (const GraphEnds& ends);
    // Sends the latency probe into the pair's input end (the output end is connected) and returns
    // the latency to report.
    static int probeLatency (CompoundModule& root, const GraphEnds& ends, bool mono);

    int maxBlock = 0;
    std::vector<float> inL, inR, scL, scR, outL, outR;   // maxBlock + 128 samples each
    std::array<std::array<float, 128>, 4> inCarry {};
    std::array<std::array<float, 128>, 2> outCarry {};
    int inCarryCount = 0;
    int outCarryCount = 0;
    bool firstBlock = false;
    int pending = 0;
    int outFill = 0;
    int outCapacity = 0;
    int subBlocks = 0;
    std::atomic<uint32_t> silencedBlocks { 0 };
    std::atomic<int> latency { 0 };
    std::atomic<bool> latencyNews { false };
};

// The status text that tells of silenced blocks, at most once a second: the processor's 20 ms
// timer hands it the blocks silenced since its last tick.
class SilencedBlockNotice
{
public:
    static constexpr double kIntervalMs = 1000.0;

    // The text to show now, or an empty text while there is nothing to tell or the last text is less
    // than a second old (the blocks then wait for the next text).
    juce::String poll (uint32_t newlySilenced, double nowMs);

private:
    uint32_t waiting = 0;
    double lastShownMs = 0.0;
    bool shown = false;
};
