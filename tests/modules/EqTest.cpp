/*
 * Checks the shelf and peak equaliser by its coefficients and by what it sends on: gain at chosen
 * frequencies, identity at 0 dB, stability, parameter timing and the run-away guard. A test gets
 * its filter from make, which wires it to a fresh sink, then pushes blocks through a process call
 * and reads what the sink gathered. New parameter values reach the coefficients only in
 * updateParams, so make calls it before handing the filter over. The sink pointer follows the
 * latest make call, so a result must be read before the next filter is built.
 */
#include "modules/EQ.h"
#include "framework/graph/TypedParams.h"
#include "tests/modules/Measure.h"
#include "tests/modules/SinkModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{
constexpr int kEqBlock = 64;
constexpr double eqRate = 44100.0;

struct EqTest : RootFixture, testing::Test
{
    // Owns every sink until the fixture ends, so the one an earlier equaliser is connected to
    // outlives that equaliser, which is a local of the test body.
    std::vector<std::unique_ptr<SinkModule>> sinks;
    SinkModule* sink = nullptr;

    // A new equaliser feeding a new sink.
    std::unique_ptr<EqFilter> make(EqType type, bool stereo, float freq, float gain, float q = 1.0f, double rate = eqRate)
    {
        sink = sinks.emplace_back(std::make_unique<SinkModule>(&root)).get();
        auto eq = std::make_unique<EqFilter>(stereo ? 60 : 59, "eq", float(rate), stereo, type, &root);
        eq->getParamByName("Freq")->setVal(freq, obsValueChanged);
        eq->getParamByName("Gain")->setVal(gain, obsValueChanged);
        // A type without a "Q" parameter gives null here, and q then has no effect on it.
        if (auto* p = eq->getParamByName("Q"))
            p->setVal(q, obsValueChanged);
        eq->updateParams(0);
        if (stereo)
            eq->stereoOutputs[0]->connectTo(sink->stereo);
        else
            eq->monoOutputs[0]->connectTo(sink->mono);
        return eq;
    }

    static void feed(EqFilter& eq, std::vector<float>& x, bool peak)
    {
        // The size of x must be a multiple of kEqBlock, because each call is told it has a full 64
        // samples and would read past the end of a shorter rest.
        for (size_t i = 0; i < x.size(); i += kEqBlock)
            peak ? eq.processPeakM(x.data() + i, kEqBlock, 0, false) : eq.processShelfM(x.data() + i, kEqBlock, 0, false);
    }

    std::vector<float> impulseResponse(EqFilter& eq, bool peak)
    {
        sink->clear();
        // The response has to die away within these 16384 samples (256 whole blocks), since the
        // DFT sees nothing that comes later.
        std::vector<float> x(16384, 0.0f);
        x[0] = 1.0f;
        feed(eq, x, peak);
        return sink->left;
    }
};
} // namespace

TEST_F(EqTest, GainsAtClosedFormPoints)
{
    struct Case
    {
        EqType type;
        float freq, gain, q;
        double hz, expectedDb;
    };
    // A shelf reaches half its decibel gain at its own frequency: 6 dB at 500 Hz reads 3 dB there,
    // and -12 dB at 4000 Hz reads -6 dB. It gives the full gain at one end of the spectrum and 0
    // dB at the other, the ends being 0 Hz and half the sample rate.
    const Case cases[] = {
        { eqPeak, 1000, 12, 1, 1000, 12.0 },          { eqPeak, 1000, -9, 3, 1000, -9.0 },
        { eqPeak, 1000, 12, 1, 20, 0.0 },             { eqLowShelf, 500, 6, 1, 0, 6.0 },
        { eqLowShelf, 500, 6, 1, 500, 3.0 },          { eqLowShelf, 500, 6, 1, eqRate / 2, 0.0 },
        { eqHighShelf, 4000, -12, 1, eqRate / 2, -12.0 }, { eqHighShelf, 4000, -12, 1, 4000, -6.0 },
        { eqHighShelf, 4000, -12, 1, 0, 0.0 },
    };
    for (const Case& c : cases)
    {
        auto eq = make(c.type, false, c.freq, c.gain, c.q);
        const auto h = impulseResponse(*eq, c.type == eqPeak);
        EXPECT_NEAR(measure::dftDb(h, c.hz, eqRate), c.expectedDb, 0.05) << c.type << " " << c.freq << " " << c.hz;
    }
}

TEST_F(EqTest, ZeroGainIsTheIdentity)
{
    for (EqType type : { eqLowShelf, eqHighShelf, eqPeak })
    {
        auto eq = make(type, true, 700, 0, 4);
        sink->clear();
        std::vector<float> l(512), r(512);
        for (size_t i = 0; i < l.size(); ++i)
            l[i] = float(std::sin(0.3 * double(i))), r[i] = float(std::cos(0.01 * double(i)));
        const auto before = l;
        for (size_t i = 0; i < l.size(); i += kEqBlock)
            type == eqPeak ? eq->processPeakS(l.data() + i, r.data() + i, kEqBlock, 0, false)
                           : eq->processShelfS(l.data() + i, r.data() + i, kEqBlock, 0, false);
        EXPECT_EQ(l, before); // the input buffer is left alone
        for (size_t i = 0; i < l.size(); ++i)
        {
            ASSERT_NEAR(sink->left[i], l[i], 1e-5) << type;
            ASSERT_NEAR(sink->right[i], r[i], 1e-5) << type;
        }
    }
}

// At rates below 40 kHz the top of the "Freq" range lies above Nyquist; every shape must stay stable there.
TEST_F(EqTest, StableWithFreqAboveNyquist)
{
    for (EqType type : { eqLowShelf, eqHighShelf, eqPeak })
        for (float gain : { -24.0f, 0.0f, 24.0f })
            for (float q : { 0.1f, 10.0f })
            {
                auto eq = make(type, false, FreqParam::kMaxHz, gain, q, 32000.0);
                const auto c = eq->coefficients();
                // Together these two bounds are the stability triangle of a second-order filter
                // with denominator 1 + a1/z + a2/z²: both poles lie inside the unit circle exactly
                // when both hold.
                EXPECT_LT(std::abs(c.a2), 1.0f) << type << " " << gain << " " << q;
                EXPECT_LT(std::abs(c.a1), 1.0f + c.a2) << type << " " << gain << " " << q;

                // Noise through it stays bounded and never trips the run-away guard.
                sink->clear();
                std::vector<float> x(8192);
                uint32_t seed = 1;
                // The seed wraps modulo 2^32, its top 24 bits fit a float exactly, and the result
                // lies in [-0.5, 0.5). The first step gives 1015568748, shifted to 3967065, which
                // becomes about -0.2635. The noise is the same in each run.
                for (float& v : x)
                    v = float((seed = seed * 1664525u + 1013904223u) >> 8) / float(1 << 24) - 0.5f;
                feed(*eq, x, type == eqPeak);
                float peakOut = 0.0f;
                for (float v : sink->left)
                    peakOut = std::max(peakOut, std::abs(v));
                EXPECT_LT(peakOut, 20.0f) << type << " " << gain << " " << q;
                // The guard silences a whole block when it trips, so a last sample other than zero
                // shows that the final block went through.
                EXPECT_NE(sink->left.back(), 0.0f) << type << " " << gain << " " << q;
            }
}

TEST_F(EqTest, ParametersAndRecompute)
{
    auto shelf = make(eqLowShelf, false, 1000, 3);
    EXPECT_EQ(shelf->getParamByName("Q"), nullptr);
    EXPECT_EQ(shelf->helpKey, "EqFilter1");
    auto peak = make(eqPeak, false, 1000, 3);
    ASSERT_EQ(peak->params.size(), 3u);
    EXPECT_EQ(peak->params[2]->helpKey, "EqFilterC");
    EXPECT_EQ(peak->params[2]->max, 10.0f); // user range 0.1..10 inside 0.1..50
    EXPECT_EQ(peak->helpKey, "EqFilter3");

    // A pass with no changed parameter must leave the coefficients as they were.
    const auto before = peak->coefficients();
    peak->updateParams(0);
    EXPECT_EQ(peak->coefficients().b0, before.b0);
    // Half a hertz is enough to count as a change.
    peak->getParamByName("Freq")->setVal(1000.5f, obsValueChanged);
    EXPECT_EQ(peak->coefficients().b0, before.b0); // only at the next pass
    peak->updateParams(0);
    EXPECT_NE(peak->coefficients().a1, before.a1);
}

TEST_F(EqTest, RunAwayClearsTheHistoryAndSilencesTheBlock)
{
    auto eq = make(eqPeak, true, 1000, 0);
    std::vector<float> l(kEqBlock, 0.5f), r(kEqBlock, 0.5f);
    // The huge value sits in the first sample of the block, where it trips the guard; further down
    // the same value at index 5 gets through.
    l[0] = 1e6f;
    eq->processPeakS(l.data(), r.data(), kEqBlock, 0, false);
    for (size_t i = 0; i < size_t(kEqBlock); ++i)
        ASSERT_EQ(sink->left[i] + sink->right[i], 0.0f);

    // With the history cleared, the next block is the identity again; a huge later sample passes.
    sink->clear();
    l.assign(kEqBlock, 0.5f);
    l[5] = 1e6f;
    eq->processPeakS(l.data(), r.data(), kEqBlock, 0, false);
    EXPECT_NEAR(sink->left[0], 0.5f, 1e-6);
    EXPECT_NEAR(sink->left[5], 1e6f, 1.0f);

    // The latency probe never trips the guard.
    sink->reply = 3;
    // With no samples and null buffers the call still reaches the sink, and the sink's reply comes
    // back as the result.
    EXPECT_EQ(eq->processPeakS(nullptr, nullptr, 0, 0, false), 3u);
}
