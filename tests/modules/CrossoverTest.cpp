/*
 * Tests a three-way crossover whose low, mid and high outputs each end in their own sink. A
 * setting travels in steps: the parameter is set, updateParams records it, backgroundTasks applies
 * it to the filters, and the following blocks run with it. Tests that skip a step do so to show
 * that nothing changes early. The bands are judged by their sum in the 6 dB mode and by their
 * frequency response in the 12 dB mode, and the last test runs the background pass on a second
 * thread during processing.
 */
#include "framework/graph/TypedParams.h"
#include "modules/crossover.h"
#include "tests/modules/Measure.h"
#include "tests/modules/SinkModule.h"

#include <gtest/gtest.h>
#include <juce_dsp/juce_dsp.h>

#include <random>
#include <thread>

using filterdesign::Param;

namespace
{
constexpr int kCrossoverBlock = 64;

// RootFixture comes first among the bases so that root exists before the module and the sinks that
// take its address, and outlives them.
struct CrossoverTest : RootFixture, testing::Test
{
    Crossover3Module xover { Crossover3Module::stereoId, "3-way Crossover", 44100.0f, true, &root };
    SinkModule low { &root }, mid { &root }, high { &root };

    CrossoverTest()
    {
        xover.stereoOutputs[0]->connectTo(low.stereo);
        xover.stereoOutputs[1]->connectTo(mid.stereo);
        xover.stereoOutputs[2]->connectTo(high.stereo);
    }

    // The name must be one of the module's own parameters (F1, F2, Slope), as the result is used
    // without a check.
    void set(const char* name, float v) { xover.getParamByName(name)->setVal(v, obsValueChanged); }
    // Takes an entry index, 0 for 6 dB and 1 for 12 dB, and lets the parameter turn it into its
    // stored value.
    void setSlope(int i)
    {
        auto* p = static_cast<EnumParam*>(xover.getParamByName("Slope"));
        p->setVal(p->valueOfIndex(i), obsValueChanged);
    }

    // Records the change and lets the background pass apply it.
    void apply()
    {
        xover.updateParams(0);
        xover.backgroundTasks();
    }

    // Lengths must be multiples of kCrossoverBlock, since every pass hands over a full block. The
    // vectors are taken by value, so the caller's signal stays intact for later comparison. A
    // processed block returns the latency it came with, here 7.
    void run(std::vector<float> l, std::vector<float> r)
    {
        for (size_t i = 0; i < l.size(); i += kCrossoverBlock)
            EXPECT_EQ(xover.process2(l.data() + i, r.data() + i, kCrossoverBlock, 7, false), 7u);
    }

    // Sinks append block after block, so they are emptied before a test compares output and input
    // by sample index.
    void clearSinks()
    {
        low.clear();
        mid.clear();
        high.clear();
    }

    // Filters count from 1: 1 to 4 follow F1, 5 to 8 follow F2, and 9 stays at 1 Hz.
    float cutoff(int filter) const { return float(xover.filter(filter).builder().design()->param(Param::frequency)); }
};
} // namespace

TEST_F(CrossoverTest, PinsParametersAndInitialTuning)
{
    ASSERT_EQ(xover.stereoInputs.size(), 1u);
    EXPECT_EQ(xover.stereoInputs[0]->name, "In");
    ASSERT_EQ(xover.stereoOutputs.size(), 3u);
    EXPECT_EQ(xover.stereoOutputs[2]->name, "Out H");
    ASSERT_EQ(xover.params.size(), 3u);
    EXPECT_EQ(xover.params[0]->name, "F1");
    EXPECT_EQ(xover.params[0]->value, 500.0f);
    EXPECT_EQ(xover.params[0]->helpKey, "Crossover3ModuleA");
    EXPECT_EQ(xover.params[1]->value, 2000.0f);
    EXPECT_EQ(xover.params[2]->name, "Slope");
    EXPECT_EQ(xover.params[2]->value, 0.0f);
    EXPECT_EQ(xover.helpKey, "Crossover3Module");

    Crossover3Module mono { Crossover3Module::monoId, "x", 44100.0f, false, &root };
    EXPECT_EQ(mono.monoInputs.size(), 1u);
    EXPECT_EQ(mono.monoOutputs.size(), 3u);

    // Until a background pass, the band filters stay at the builder's 4000 Hz.
    xover.updateParams(0);
    std::vector<float> silence(kCrossoverBlock, 0.0f);
    run(silence, silence);
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(cutoff(i), 4000.0f) << i;
    EXPECT_EQ(cutoff(9), 1.0f);
    // The comparison is exact, so the f suffix matters: 0.7071f is not equal to the double 0.7071,
    // whereas 0.5 is the same in both types.
    EXPECT_EQ(xover.filter(1).builder().design()->param(Param::q), 0.7071f);
    EXPECT_EQ(xover.filter(9).builder().design()->param(Param::q), 0.5);
}

TEST_F(CrossoverTest, SixDbBandsAddUpToTheInput)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    // The third pair puts F1 above F2; the bands must add up to the input there too.
    const std::pair<float, float> settings[] = { { 500, 2000 }, { 50, 12000 }, { 3000, 400 }, { 20, 20000 } };
    for (auto [f1, f2] : settings)
    {
        set("F1", f1);
        set("F2", f2);
        apply();
        clearSinks();
        std::vector<float> l(4096), r(4096);
        for (size_t i = 0; i < l.size(); ++i)
            l[i] = noise(rng), r[i] = noise(rng);
        run(l, r);
        EXPECT_EQ(cutoff(1), f1);
        EXPECT_EQ(cutoff(5), f2);
        for (size_t i = 0; i < l.size(); ++i)
        {
            // The sum is checked from the first sample after a retune, so it must hold while the
            // filters are still moving to the new cutoffs. Any delay or phase shift in the sum
            // would fail here.
            ASSERT_NEAR(low.left[i] + mid.left[i] + high.left[i], l[i], 1e-6) << f1 << " " << f2 << " " << i;
            ASSERT_NEAR(low.right[i] + mid.right[i] + high.right[i], r[i], 1e-6);
        }
    }
}

TEST_F(CrossoverTest, ChangesTakeEffectOnlyAfterTheBackgroundPass)
{
    apply();
    std::vector<float> silence(kCrossoverBlock, 0.0f);
    run(silence, silence);
    // Baseline taken after the first tuning has settled, to show later that moving F1 leaves the
    // F2 filters alone.
    const int f2Retunes = xover.filter(5).builder().design()->retuneCount();

    set("F1", 300);
    setSlope(1);
    // This records the change without applying it, so the next block still runs at 500 Hz in the 6
    // dB mode.
    xover.updateParams(0);
    run(silence, silence);
    EXPECT_EQ(cutoff(1), 500.0f);
    EXPECT_FALSE(xover.twelveDbMode());

    xover.backgroundTasks();
    EXPECT_TRUE(xover.twelveDbMode());
    run(silence, silence);
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(cutoff(i), 300.0f) << i;
    for (int i = 5; i <= 8; ++i)
    {
        EXPECT_EQ(cutoff(i), 2000.0f) << i;
        EXPECT_EQ(xover.filter(i).builder().design()->retuneCount(), f2Retunes) << i;
    }

    // A pass with nothing recorded changes nothing.
    xover.backgroundTasks();
    EXPECT_TRUE(xover.twelveDbMode());
}

TEST_F(CrossoverTest, TwelveDbBandsMatchCascadedRbjPairs)
{
    setSlope(1);
    apply();
    std::vector<float> silence(2048, 0.0f);
    run(silence, silence); // let the glides end
    clearSinks();
    std::vector<float> impulse(131072, 0.0f); // the 1 Hz all-pass rings for about two seconds
    impulse[0] = 1.0f;
    run(impulse, impulse);

    using Coeffs = juce::dsp::IIR::Coefficients<double>;
    const double fs = 44100.0;
    auto lp1 = Coeffs::makeLowPass(fs, 500.0, 0.7071f), hp1 = Coeffs::makeHighPass(fs, 500.0, 0.7071f);
    auto lp2 = Coeffs::makeLowPass(fs, 2000.0, 0.7071f), hp2 = Coeffs::makeHighPass(fs, 2000.0, 0.7071f);
    // Each slope is a pair of equal filters in series, so the level in dB doubles: -3.01 dB at the
    // cutoff becomes -6.02 dB.
    auto sq = [fs](const Coeffs::Ptr& c, double hz) { return 2.0 * measure::dB(c->getMagnitudeForFrequency(hz, fs)); };

    EXPECT_NEAR(measure::dftDb(low.left, 500.0, fs), -6.02, 0.01);
    // The high band has also passed the F1 high-pass pair, so that share is subtracted before the
    // F2 pair is checked at its own cutoff.
    EXPECT_NEAR(measure::dftDb(high.right, 2000.0, fs) - sq(hp1, 2000.0), -6.02, 0.01);
    for (double hz : { 50.0, 200.0, 500.0, 1000.0, 2000.0, 5000.0, 10000.0 })
    {
        const double lowDb = sq(lp1, hz), midDb = sq(lp2, hz) + sq(hp1, hz), highDb = sq(hp2, hz) + sq(hp1, hz);
        // Bands far below their passband are skipped. At 50 Hz the 500 Hz high-pass pair alone
        // takes off about 80 dB, so the high band is not compared there.
        if (lowDb > -50)
            EXPECT_NEAR(measure::dftDb(low.left, hz, fs), lowDb, 0.05) << hz;
        if (midDb > -50)
            EXPECT_NEAR(measure::dftDb(mid.right, hz, fs), midDb, 0.05) << hz;
        if (highDb > -50)
            EXPECT_NEAR(measure::dftDb(high.left, hz, fs), highDb, 0.05) << hz;
    }
}

TEST_F(CrossoverTest, LatencyProbe)
{
    Crossover3Module lonely { Crossover3Module::stereoId, "x", 44100.0f, true, &root };
    EXPECT_EQ(lonely.process2(nullptr, nullptr, 0, 5, false), kNoLatency);

    low.reply = kNoLatency;
    mid.reply = 12;
    high.reply = 9;
    // The low output's kNoLatency does not take part, and the smaller of 12 and 9 comes back. The
    // arriving 5 is still passed on to the outputs.
    EXPECT_EQ(xover.process2(nullptr, nullptr, 0, 5, false), 9u);
    EXPECT_EQ(low.lastLatency, 5u);
    EXPECT_EQ(high.lastLatency, 5u);
}

TEST_F(CrossoverTest, TwelveDbGuardSilencesBothChannelsFromTheLeftOnly)
{
    setSlope(1);
    apply();
    std::vector<float> l(kCrossoverBlock, 0.0f), r(kCrossoverBlock, 0.0f);
    l[0] = r[0] = 1e12f;
    run(l, r);
    for (auto* band : { &low, &mid, &high })
        for (size_t i = 0; i < size_t(kCrossoverBlock); ++i)
        {
            ASSERT_EQ(band->left[i], 0.0f);
            ASSERT_EQ(band->right[i], 0.0f);
        }

    clearSinks();
    // The right input still starts with 1e12, because run works on copies.
    l[0] = 0.0f; // only the right channel runs away: the guard looks at the left
    run(l, r);
    EXPECT_GT(std::abs(high.right[0]), 65536.0f);
}

TEST_F(CrossoverTest, RetuneFromAnotherThreadDoesNotOverlapProcessing)
{
    std::atomic<bool> done { false };
    std::thread message([&] {
        while (!done.load())
            xover.backgroundTasks();
    });
    std::vector<float> l(kCrossoverBlock, 0.25f), r(kCrossoverBlock, -0.25f);
    for (int i = 0; i < 2000; ++i)
    {
        set("F1", 100.0f + float(i % 300));
        set("F2", 3000.0f + float(i % 500));
        // The slope flips every 200 blocks: blocks 0 to 199 use 6 dB, 200 to 399 use 12 dB, and so
        // on.
        setSlope((i / 200) % 2);
        xover.updateParams(0);
        EXPECT_EQ(xover.process2(l.data(), r.data(), kCrossoverBlock, 0, false), 0u);
    }
    // The flag must be set before join, or the loop in the other thread would never end. The join
    // comes before the sinks are read and before done, which the lambda holds by reference, goes
    // out of scope.
    done.store(true);
    message.join();
    for (float v : low.left)
        ASSERT_TRUE(std::isfinite(v));
}
