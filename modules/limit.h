#pragma once

#include "framework/graph/ADspModule.h"
#include "framework/graph/TypedParams.h"

#include <cstdint>
#include <memory>
#include <vector>

// Peak limiter with look-ahead. The input is delayed by the look-ahead L plus one detection block B
// (B = L / 2, L rounded up to whole blocks); at the start of every block the B samples due to leave
// L samples later are scanned, and a fall of the gain is queued over the following blocks so that it
// is complete when they leave. A release ramp brings the gain back with a time constant of the
// release (never shorter than the look-ahead). Every limiter keeps its own block length, so limiters
// with different look-aheads can run side by side.
//
// The arrays are allocated once, by the first recalculation; processing never allocates.
class Limiter
{
public:
    Limiter (double sampleRate, double releaseTime, double lookaheadTime);

    // Setters take seconds, dB or the AutoGain switch and recalculate only on a change.
    void setThresholdDb (double db);
    void setReleaseTime (double seconds);
    void setLookaheadTime (double seconds);
    void setAutoGain (bool on);

    // Recomputes every derived constant (and allocates the arrays at the first call).
    void cookProperties();
    // Empties the delay line, forgets queued gain changes and restores full gain.
    void reset();

    // Limit n samples (any n; the module passes at most 64). gainOut receives the gain before make-up.
    void processMono (const float* in, float* out, float* gainOut, int n) noexcept;
    void processStereo (const float* inL, const float* inR, float* outL, float* outR, float* gainOut, int n) noexcept;

    // Samples between a sample entering and leaving: one block plus the rounded look-ahead.
    int latencySamples() const noexcept { return blockSize + lookaheadSamples; }

    double getGain() const noexcept { return gain; }
    double getMakeupGain() const noexcept { return makeupGain; }
    int getBlockSize() const noexcept { return blockSize; }
    int getLookaheadSamples() const noexcept { return lookaheadSamples; }
    int getLookaheadBlocks() const noexcept { return lookaheadBlocks; }
    int getRingSize() const noexcept { return ringSize; }

private:
    double gain = 1.0;
    double makeupGain = 1.0;
    double threshold = 1.0;
    double thresholdDb = 0.0;
    double releaseStep = 0.0;
    double releaseTime;
    static constexpr double ceiling = 1.0;
    static constexpr double floor = -1.0;
    int64_t readPos = 0;
    int64_t gainPos = 0;
    std::vector<float> delayLine;
    int ringSize = 0;
    int allocatedRate = 0;
    const double sampleRate;
    std::vector<double> gainSteps;
    double lookaheadTime;
    int lookaheadSamples = 0;
    int lookaheadBlocks = 0;
    bool autoGain = false;
    int64_t blockCountdown = 0;
    int writeOffset = 0;
    int writeOffsetStereo = 0;
    int blockSize = 1;
    double blockMult = 1.0;

    void deriveBlocks (int rawLookahead);
    int64_t wrap (int64_t pos) const noexcept { return pos >= ringSize ? pos - ringSize : pos; }
    void detect (int64_t scanStart, int scanCount) noexcept;
    void offer (int64_t entry, double increment) noexcept;
    template <int channels>
    void run (const float* const* in, float* const* out, float* gainOut, int n) noexcept;
};

// The limiter as a module of the graph: mono (id 46) or stereo (id 10), named "Limiter" by the
// factory. "Out" carries the limited audio, "Gain" the gain before make-up, sample by sample.
class LimiterModule : public ADspModule
{
public:
    static constexpr int32_t kMonoId = 46;
    static constexpr int32_t kStereoId = 10;

    LimiterModule (int32_t id, const juce::String& name, double sampleRate, bool stereo, CompoundModule* parent);
    ~LimiterModule() override;

    void reset() override;
    void updateParams (int n) override;

    uint32_t process (float* block, int n, uint32_t latency, bool flag);
    uint32_t process2 (float* left, float* right, int n, uint32_t latency, bool flag);

    const Limiter& core() const noexcept { return *limiter; }

private:
    std::unique_ptr<Limiter> limiter;
    OutputPinM* out = nullptr;
    OutputPinS* outS = nullptr;
    OutputPinM* gainOut;
    ADspParam* thresh;
    ADspParam* release;
    ADspParam* lookahead;
    EnumParam* autoGain;

    uint32_t probe (uint32_t latency, bool flag);
};
