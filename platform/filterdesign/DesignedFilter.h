#pragma once

// A running filter built on the designs of FilterDesign.h: it holds a design's parameter set,
// re-designs from the whole set when one value changes, and runs the resulting biquad cascade in
// place over one or two channel buffers.
//
// Smoothed filters glide to a new parameter set over the next 512 processed samples, starting from
// the parameters in force at the moment of the change: the continuous parameters (frequency, Q,
// bandwidth, ripple) move linearly and the coefficients are re-designed every 8 samples on the way;
// the sample rate and the order, which change the structure, apply at once. Plain filters use a new
// set from the next sample.
//
// State is kept in double precision, in direct form I or direct form II per section; the samples
// are rounded to single precision between sections. At the end of each block states below 1e-30
// are flushed to zero, so decaying filters never reach subnormal numbers. Processing never
// allocates.

#include "platform/filterdesign/FilterDesign.h"

#include <array>
#include <span>

namespace filterdesign
{
enum class Param { sampleRate, frequency, q, bandwidthHz, order, rippleDb };
constexpr int numParamKinds = 6;

using ParamValues = std::array<double, numParamKinds>;

struct FilterKind
{
    bool rbj = false;                       // RBJ biquad, else a pole-zero design of `family`
    Family family = Family::butterworth;
    Response response = Response::lowPass;
    int maxOrder = 2;                       // the order parameter is clamped into [1, maxOrder]
    bool smoothed = false;
    bool directFormII = false;
    int channels = 1;                       // 1 or 2
};

class DesignedFilter
{
public:
    static constexpr int transitionSamples = 512;
    static constexpr int redesignInterval = 8;
    static constexpr int maxChannels = 2;
    static constexpr int maxParams = numParamKinds;

    // params: the identifiers this design has, in order; values: their initial values (indexed by
    // Param, the others ignored).
    DesignedFilter(const FilterKind& setup, std::span<const Param> params, const ParamValues& values);

    bool hasParam(Param id) const;
    // Replaces one value of the parameter set and re-designs (a smoothed filter starts a new
    // transition). False, and nothing changes, when the design has no such parameter or the value
    // is not a finite number.
    bool setParam(Param id, double value);

    double param(Param id) const { return target[size_t(id)]; }
    double paramInForce(Param id) const { return inForce[size_t(id)]; }
    bool inTransition() const { return remaining > 0; }
    const Cascade& cascade() const { return coeffs; }
    const FilterKind& kind() const { return filterKind; }
    int channels() const { return filterKind.channels; }
    // Number of accepted parameter changes since construction.
    int retuneCount() const { return retunes; }

    // Runs the cascade in place over the first channels() buffers; a null buffer is skipped.
    void process(float* const* buffers, int n);
    // The same as a.process(aBuffers, n) then b.process(bBuffers, n), for two filters that share no
    // buffer. Two steady stereo filters of the same structure run side by side in four-lane registers
    // where the processor has them (AVX), which halves the arithmetic instructions.
    static void processPair(DesignedFilter& a, float* const* aBuffers, DesignedFilter& b, float* const* bBuffers, int n);
    // Two chains of filters over one stereo input, side by side in four-lane registers (AVX): chain
    // a runs a[0], a[1] .. a[length - 1] in turn, each over the output of the one before, chain b
    // likewise. in holds left, right per sample; out receives a's left and right, then b's, per
    // sample. The same as copying the input into two buffer pairs and processing each filter over
    // its pair in turn. It needs the processor's AVX, at most maxChain filters per chain, each steady
    // and stereo, one state form throughout, a[j] and b[j] of the same number of sections, and no
    // filter twice; and it stops when a filter other than the last hands on a first sample of
    // channel 0 that is not within [-limit, limit]. False, with nothing changed, when it does not run.
    static constexpr int maxChain = 2;
    static bool processChainPair(DesignedFilter* const* a, DesignedFilter* const* b, int length, const float* in, float* out, int n,
                                 float limit);
    // The complementary split of a stereo block in one pass: low = lowPass(in), mid = midPass(in -
    // low), high = (in - low) - mid, the differences in single precision. The same as processing
    // copies of the input in that order, for two steady stereo filters of one structure; false, with
    // nothing changed, for any others or a missing buffer. The three outputs must not overlap.
    static bool processSplit(DesignedFilter& lowPass, DesignedFilter& midPass, const float* const* in, float* const* low, float* const* mid,
                             float* const* high, int n);
    void clearHistory();
    // Back to the state after construction, with sample rate sr: initial parameters, no glide, no
    // history.
    void restart(double sr);

private:
    // One section's history for both channels (lane 0 channel 0, lane 1 channel 1): x1, x2, y1, y2
    // (form I) or w1, w2 (form II).
    using Lanes = double __attribute__((vector_size(16)));
    struct StageState
    {
        Lanes s1 {}, s2 {}, s3 {}, s4 {};
    };

    void design(const ParamValues& values);
    void run(float* const* buffers, int offset, int n);
    template <int stages, bool formII>
    void runStereo(float* x, float* y, int n);
    template <int stages, bool formII>
    void runMono(float* x, int n);
    template <int stages, bool formII>
    void runSplit(DesignedFilter& midPass, const float* const* in, float* const* low, float* const* mid, float* const* high, int n);
    template <class Run>
    void withStructure(Run&& run) const;
    void flushTinyHistory();
    static void flushTiny(StageState& st);
    static bool structural(Param id) { return id == Param::sampleRate || id == Param::order; }

    FilterKind filterKind;
    std::array<Param, maxParams> ids {};
    int numIds = 0;
    ParamValues initial {}, target {}, inForce {}, start {};
    int remaining = 0;
    int retunes = 0;
    Cascade coeffs;
    std::array<StageState, maxStages> state {};
};
} // namespace filterdesign
