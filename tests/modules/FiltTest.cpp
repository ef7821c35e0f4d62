/*
 * Tests a family of audio filters at two levels: the design functions, which turn frequencies,
 * order and ripple into a cascade of second-order sections, and the Filt handle, which tunes,
 * glides, runs and guards such a design. Magnitudes are checked by feeding an impulse through a
 * filter and comparing its spectrum with closed formulas or with JUCE, or by asking a cascade
 * directly. Sample streams are checked against a deliberately simple reference or against twin
 * filters run one at a time. Twins have to receive the same retunes and the same block lengths,
 * because glide position and filter history carry over from call to call.
 */
#include "modules/Filt.h"
#include "tests/modules/Measure.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

using filterdesign::Param;

namespace
{
constexpr double pi = std::numbers::pi;
// The builders get this rate and the closed forms prewarp with it, so the two sides agree only
// while both use the same constant.
constexpr double fs = 48000.0;

using measure::dB;

// Impulse response of a Filt, run in 64-sample blocks on channel 0 after any glide has ended.
std::vector<float> impulseResponse(Filt& f, int length = 32768)
{
    // Sixteen blocks of silence, 1024 samples, twice the 512 that a glide lasts. Without them the
    // impulse would pass through coefficients that are still moving, and its spectrum would belong
    // to no single design.
    std::vector<float> silence(1024, 0.0f);
    for (int i = 0; i < 1024; i += 64)
        f.process1(silence.data() + i, nullptr, 64);
    // The length has to be a multiple of 64, since the loop below hands over whole blocks and
    // would otherwise run past the end of the vector.
    std::vector<float> h(size_t(length), 0.0f);
    h[0] = 1.0f;
    for (int i = 0; i < length; i += 64)
        f.process1(h.data() + i, nullptr, 64);
    return h;
}

double measuredDb(const std::vector<float>& h, double hz)
{
    return measure::dftDb(h, hz, fs);
}

// Closed forms of the analogue prototypes at normalised frequency x.
double chebyshevT(int n, double x)
{
    // The cosine form holds only up to |x| = 1, where acos is defined; beyond it the hyperbolic
    // form takes over. For n = 2 and x = 2 that gives cosh(2 acosh 2) = 7, the same as 2x² - 1.
    // The sign of a negative x is dropped, which does not matter to a caller that squares the
    // result.
    return std::abs(x) <= 1.0 ? std::cos(n * std::acos(x)) : std::cosh(n * std::acosh(std::abs(x)));
}

// Published -3 dB frequencies of the delay-normalised Bessel filters of orders 2 to 4.
double besselMag2(int n, double x)
{
    // Multiplying x by the entry for order n moves the half-power point to x = 1, so that Bessel
    // cut-offs can be compared like Butterworth ones. Entry 0 is a placeholder that keeps the
    // index equal to the order.
    static const double w3[] = { 0, 1.0, 1.3616541287161306, 1.7556723686812106, 2.1139176749042477 };
    // Row n holds the coefficients of the order n polynomial in rising powers of s, so { 3, 3, 1 }
    // is 3 + 3s + s².
    static const std::vector<std::vector<double>> theta = { {}, { 1, 1 }, { 3, 3, 1 }, { 15, 15, 6, 1 }, { 105, 105, 45, 10, 1 } };
    const std::complex<double> s(0.0, x * w3[n]);
    std::complex<double> v = 0.0;
    // Horner's scheme, from the highest power down.
    for (int k = n; k >= 0; --k)
        v = v * s + theta[size_t(n)][size_t(k)];
    // The constant term as numerator makes the gain 1 at x = 0. For n = 2 and x = 1, s² is
    // -1.8541, so the squared size of the denominator is 1.1459² + 9 · 1.8541 = 18, and 9 / 18
    // gives the expected half power.
    return std::norm(theta[size_t(n)][0] / v);
}

// One filter set-up, read both by makeTuned, which builds the real filter, and by closedFormDb,
// which predicts its gain. A ripple of 0 means that no ripple is set.
struct Design
{
    const char* name;
    FiltType type;
    FiltMode mode;
    int order;
    float low, high; // band edges; low == high for a cut-off
    float rippleDb;
};

// Maps the frequency to x on the normalised low-pass prototype, where x = 1 is the cut-off or a
// band edge, and then evaluates that prototype's squared magnitude.
double closedFormDb(const Design& d, double hz)
{
    // The bilinear transform bends the frequency axis by this tangent. The edges below go through
    // the same mapping, so they land exactly where they were asked for.
    const double w = std::tan(pi * hz / fs);
    double x = 0.0;
    if (d.mode == FiltMode::lowPass || d.mode == FiltMode::highPass)
    {
        // The midpoint equals the cut-off when both edges are the same, and it is also what
        // setFreq tunes a low-pass to when they differ.
        const double wc = std::tan(pi * 0.5 * (d.low + d.high) / fs);
        // A high-pass is the low-pass with its axis inverted: w = wc gives 1 either way, and
        // frequencies far above the cut-off move towards x = 0.
        x = d.mode == FiltMode::lowPass ? w / wc : wc / w;
    }
    else
    {
        const double w1 = std::tan(pi * d.low / fs), w2 = std::tan(pi * d.high / fs);
        const double w0sq = w1 * w2, b = w2 - w1;
        // Both band edges map to x = 1. At w = w2 the band-pass term is (w2² - w1 w2) / (w2 (w2 -
        // w1)) = 1. The band centre goes to x = 0 for a band-pass, and the reciprocal sends it to
        // infinity for a band-stop.
        x = d.mode == FiltMode::bandPass ? std::abs(w * w - w0sq) / (w * b) : w * b / std::abs(w0sq - w * w);
    }
    double m2 = 0.0;
    switch (d.type)
    {
    case FiltType::butterworth: m2 = 1.0 / (1.0 + std::pow(x, 2.0 * d.order)); break;
    case FiltType::chebyshev1:
    {
        // Chosen so that the gain at x = 1, where the polynomial is 1, equals minus the ripple.
        // For 1 dB eps2 is 0.2589, and 1 / 1.2589 = 0.7943 is -1 dB. A Chebyshev cut-off is
        // therefore the end of the ripple band, not a -3 dB point.
        const double eps2 = std::pow(10.0, d.rippleDb / 10.0) - 1.0;
        const double t = chebyshevT(d.order, x);
        m2 = 1.0 / (1.0 + eps2 * t * t);
        break;
    }
    case FiltType::bessel: m2 = besselMag2(d.order, x); break;
    default: break;
    }
    return 10.0 * std::log10(m2);
}

// Builds the one-channel filter for a Design, which is why impulseResponse can pass a null second
// buffer.
std::unique_ptr<Filt> makeTuned(const Design& d)
{
    auto f = std::make_unique<Filt>(new FiltBuilder(float(fs), d.order, d.type, d.mode, 1));
    if (d.low == d.high)
        f->setCutoff(d.low);
    else
        f->setFreq(d.low, d.high);
    // setRipple expects the ripple as a negative level in dB: -1 is stored as a ripple of 1.
    if (d.rippleDb > 0.0f)
        f->setRipple(-d.rippleDb);
    return f;
}
} // namespace

// End-to-end check of builder, setters and processing together, because the gain is measured on
// the samples that come out rather than computed from the coefficients.
TEST(FiltDesign, MeasuredMagnitudeMatchesClosedForms)
{
    const Design designs[] = {
        { "cheby lp 1", FiltType::chebyshev1, FiltMode::lowPass, 1, 1000, 1000, 1 },
        { "cheby lp 2", FiltType::chebyshev1, FiltMode::lowPass, 2, 1000, 1000, 1 },
        { "cheby hp 1", FiltType::chebyshev1, FiltMode::highPass, 1, 5000, 5000, 1 },
        { "cheby hp 2", FiltType::chebyshev1, FiltMode::highPass, 2, 5000, 5000, 1 },
        { "cheby bp 1", FiltType::chebyshev1, FiltMode::bandPass, 1, 500, 2500, 1 },
        { "cheby bp 2", FiltType::chebyshev1, FiltMode::bandPass, 2, 500, 2500, 1 },
        { "cheby bs 1", FiltType::chebyshev1, FiltMode::bandStop, 1, 1000, 3000, 0.5f },
        { "cheby bs 2", FiltType::chebyshev1, FiltMode::bandStop, 2, 1000, 3000, 0.5f },
        { "bessel bp 2", FiltType::bessel, FiltMode::bandPass, 2, 500, 2500, 0 },
        { "bessel bp 2 low band", FiltType::bessel, FiltMode::bandPass, 2, 100, 350, 0 },
        { "bessel lp 2", FiltType::bessel, FiltMode::lowPass, 2, 3000, 3000, 0 },
        { "bessel hs 2", FiltType::bessel, FiltMode::highPass, 2, 3000, 3000, 0 },
        { "butterworth lp 4", FiltType::butterworth, FiltMode::lowPass, 4, 2000, 2000, 0 },
        { "butterworth bs 1", FiltType::butterworth, FiltMode::bandStop, 1, 2000, 4000, 0 },
    };
    const double freqs[] = { 20, 60, 100, 225, 350, 500, 800, 1000, 1300, 1500, 2000, 2500, 3000, 4000, 5000, 7000, 10000, 15000, 20000 };
    for (const Design& d : designs)
    {
        auto f = makeTuned(d);
        const auto h = impulseResponse(*f);
        for (double hz : freqs)
        {
            const double expected = closedFormDb(d, hz);
            // Deep in the stop band a tiny error in the samples becomes a large one in dB. At -50
            // dB the amplitude is about 0.0032, so a tolerance of 0.05 dB would allow an error of
            // only some 0.00002.
            if (expected < -50.0)
                continue;
            EXPECT_NEAR(measuredDb(h, hz), expected, 0.05) << d.name << " at " << hz << " Hz";
        }
    }
}

TEST(FiltDesign, RbjAndButterworthMatchJuce)
{
    using Coeffs = juce::dsp::IIR::Coefficients<double>;
    // A filter setting together with the JUCE coefficients for the same frequency and Q, which act
    // as the reference.
    struct Case
    {
        FiltMode mode;
        float freq, q;
        Coeffs::Ptr oracle;
    };
    // The all-pass case asks for 0 dB at each test frequency, since only magnitudes are compared.
    const Case cases[] = {
        { FiltMode::lowPass, 500.0f, 0.7071f, Coeffs::makeLowPass(fs, 500.0, 0.7071f) },
        { FiltMode::highPass, 2000.0f, 0.7071f, Coeffs::makeHighPass(fs, 2000.0, 0.7071f) },
        { FiltMode::allPass, 1000.0f, 0.5f, Coeffs::makeAllPass(fs, 1000.0, 0.5f) },
        { FiltMode::lowPass, 8000.0f, 3.0f, Coeffs::makeLowPass(fs, 8000.0, 3.0f) },
    };
    for (const Case& c : cases)
    {
        Filt f(new FiltBuilder(float(fs), 1, FiltType::rbj, c.mode, 1));
        f.setQ(c.q);
        f.setCutoff(c.freq);
        const auto h = impulseResponse(f);
        for (double hz : { 50.0, 300.0, 500.0, 1000.0, 2000.0, 5000.0, 12000.0 })
        {
            const double expected = dB(c.oracle->getMagnitudeForFrequency(hz, fs));
            if (expected > -50.0)
                EXPECT_NEAR(measuredDb(h, hz), expected, 0.05) << int(c.mode) << " at " << hz;
        }
    }

    // JUCE returns a high-order Butterworth as an array of lower-order stages in series, so its
    // total gain is the product of the stage gains, converted to dB only after multiplying.
    auto butter = juce::dsp::FilterDesign<double>::designIIRLowpassHighOrderButterworthMethod(2000.0, fs, 4);
    Filt f(new FiltBuilder(float(fs), 4, FiltType::butterworth, FiltMode::lowPass, 1));
    f.setCutoff(2000.0f);
    const auto h = impulseResponse(f);
    // No lower limit is needed here: even at 5000 Hz a fourth-order filter cut off at 2000 Hz is
    // only about 33 dB down.
    for (double hz : { 100.0, 1000.0, 2000.0, 3000.0, 5000.0 })
    {
        double expected = 1.0;
        for (auto& stage : butter)
            expected *= stage->getMagnitudeForFrequency(hz, fs);
        EXPECT_NEAR(measuredDb(h, hz), dB(expected), 0.05) << hz;
    }
}

// Checks the designs straight from their coefficients, without running samples, which allows a
// tolerance of 0.001 dB instead of 0.05.
TEST(FiltDesign, GainsAtNamedPoints)
{
    using namespace filterdesign;
    struct Point
    {
        const char* what;
        PoleZeroDesign setup;
        double hz;
        double expectedDb;
    };
    // Bands are given as centre and width in Hz, so 1500 and 2000 stand for the edges 500 and
    // 2500. The peak is not at 1500, though: the geometric mean of the prewarped edges puts it
    // near 1121 Hz.
    auto setup = [](Family fam, Response r, int n, double f, double bw, double ripple) {
        PoleZeroDesign s;
        s.family = fam, s.response = r, s.order = n, s.sampleRate = fs, s.frequency = f, s.bandwidth = bw, s.rippleDb = ripple;
        return s;
    };
    // Peak of a band-pass of edges 500 and 2500: the image of the geometric mean of the prewarped edges.
    const double centre = fs / pi * std::atan(std::sqrt(std::tan(pi * 500 / fs) * std::tan(pi * 2500 / fs)));
    // The figure -3.0103 is 10 log10(0.5). The Chebyshev rows depend on parity: at x = 0 the
    // polynomial is ±1 for an even order, giving minus the ripple, and 0 for an odd one, giving 0
    // dB. That point is DC for a low-pass, Nyquist for a high-pass, the centre for a band-pass,
    // and both DC and Nyquist for a band-stop.
    const Point points[] = {
        { "butterworth lp 1 at cut-off", setup(Family::butterworth, Response::lowPass, 1, 1000, 0, 0), 1000, -3.0103 },
        { "butterworth lp 3 at cut-off", setup(Family::butterworth, Response::lowPass, 3, 1000, 0, 0), 1000, -3.0103 },
        { "butterworth lp 4 at DC", setup(Family::butterworth, Response::lowPass, 4, 1000, 0, 0), 0, 0.0 },
        { "bessel lp 3 at cut-off", setup(Family::bessel, Response::lowPass, 3, 1000, 0, 0), 1000, -3.0103 },
        { "bessel bp 2 at lower edge", setup(Family::bessel, Response::bandPass, 2, 1500, 2000, 0), 500, -3.0103 },
        { "bessel bp 2 at upper edge", setup(Family::bessel, Response::bandPass, 2, 1500, 2000, 0), 2500, -3.0103 },
        { "cheby lp 2 at DC", setup(Family::chebyshev1, Response::lowPass, 2, 1000, 0, 1), 0, -1.0 },
        { "cheby lp 2 at cut-off", setup(Family::chebyshev1, Response::lowPass, 2, 1000, 0, 1), 1000, -1.0 },
        { "cheby lp 3 at DC", setup(Family::chebyshev1, Response::lowPass, 3, 1000, 0, 3), 0, 0.0 },
        { "cheby hp 2 at Nyquist", setup(Family::chebyshev1, Response::highPass, 2, 1000, 0, 1), fs / 2, -1.0 },
        { "cheby hp 1 at Nyquist", setup(Family::chebyshev1, Response::highPass, 1, 1000, 0, 1), fs / 2, 0.0 },
        { "cheby bp 2 at centre", setup(Family::chebyshev1, Response::bandPass, 2, 1500, 2000, 1), centre, -1.0 },
        { "cheby bp 1 at centre", setup(Family::chebyshev1, Response::bandPass, 1, 1500, 2000, 1), centre, 0.0 },
        { "cheby bp 2 at edge", setup(Family::chebyshev1, Response::bandPass, 2, 1500, 2000, 1), 2500, -1.0 },
        { "cheby bs 2 at DC", setup(Family::chebyshev1, Response::bandStop, 2, 1500, 2000, 1), 0, -1.0 },
        { "cheby bs 1 at Nyquist", setup(Family::chebyshev1, Response::bandStop, 1, 1500, 2000, 1), fs / 2, 0.0 },
    };
    for (const Point& p : points)
    {
        const Cascade c = designPoleZero(p.setup);
        EXPECT_TRUE(c.isStable()) << p.what;
        EXPECT_NEAR(dB(c.magnitude(p.hz, fs)), p.expectedDb, 1e-3) << p.what;
    }

    // Zeros: a band-pass blocks DC and Nyquist, a band-stop its centre.
    const Cascade bp = designPoleZero(setup(Family::butterworth, Response::bandPass, 1, 1500, 2000, 0));
    // Compared as plain amplitude, because an exact zero has no finite level in dB. The limit of
    // 1e-9 corresponds to -180 dB.
    EXPECT_LT(bp.magnitude(0, fs), 1e-9);
    EXPECT_LT(bp.magnitude(fs / 2, fs), 1e-9);
    const Cascade bs = designPoleZero(setup(Family::bessel, Response::bandStop, 2, 1500, 2000, 0));
    EXPECT_LT(bs.magnitude(centre, fs), 1e-9);

    // The Chebyshev passband stays within [-ripple, 0] dB.
    for (int n = 1; n <= 4; ++n)
    {
        // Steps of 10 Hz from DC up to and including the 4000 Hz edge. The curve touches both
        // limits, so the checks below leave 1e-9 dB for rounding.
        const Cascade lp = designPoleZero(setup(Family::chebyshev1, Response::lowPass, n, 4000, 0, 2));
        for (double hz = 0; hz <= 4000; hz += 10)
        {
            const double g = dB(lp.magnitude(hz, fs));
            EXPECT_LE(g, 1e-9) << n << " " << hz;
            EXPECT_GE(g, -2.0 - 1e-9) << n << " " << hz;
        }
    }
}

// Tries negative, zero, huge, NaN and infinite inputs in combination, 28800 of them for the
// pole-zero designs alone. Whatever arrives has to be turned into usable coefficients, since one
// unstable or NaN section would spoil the filter's history as well as its output.
TEST(FiltDesign, OutOfRangeInputsGiveStableFiniteDesigns)
{
    using namespace filterdesign;
    const double freqs[] = { -100, 0, 1e-3, 1, 20, 23999, 24000, 30000, NAN, INFINITY };
    const double bws[] = { -500, 0, 1, 1000, 1e6, NAN };
    const double ripples[] = { -1, 0, 1e-9, 0.01, 1, 100, 1000, NAN };
    for (auto fam : { Family::bessel, Family::butterworth, Family::chebyshev1 })
        for (auto r : { Response::lowPass, Response::highPass, Response::bandPass, Response::bandStop })
            for (int n : { -1, 1, 2, 4, 9 })
                for (double f : freqs)
                    for (double bw : bws)
                        for (double ripple : ripples)
                        {
                            PoleZeroDesign s { fam, r, n, fs, f, bw, ripple };
                            const Cascade c = designPoleZero(s);
                            // ASSERT rather than EXPECT, so that the first bad combination ends
                            // the test instead of flooding the log.
                            ASSERT_TRUE(c.isStable()) << int(fam) << int(r) << n << " " << f << " " << bw << " " << ripple;
                            ASSERT_TRUE(std::isfinite(c.magnitude(1000, fs)));
                        }
    for (auto r : { Response::lowPass, Response::highPass, Response::allPass })
        for (double f : freqs)
            for (double q : { -1.0, 0.0, 1e-9, 0.7071, 1e9, double(NAN) })
            {
                // designRbj returns a single section. Wrapping it in a cascade with a stage count
                // of 1 lets the same stability and magnitude functions judge it.
                Cascade c;
                c.numStages = 1;
                c.stages[0] = designRbj(r, fs, f, q);
                ASSERT_TRUE(c.isStable()) << f << " " << q;
                ASSERT_TRUE(std::isfinite(c.magnitude(1000, fs)));
            }
}

// Retuning costs a redesign, so a setter may reach the design only when its value changes. The
// retune counter makes this visible, and the expected counts below depend on the exact order of
// the calls.
TEST(Filt, SettersTouchTheDesignOnlyOnChange)
{
    Filt bp(new FiltBuilder(44100.0f, 2, FiltType::chebyshev1, FiltMode::bandPass, 2));
    // The pointer is kept across the setter calls below, which therefore have to retune this
    // design in place rather than replace it.
    const auto* d = bp.builder().design();
    ASSERT_NE(d, nullptr);

    // Edges become a centre of (500 + 2500) / 2 = 1500 and a width of 2500 - 500 = 2000, sent as
    // two parameters and counted as two retunes.
    bp.setFreq(500, 2500);
    EXPECT_EQ(d->param(Param::frequency), 1500.0);
    EXPECT_EQ(d->param(Param::bandwidthHz), 2000.0);
    EXPECT_EQ(d->retuneCount(), 2); // centre, then bandwidth
    bp.setFreq(500, 2500);
    EXPECT_EQ(d->retuneCount(), 2);
    // Moving one edge changes both centre and width (1550 and 2100), so the count rises by two
    // again.
    bp.setFreq(500, 2600);
    EXPECT_EQ(d->param(Param::frequency), 1550.0);
    EXPECT_EQ(d->retuneCount(), 4);

    bp.setRipple(-1);
    EXPECT_EQ(d->param(Param::rippleDb), 1.0);
    const int before = d->retuneCount();
    // A repeated value, a zero and a positive one all leave the ripple at 1 and the counter where
    // it was.
    bp.setRipple(-1);
    bp.setRipple(0);
    bp.setRipple(1);
    bp.setQ(3.0f); // no Q on a Chebyshev design
    EXPECT_EQ(d->retuneCount(), before);
    EXPECT_EQ(d->param(Param::rippleDb), 1.0);

    Filt lp(new FiltBuilder(44100.0f, 2, FiltType::chebyshev1, FiltMode::lowPass, 2));
    // A low-pass has no band, so it is tuned to the midpoint, (100 + 350) / 2 = 225.
    lp.setFreq(100, 350);
    EXPECT_EQ(lp.builder().design()->param(Param::frequency), 225.0);
    const int lpBefore = lp.builder().design()->retuneCount();
    lp.setCutoff(100); // compares with the stored low edge only
    EXPECT_EQ(lp.builder().design()->retuneCount(), lpBefore);
    lp.setCutoff(120);
    EXPECT_EQ(lp.builder().design()->param(Param::frequency), 120.0);
    // Equal edges at the current cut-off add nothing, which leaves the setCutoff(120) above as the
    // only retune since lpBefore.
    lp.setFreq(120, 120);
    EXPECT_EQ(lp.builder().design()->retuneCount(), lpBefore + 1);

    Filt rbj(new FiltBuilder(44100.0f, 1, FiltType::rbj, FiltMode::allPass, 1));
    rbj.setQ(0.0f); // the stored Q starts at 0
    EXPECT_EQ(rbj.builder().design()->retuneCount(), 0);
    rbj.setQ(0.5f);
    EXPECT_EQ(rbj.builder().design()->retuneCount(), 1);
    // The first call counts as a change although the builder was given the same rate; the second
    // is dropped. With the one retune from setQ(0.5f) that makes 2.
    rbj.setSampleRate(44100.0f);
    rbj.setSampleRate(44100.0f);
    EXPECT_EQ(rbj.builder().design()->retuneCount(), 2);

    Filt hp(new FiltBuilder(44100.0f, 3, FiltType::butterworth, FiltMode::highPass, 1));
    EXPECT_EQ(hp.builder().design()->param(Param::order), 1.0); // clamped to the design's maximum
    hp.setOrder(4);
    EXPECT_EQ(hp.builder().design()->param(Param::order), 1.0);
}

// A combination without a design still yields a usable handle: the design pointer is null, the
// setters have nothing to tune, and processing leaves the samples as they were. Callers of
// builder().design() therefore have to check for null.
TEST(Filt, PairsOutsideTheTableHaveNoDesignAndPassThrough)
{
    // Three ways to end up without a design: a mode the type does not offer, a type value with no
    // entry, and a channel count of 0 or 3.
    const struct
    {
        FiltType type;
        FiltMode mode;
        int channels;
    } cases[] = { { FiltType::rbj, FiltMode::bandPass, 1 }, { FiltType::rbj, FiltMode::bandStop, 2 },
                  { FiltType::bessel, FiltMode::allPass, 1 }, { FiltType::chebyshev1, FiltMode::allPass, 2 },
                  { FiltType(4), FiltMode::lowPass, 1 }, { FiltType::butterworth, FiltMode::lowPass, 3 },
                  { FiltType::butterworth, FiltMode::lowPass, 0 } };
    for (const auto& c : cases)
    {
        Filt f(new FiltBuilder(44100.0f, 2, c.type, c.mode, c.channels));
        EXPECT_EQ(f.builder().design(), nullptr);
        f.setCutoff(300);
        f.setQ(2);
        float a[4] = { 1, 2, 3, 4 }, b[4] = { 5, 6, 7, 8 };
        f.process1(a, b, 4);
        EXPECT_EQ(a[3], 4.0f);
        EXPECT_EQ(b[0], 5.0f);
    }
}

// A glide moves the parameters in force in a straight line from the old values to the target.
// param gives the target at once, while paramInForce gives what the coefficients currently follow.
TEST(Filt, SmoothedDesignsGlideOver512SamplesPlainOnesSwitchAtOnce)
{
    Filt bp(new FiltBuilder(48000.0f, 2, FiltType::chebyshev1, FiltMode::bandPass, 1));
    const auto* d = bp.builder().design();
    bp.setFreq(500, 2500);
    // No samples have been run yet, so the starting frequency of 4000 still applies although the
    // target is already 1500.
    EXPECT_EQ(d->paramInForce(Param::frequency), 4000.0);
    std::vector<float> block(64, 0.0f);
    // Four blocks of 64 are 256 samples, half a glide. The frequency is then (4000 + 1500) / 2 =
    // 2750, and the bandwidth is 1500, halfway from 1000 to 2000.
    for (int i = 0; i < 4; ++i)
        bp.process(block.data(), 64);
    EXPECT_TRUE(d->inTransition());
    EXPECT_NEAR(d->paramInForce(Param::frequency), 2750.0, 1e-9);
    EXPECT_NEAR(d->paramInForce(Param::bandwidthHz), 1500.0, 1e-9);
    for (int i = 0; i < 4; ++i)
        bp.process(block.data(), 64);
    // After 512 samples the values must equal the target exactly, with no rounding residue left
    // from the steps.
    EXPECT_FALSE(d->inTransition());
    EXPECT_EQ(d->paramInForce(Param::frequency), 1500.0);

    // The ripple of 0.1 dB is the value a new design starts with, since setRipple was not called
    // on this filter.
    filterdesign::PoleZeroDesign target { filterdesign::Family::chebyshev1, filterdesign::Response::bandPass, 2, 48000.0, 1500.0, 2000.0, 0.1 };
    const auto expected = filterdesign::designPoleZero(target);
    for (double hz : { 300.0, 1500.0, 4000.0 })
        EXPECT_DOUBLE_EQ(d->cascade().magnitude(hz, 48000.0), expected.magnitude(hz, 48000.0));

    // This low-pass does not glide: the new cut-off applies before a single sample has been
    // processed.
    Filt lp(new FiltBuilder(48000.0f, 2, FiltType::chebyshev1, FiltMode::lowPass, 1));
    lp.setCutoff(1000);
    EXPECT_FALSE(lp.builder().design()->inTransition());
    EXPECT_EQ(lp.builder().design()->paramInForce(Param::frequency), 1000.0);
}

// The guard looks at the start of the block after filtering. If that sample lies outside ±65536 or
// is NaN, it zeroes both buffers and sets the flag read by hasBlownUp.
TEST(Filt, RunAwayGuard)
{
    struct Case
    {
        // first goes to sample 0 and later to sample 4 of the left buffer; silenced says whether
        // the guard should act.
        float first, later;
        bool silenced;
    };
    // The limit itself still passes. Floats near 65536 are 1/128 apart, so 65536.1f is a distinct
    // value just above it. The last case shows that a huge sample further into the block does not
    // trigger the guard.
    const Case cases[] = { { 65536.0f, 0.0f, false }, { -65536.0f, 0.0f, false }, { 65536.1f, 0.0f, true },
                           { -70000.0f, 0.0f, true }, { NAN, 0.0f, true }, { 1.0f, 1e9f, false } };
    for (const Case& c : cases)
    {
        // A design-less handle leaves the samples as they are, so the guard sees them directly.
        Filt f(new FiltBuilder(44100.0f, 2, FiltType::rbj, FiltMode::bandPass, 2));
        float a[8] = { c.first, 1, 2, 3, c.later, 5, 6, 7 }, b[8] = { 9, 9, 9, 9, 9, 9, 9, 9 };
        f.process2(a, b, 8);
        EXPECT_EQ(f.hasBlownUp(), c.silenced) << c.first;
        EXPECT_EQ(a[1] == 0.0f && b[7] == 0.0f, c.silenced) << c.first;
    }

    // A one-channel design touches only the first buffer, but the guard zeroes both.
    Filt mono(new FiltBuilder(44100.0f, 2, FiltType::chebyshev1, FiltMode::lowPass, 1));
    float a[4] = { 1, 1, 1, 1 }, b[4] = { 2, 2, 2, 2 };
    mono.process1(a, b, 4);
    EXPECT_NE(a[1], 1.0f);
    EXPECT_EQ(b[1], 2.0f);
    // The guard sees the filtered sample, not the input, so the input has to be large enough for
    // the low-pass's first output to exceed the limit.
    float big[4] = { 1e12f, 0, 0, 0 };
    mono.process1(big, b, 4);
    EXPECT_EQ(b[3], 0.0f);
}

// A run-away has to clear the filter's history but not its glide position. Otherwise the huge
// values would ring on in later blocks, or the coefficients would fall out of step with a filter
// that had been running normally.
TEST(Filt, RecoversAfterRunAway)
{
    auto make = [] {
        auto f = std::make_unique<Filt>(new FiltBuilder(48000.0f, 2, FiltType::bessel, FiltMode::bandPass, 2));
        f->setFreq(500, 2500);
        return f;
    };
    auto blown = make();
    auto fresh = make();
    std::vector<float> l(64, 1e12f), r(64, -1e12f);
    blown->process4(l.data(), r.data(), 64);
    ASSERT_TRUE(blown->hasBlownUp());
    std::fill(l.begin(), l.end(), 0.0f);
    // The silent block takes the twin 64 samples into the same glide while leaving its history at
    // zero, so the next block should come out alike from both filters.
    fresh->process4(l.data(), r.data(), 64); // same glide position, silent history

    std::vector<float> x1(64), y1(64), x2(64), y2(64);
    for (int i = 0; i < 64; ++i)
        x1[size_t(i)] = x2[size_t(i)] = y1[size_t(i)] = y2[size_t(i)] = float(std::sin(0.1 * i));
    blown->process4(x1.data(), y1.data(), 64);
    fresh->process4(x2.data(), y2.data(), 64);
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_FLOAT_EQ(x1[size_t(i)], x2[size_t(i)]);
        EXPECT_FLOAT_EQ(y1[size_t(i)], y2[size_t(i)]);
    }
    blown->clearBlowUp();
    EXPECT_FALSE(blown->hasBlownUp());
}

namespace
{
// The cascade run the plain way: each section over the whole buffer in turn, in double precision,
// the samples rounded to single precision between sections, tiny history flushed after each call.
struct PlainCascade
{
    double h[2][filterdesign::maxStages][4] {};

    // The flush at the end happens once per call, so the reference matches a filter only when both
    // are given the same block lengths.
    void run(const filterdesign::Cascade& c, bool formII, float* const* buffers, int channels, int n)
    {
        for (int ch = 0; ch < channels; ++ch)
            for (int s = 0; s < c.numStages; ++s)
            {
                const auto& b = c.stages[size_t(s)];
                double* st = h[ch][s];
                for (int i = 0; i < n; ++i)
                {
                    const double v = buffers[ch][i];
                    double y;
                    if (formII)
                    {
                        // Form II applies the feedback first and keeps only the inner value w, so
                        // one pair of slots serves both halves of the section.
                        const double w = v - b.a1 * st[0] - b.a2 * st[1];
                        y = b.b0 * w + b.b1 * st[0] + b.b2 * st[1];
                        st[1] = st[0];
                        st[0] = w;
                    }
                    else
                    {
                        y = b.b0 * v + b.b1 * st[0] + b.b2 * st[1] - b.a1 * st[2] - b.a2 * st[3];
                        st[1] = st[0];
                        st[0] = v;
                        st[3] = st[2];
                        st[2] = y;
                    }
                    // Only the sample handed on is rounded to float; the history above keeps the
                    // double. Rounding the history too would feed the error back through a1 and
                    // a2.
                    buffers[ch][i] = float(y);
                }
            }
        for (auto& channel : h)
            for (auto& section : channel)
                for (double& v : section)
                    if (std::abs(v) < 1e-30)
                        v = 0.0;
    }
};

// A stereo signal held as two separate channels of the same length.
struct Signal
{
    std::vector<float> l, r;
};

// Draws left and right alternately from the caller's generator. Successive calls continue one
// seeded sequence, so adding or removing a call changes all the noise that follows.
Signal noise(std::mt19937& rng, int n)
{
    std::uniform_real_distribution<float> d(-1.0f, 1.0f);
    Signal s { std::vector<float>(size_t(n)), std::vector<float>(size_t(n)) };
    for (int i = 0; i < n; ++i)
        s.l[size_t(i)] = d(rng), s.r[size_t(i)] = d(rng);
    return s;
}

// The tolerance is 1e-6 for samples up to 1 in size and grows in proportion above that. A failed
// ASSERT leaves only this helper, so the calling test goes on with its next check.
void expectClose(const std::vector<float>& got, const std::vector<float>& want, const std::string& what)
{
    for (size_t i = 0; i < want.size(); ++i)
        ASSERT_NEAR(got[i], want[i], 1e-6 * std::max(1.0f, std::abs(want[i]))) << what << ", sample " << i;
}
} // namespace

// Every structure (one to four sections, both state forms, one or two channels, a second buffer
// missing) gives the samples of the plain cascade, while gliding (8 samples per design) and after,
// in blocks of uneven lengths; and two filters run as a pair give what each gives alone.
TEST(FiltDesign, RunsLikeThePlainCascade)
{
    using filterdesign::DesignedFilter;
    using filterdesign::Family;
    using filterdesign::Response;
    // A structure to build: the filter kind and the order to run it at, which together decide the
    // number of sections.
    struct Case
    {
        const char* name;
        filterdesign::FilterKind kind;
        int order;
    };
    // A band transform doubles the degree of the prototype, so band filters of order 2, 3 and 4
    // need as many second-order sections, whereas a high-pass of order 2 fits into one. The last
    // two fields of a kind are the state form and the channel count.
    const Case cases[] = {
        { "first-order low-pass", { false, Family::butterworth, Response::lowPass, 4, true, false, 2 }, 1 },
        { "bessel band-pass, 2 sections", { false, Family::bessel, Response::bandPass, 2, true, false, 2 }, 2 },
        { "chebyshev band-stop, 3 sections", { false, Family::chebyshev1, Response::bandStop, 4, true, false, 2 }, 3 },
        { "butterworth band-pass, 4 sections", { false, Family::butterworth, Response::bandPass, 4, true, false, 2 }, 4 },
        { "chebyshev high-pass, mono", { false, Family::chebyshev1, Response::highPass, 2, false, false, 1 }, 2 },
        { "rbj low-pass, form II", { true, Family::butterworth, Response::lowPass, 2, true, true, 2 }, 2 },
    };
    const Param params[] = { Param::sampleRate, Param::order, Param::frequency, Param::q, Param::bandwidthHz, Param::rippleDb };
    const auto make = [&](const Case& c, double hz) {
        // The values are not laid out like the params list above: the order is second there but
        // fifth here.
        filterdesign::ParamValues v { fs, hz, 0.7, 300.0, double(c.order), 1.0 };
        return std::make_unique<DesignedFilter>(c.kind, params, v);
    };
    std::mt19937 rng(11);
    for (const Case& c : cases)
        for (bool secondMissing : { false, true })
        {
            auto f = make(c, 700.0);
            PlainCascade plain;
            const int channels = secondMissing ? 1 : c.kind.channels;
            // Runs one block of noise through the filter and then through the reference, which
            // borrows the filter's cascade after the call. That cascade is the one the whole block
            // used only if no redesign fell inside the block, so a block may not exceed
            // redesignInterval while gliding.
            const auto check = [&](int n, const std::string& when) {
                auto s = noise(rng, n);
                auto want = s;
                float* got[2] = { s.l.data(), secondMissing ? nullptr : s.r.data() };
                f->process(got, n);
                float* ref[2] = { want.l.data(), want.r.data() };
                plain.run(f->cascade(), c.kind.directFormII, ref, channels, n);
                expectClose(s.l, want.l, std::string(c.name) + when);
                if (channels == 2)
                    expectClose(s.r, want.r, std::string(c.name) + when);
            };
            f->setParam(Param::frequency, 2000.0);
            // At 8 samples per design and 512 per glide this makes 64 calls, which end exactly
            // when the glide does. The steady blocks after it can therefore have any length.
            for (int k = 0; k < DesignedFilter::transitionSamples / DesignedFilter::redesignInterval; ++k)
                check(DesignedFilter::redesignInterval, ", gliding");
            for (int n : { 64, 1, 37, 64, 5, 64 })
                check(n, ", steady");
        }

    // Pairs: same structure (side by side), different structures, and one still gliding.
    const auto pairCase = [&](const Case& ca, const Case& cb, bool glide) {
        // a and b are run together, while aloneA and aloneB are twins with the same settings and
        // an equally empty history.
        auto a = make(ca, 500.0), b = make(cb, 3000.0), aloneA = make(ca, 500.0), aloneB = make(cb, 3000.0);
        // The twin has to be retuned as well, or the two would differ by design rather than by the
        // way they are run. The 141 samples processed below are fewer than 512, so the glide lasts
        // for the whole comparison.
        if (glide)
            for (auto* f : { a.get(), aloneA.get() })
                f->setParam(Param::frequency, 900.0);
        for (int n : { 64, 13, 64 })
        {
            auto sa = noise(rng, n), sb = noise(rng, n);
            auto wa = sa, wb = sb;
            float* pa[2] = { sa.l.data(), sa.r.data() };
            float* pb[2] = { sb.l.data(), sb.r.data() };
            DesignedFilter::processPair(*a, pa, *b, pb, n);
            float* qa[2] = { wa.l.data(), wa.r.data() };
            float* qb[2] = { wb.l.data(), wb.r.data() };
            aloneA->process(qa, n);
            aloneB->process(qb, n);
            const std::string what = std::string(ca.name) + " with " + cb.name;
            for (auto [got, want] : { std::pair { &sa, &wa }, std::pair { &sb, &wb } })
            {
                expectClose(got->l, want->l, what);
                expectClose(got->r, want->r, what);
            }
        }
    };
    pairCase(cases[1], cases[1], false);
    pairCase(cases[0], cases[5], false);
    pairCase(cases[3], cases[3], false);
    pairCase(cases[1], cases[1], true);
}

// Chains of two filters per band run as one pass give, to the bit, what their filters give one
// after the other over buffer pairs: the sound-to-light bands (one and two sections per filter, form
// I), resonant form II chains whose last filter blows up at a block start (its band zeroed) while
// the first carries on, a filter gliding after a retune, a first filter that blows up (the pass
// hands back to the filters in turn), and silence that lets the history decay until it is flushed.
TEST(Filt, ChainPairsRunLikeTheirFiltersInTurn)
{
    // low doubles as the cut-off for modes without a band, where high is unused. Only the rbj
    // filters read q.
    struct Design
    {
        FiltType type;
        FiltMode mode;
        float low, high, q;
    };
    struct Case
    {
        const char* name;
        Design filters[4]; // a[0], a[1], b[0], b[1]
        float tone, level; // a sine of that frequency and level, else noise of level 1
    };
    const Design sub { FiltType::chebyshev1, FiltMode::lowPass, 75.0f, 0.0f, 0.0f };
    const Design hi { FiltType::chebyshev1, FiltMode::highPass, 5000.0f, 0.0f, 0.0f };
    const Design lo { FiltType::bessel, FiltMode::bandPass, 100.0f, 350.0f, 0.0f };
    const Design mid { FiltType::bessel, FiltMode::bandPass, 500.0f, 2500.0f, 0.0f };
    // In the resonant case the first low-pass of chain a lets the 1000 Hz tone of level 5000
    // through almost unchanged. The second, with a Q of 20 at that same frequency, raises it about
    // twentyfold to 100000, past the guard's limit of 65536, so only the last filter of that chain
    // blows up.
    const Case cases[] = {
        { "sub beside hi", { sub, sub, hi, hi }, 0.0f, 1.0f },
        { "lo beside mid", { lo, lo, mid, mid }, 0.0f, 1.0f },
        { "resonant",
          { { FiltType::rbj, FiltMode::lowPass, 8000.0f, 0.0f, 0.7f },
            { FiltType::rbj, FiltMode::lowPass, 1000.0f, 0.0f, 20.0f },
            { FiltType::rbj, FiltMode::highPass, 100.0f, 0.0f, 0.7f },
            { FiltType::rbj, FiltMode::lowPass, 3000.0f, 0.0f, 2.0f } },
          1000.0f, 5000.0f },
    };
    const auto make = [](const Design& d) {
        auto f = std::make_unique<Filt>(new FiltBuilder(float(fs), 2, d.type, d.mode, 2));
        if (d.mode == FiltMode::bandPass)
            f->setFreq(d.low, d.high);
        else
            f->setCutoff(d.low);
        if (d.type == FiltType::chebyshev1)
            f->setRipple(-1.0f);
        if (d.type == FiltType::rbj)
            f->setQ(d.q);
        return f;
    };
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const bool resonant = c.tone > 0.0f;
        // Two identical sets of four filters: fused is run in one pass, alone filter by filter.
        std::unique_ptr<Filt> fused[4], alone[4];
        for (int k = 0; k < 4; ++k)
            fused[k] = make(c.filters[k]), alone[k] = make(c.filters[k]);
        Filt* a[] = { fused[0].get(), fused[1].get() };
        Filt* b[] = { fused[2].get(), fused[3].get() };
        bool onlyLastBlewUp = false;
        // t runs on across blocks, so the sine has no jumps at block borders.
        for (int block = 0, t = 0; block < 250; ++block)
        {
            // Retunes the first filter of chain b in both sets, so the pass has to cope with a
            // design that changes while its neighbours stay as they are.
            if (block == 20)
                for (auto* f : { fused[2].get(), alone[2].get() })
                    f->setCutoff(c.filters[2].low * 1.2f);
            // Blocks shorter than a chain's sections among them.
            const int lengths[] = { 64, 29, 1, 3, 64, 7 };
            const int n = lengths[block % 6];
            // The input is interleaved stereo. The reference keeps four separate lanes: left and
            // right for chain a, then left and right for chain b, both chains starting from the
            // same input.
            float in[2 * 64], bands[4][64];
            for (int i = 0; i < n; ++i, ++t)
            {
                // Silence from block 60 on, long enough for the history to fall below the flush level.
                const float x = block >= 60 ? 0.0f : resonant ? c.level * float(std::sin(2.0 * pi * c.tone * t / fs)) : noise(rng);
                // In the noise cases the left channel of block 40 is filled with 1e30, which
                // drives the first filter of the chain past the limit.
                in[2 * i] = block == 40 && !resonant ? 1.0e30f : x;
                in[2 * i + 1] = block >= 60 ? 0.0f : x * 0.5f + 0.1f * noise(rng);
                bands[0][i] = bands[2][i] = in[2 * i];
                bands[1][i] = bands[3][i] = in[2 * i + 1];
            }
            float out[4 * 64];
            Filt::processChainPair(a, b, 2, in, out, n);
            // k / 2 * 2 is 0 for filters 0 and 1 and 2 for filters 2 and 3, so each chain works in
            // place on its own lane pair, its first filter before its second.
            for (int k = 0; k < 4; ++k)
                alone[k]->process1(bands[k / 2 * 2], bands[k / 2 * 2 + 1], n);
            // Comparing bit patterns also tells -0.0 from 0.0, which a float comparison would
            // treat as equal.
            for (int i = 0; i < n; ++i)
                for (int lane = 0; lane < 4; ++lane)
                    ASSERT_EQ(std::bit_cast<uint32_t>(out[4 * i + lane]), std::bit_cast<uint32_t>(bands[lane][i]))
                        << "block " << block << ", sample " << i << ", lane " << lane;
            for (int k = 0; k < 4; ++k)
                ASSERT_EQ(fused[k]->hasBlownUp(), alone[k]->hasBlownUp()) << "filter " << k << ", block " << block;
            // The flag stays set once raised, but the first filter might blow up in a later block,
            // so the condition is checked after each block and remembered.
            onlyLastBlewUp = onlyLastBlewUp || (fused[1]->hasBlownUp() && !fused[0]->hasBlownUp());
        }
        // These last two checks make sure the intended run-aways took place; without them the
        // comparison could succeed without having exercised either path.
        EXPECT_EQ(onlyLastBlewUp, resonant);
        EXPECT_EQ(fused[0]->hasBlownUp(), !resonant);
    }
}

// The complementary split in one pass gives, to the bit, what its two filters give over copies of
// the input in turn, for one to four sections in either state form, blocks of uneven lengths and a
// decay into the flushed range;
// a gliding filter, a mono filter or one structure against another leaves it to the filters in turn.
TEST(FiltDesign, SplitInOnePassRunsLikeTheFiltersInTurn)
{
    using filterdesign::DesignedFilter;
    using filterdesign::Family;
    using filterdesign::FilterKind;
    using filterdesign::Response;
    // Ripple is left out, since none of the kinds used here is a Chebyshev design.
    const Param params[] = { Param::sampleRate, Param::order, Param::frequency, Param::q, Param::bandwidthHz };
    const auto make = [&](const FilterKind& kind, int order, double hz) {
        return std::make_unique<DesignedFilter>(kind, params, filterdesign::ParamValues { fs, hz, 0.7, 300.0, double(order), 1.0 });
    };
    const FilterKind rbj { true, Family::butterworth, Response::lowPass, 2, true, true, 2 };
    const FilterKind butterworth { false, Family::butterworth, Response::lowPass, 4, true, false, 2 };
    const FilterKind bandPass { false, Family::butterworth, Response::bandPass, 4, true, false, 2 };
    std::mt19937 rng(17);
    for (int sections : { 1, 2, 3, 4 })
    {
        SCOPED_TRACE(sections);
        // Picks a kind and an order that yield the wanted section count: rbj gives one, a
        // Butterworth low-pass of order 4 gives two, and band-passes of order 3 and 4 give three
        // and four. The assertion on numStages below confirms the mapping.
        const FilterKind& kind = sections == 1 ? rbj : sections == 2 ? butterworth : bandPass;
        const int order = sections == 2 ? 4 : sections;
        auto low = make(kind, order, 300.0), mid = make(kind, order, 2500.0);
        auto lowAlone = make(kind, order, 300.0), midAlone = make(kind, order, 2500.0);
        ASSERT_EQ(low->cascade().numStages, sections);
        // The last blocks are silent, long enough for the history to decay until it is flushed.
        std::vector<int> blocks { 64, 1, 37, 64, 64, 5, 64 };
        // Adds 400 silent blocks, 25600 samples, after the seven blocks of noise.
        blocks.resize(blocks.size() + 400, 64);
        for (size_t b = 0; b < blocks.size(); ++b)
        {
            const int n = blocks[b];
            auto s = noise(rng, n);
            if (b >= 7)
                std::fill(s.l.begin(), s.l.end(), 0.0f), std::fill(s.r.begin(), s.r.end(), 0.0f);
            std::vector<float> out[3][2];
            for (auto& band : out)
                for (auto& channel : band)
                    channel.assign(size_t(n), 0.0f);
            const float* in[2] = { s.l.data(), s.r.data() };
            float* bands[3][2] = { { out[0][0].data(), out[0][1].data() }, { out[1][0].data(), out[1][1].data() },
                                   { out[2][0].data(), out[2][1].data() } };
            // The return value says whether the single pass was possible. On false the caller has
            // to run the two filters in turn itself.
            ASSERT_TRUE(DesignedFilter::processSplit(*low, *mid, in, bands[0], bands[1], bands[2], n));

            // The split by hand: low is the filtered input, the mid filter works on what low
            // leaves over, and high is what mid leaves over. With an input of 1.0, a low of 0.6
            // and a mid of 0.3, high is 0.1, and the three bands add up to the input again, apart
            // from rounding.
            auto lows = s, mids = s;
            float* lowBuffers[2] = { lows.l.data(), lows.r.data() };
            lowAlone->process(lowBuffers, n);
            for (int i = 0; i < n; ++i)
                mids.l[size_t(i)] -= lows.l[size_t(i)], mids.r[size_t(i)] -= lows.r[size_t(i)];
            // Has to be copied before the mid filter runs, because that filter overwrites mids in
            // place and high needs the unfiltered remainder.
            auto highs = mids;
            float* midBuffers[2] = { mids.l.data(), mids.r.data() };
            midAlone->process(midBuffers, n);
            for (int i = 0; i < n; ++i)
                highs.l[size_t(i)] -= mids.l[size_t(i)], highs.r[size_t(i)] -= mids.r[size_t(i)];
            const Signal* want[] = { &lows, &mids, &highs };
            // Inside this loop b is the band, low, mid or high, and hides the block index of the
            // same name.
            for (int b = 0; b < 3; ++b)
            {
                EXPECT_EQ(out[b][0], want[b]->l) << "band " << b << ", block of " << n;
                EXPECT_EQ(out[b][1], want[b]->r) << "band " << b << ", block of " << n;
            }
        }
    }

    // At order 2 the Butterworth low-pass has a single section, just like the rbj one, so the
    // state form is what sets the two apart.
    auto low = make(rbj, 1, 300.0), mid = make(rbj, 1, 2500.0), other = make(butterworth, 2, 2500.0);
    auto mono = make({ true, Family::butterworth, Response::lowPass, 2, true, true, 1 }, 1, 2500.0);
    float l[8] {}, r[8] {};
    const float* in[2] = { l, r };
    // All bands may share these buffers because only the refusal is checked, not any output.
    float* out[2] = { l, r };
    EXPECT_FALSE(DesignedFilter::processSplit(*low, *other, in, out, out, out, 8));
    EXPECT_FALSE(DesignedFilter::processSplit(*low, *mono, in, out, out, out, 8));
    // The retune starts a glide on a pair that matches in structure, so the glide alone is the
    // reason for the refusal.
    low->setParam(Param::frequency, 400.0);
    EXPECT_FALSE(DesignedFilter::processSplit(*low, *mid, in, out, out, out, 8));
}
