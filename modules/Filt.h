#pragma once

// The band filter handle and its design front end. A FiltBuilder turns sample rate, order, family,
// response and channel count into one filter design (see platform/filterdesign/); a Filt owns one
// builder, retunes its design through cached setters (a setter with an unchanged value costs one
// comparison and no re-design) and runs it in place with a guard against run-away output.
//
// Designs, by family and response (maximum order; smoothed designs glide to new parameters over
// 512 samples; state form):
//   Bessel       low, high, band-pass, band-stop          2   smoothed   form I
//   Butterworth  low-pass 4; high, band-pass, band-stop 1     smoothed   form I
//   Chebyshev I  low-, high-pass                          2   plain      form I
//   Chebyshev I  band-pass, band-stop                     2   smoothed   form I
//   RBJ          low-pass, high-pass, all-pass            -   smoothed   form II
// Every other pairing, and a channel count other than 1 or 2, leaves the builder without a design:
// its Filt then passes audio through unchanged. Orders are clamped into [1, maximum order]; band
// designs of order n have 2n poles.

#include "platform/filterdesign/DesignedFilter.h"

#include <limits>
#include <memory>

enum class FiltType : int { bessel = 0, butterworth = 1, chebyshev1 = 2, rbj = 3 };
enum class FiltMode : int { lowPass = 0, highPass = 1, bandPass = 2, bandStop = 3, allPass = 4 };

class FiltBuilder
{
public:
    // Initial parameters: the sample rate and order given, frequency 4000 Hz, bandwidth 1000 Hz,
    // ripple 0.1 dB, Q 0.5.
    FiltBuilder(float sampleRate, int order, FiltType type, FiltMode mode, int channels);
    virtual ~FiltBuilder();

    FiltBuilder(const FiltBuilder&) = delete;
    FiltBuilder& operator=(const FiltBuilder&) = delete;

    // The design, or null when the pairing has none.
    filterdesign::DesignedFilter* design() const { return filter.get(); }

private:
    friend class Filt;
    static constexpr float unset = std::numeric_limits<float>::quiet_NaN();

    float storedSampleRate = unset;
    float storedQ = 0.0f;
    float storedLow = unset;
    float storedHigh = unset;
    float storedRipple = unset; // negative, as the setter receives it
    std::unique_ptr<filterdesign::DesignedFilter> filter;
};

class Filt
{
public:
    static constexpr float runAwayLimit = 65536.0f;

    // A first output sample above 65536, below -65536 or not a number marks a run-away filter.
    static bool isRunAway(float first) { return first > runAwayLimit || first < -runAwayLimit || first != first; }

    explicit Filt(FiltBuilder* builder); // takes ownership
    ~Filt();

    Filt(const Filt&) = delete;
    Filt& operator=(const Filt&) = delete;

    // Band edges: centre low + (high - low) / 2 and, on band designs, bandwidth high - low.
    void setFreq(float low, float high);
    void setCutoff(float f);
    void setQ(float q);
    // Passband ripple as a negative dB value (-1 for 1 dB); values of 0 and above are ignored.
    void setRipple(float r);
    void setSampleRate(float sr);
    void setOrder(int n);

    // Run the design in place over a (channel 0) and b (channel 1), then the run-away guard: when
    // the first output sample of a is above 65536, below -65536 or not a number, both buffers are
    // zeroed for all n samples, the filter's history is cleared (so it recovers on the next
    // block) and the blow-up mark is set. b may be null.
    void process1(float* a, float* b, int n);
    void process2(float* a, float* b, int n) { process1(a, b, n); }
    void process4(float* a, float* b, int n) { process1(a, b, n); }
    void process(float* a, int n) { process1(a, nullptr, n); }

    // a.process1(aL, aR, n) then b.process1(bL, bR, n) for two filters that share no buffer, with
    // the two designs run side by side where they allow it (see DesignedFilter::processPair).
    static void processPair(Filt& a, float* aL, float* aR, Filt& b, float* bL, float* bR, int n);

    // Two bands of one stereo input: band a runs a[0] .. a[length - 1] in turn, each over the output
    // of the one before and guarded as process1 guards, band b likewise. in holds left, right per
    // sample; out receives a's left and right, then b's, per sample. The filters run side by side
    // where their designs allow it (see DesignedFilter::processChainPair). At most maxChain filters
    // per band and maxChainSamples samples.
    static constexpr int maxChain = filterdesign::DesignedFilter::maxChain;
    static constexpr int maxChainSamples = 64;
    static void processChainPair(Filt* const* a, Filt* const* b, int length, const float* in, float* out, int n);

    // The complementary split of a stereo block without guards: low = lowPass(in), mid = midPass(in -
    // low), high = (in - low) - mid, in one pass where both designs allow it (see
    // DesignedFilter::processSplit). False, with nothing changed, where they do not.
    static bool processSplit(Filt& lowPass, Filt& midPass, const float* const* in, float* const* low, float* const* mid, float* const* high,
                             int n);

    // Runs the design without the guard.
    void processUnguarded(float* a, float* b, int n);

    // Puts the filter back into the state of a newly built one at sample rate sr: initial
    // parameters, no stored values, no history, no glide. Does not allocate.
    void restart(float sr);

    bool hasBlownUp() const { return blownUp; }
    void clearBlowUp() { blownUp = false; }

    const FiltBuilder& builder() const { return *owned; }

private:
    void setParam(filterdesign::Param id, double value);
    void guard(float* a, float* b, int n);
    // Clears the history and sets the blow-up mark.
    void blowUp();

    std::unique_ptr<FiltBuilder> owned;
    bool blownUp = false;
};
