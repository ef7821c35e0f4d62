/*
 * Tests the Fourier transform on its own and then inside the module that gathers audio into
 * frames, weights them and keeps their spectra. The bare transform is compared with a slow sum
 * taken from the definition, and the module is driven through a rig that feeds it blocks and
 * records what it passes on. Expected spectra come from weightSum, because a constant input puts
 * its size times the sum of the weights into bin 0. A new frame size counts only after
 * updateParams, which setSize calls. The last tests cover the collector's latency answer and
 * allocations while blocks are running.
 */
#include "framework/graph/DspModuleFactory.h"
#include "framework/graph/TypedParams.h"
#include "modules/FFTCollector.h"
#include "modules/FFTModule.h"
#include "support/AllocationCount.h"
#include "support/GraphFakes.h"
#include "tests/modules/ModuleRig.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <limits>
#include <memory>
#include <numbers>
#include <random>
#include <vector>

namespace
{
using cd = std::complex<double>;

// The transform straight from its definition, in double.
std::vector<cd> directDft (const std::vector<cd>& x)
{
    const size_t n = x.size();
    std::vector<cd> w (n), out (n);
    for (size_t k = 0; k < n; ++k)
        w[k] = std::polar (1.0, -2.0 * std::numbers::pi * (double) k / (double) n);
    for (size_t m = 0; m < n; ++m)
    {
        cd sum = 0;
        // The factors repeat every n steps, so m * k modulo n picks the right one from the table.
        // With n = 8, m = 3 and k = 5 the product 15 uses w[7].
        for (size_t k = 0; k < n; ++k)
            sum += x[k] * w[(m * k) % n];
        out[m] = sum;
    }
    return out;
}

std::vector<cd> fft (const std::vector<cd>& x)
{
    std::vector<double> re, im;
    for (auto v : x)
        re.push_back (v.real()), im.push_back (v.imag());
    // The transform works in place on separate real and imaginary arrays, so the result is read
    // back from the same two vectors.
    OruFFT::doFFT (re.data(), im.data(), (int) x.size());
    std::vector<cd> out;
    for (size_t i = 0; i < x.size(); ++i)
        out.emplace_back (re[i], im[i]);
    return out;
}

struct FFTRig : ModuleRig<FFTModule>
{
    FFTRig (CompoundModule& root, bool stereo) : ModuleRig (root, stereo ? FFTModule::stereoId : FFTModule::monoId) {}

    void setSize (int n)
    {
        auto* p = static_cast<EnumParam*> (m->getParamByName ("Sample Size"));
        // The choices are powers of two starting at 32, so the index is log2(n) - 5: 32 gives 0,
        // 1024 gives 5 and 8192 gives 8. Another n would be cut down to the power of two below it
        // and fail the check that follows.
        p->setVal (p->valueOfIndex ((int) std::log2 (n) - 5), obsValueChanged);
        m->updateParams (0);
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_EQ (m->frameSize(), n);
    }
};

// The N weights a frame of size N gets.
double weightSum (int n)
{
    // These are Hann weights over n + 1 steps, so neither end of the frame gets weight 0. The
    // cosines add up to -1, which makes the sum (n + 1) / 2, or 512.5 for n = 1024.
    double s = 0;
    for (int j = 1; j <= n; ++j)
        s += 0.5 - 0.5 * std::cos (2.0 * std::numbers::pi * j / (n + 1));
    return s;
}

struct FFTTest : RootFixture, testing::Test
{
};
} // namespace

TEST_F (FFTTest, TransformMatchesTheDefinitionAtEverySize)
{
    std::mt19937 gen (17);
    std::uniform_real_distribution<double> d (-1.0, 1.0);
    for (int n = 2; n <= 8192; n *= 2)
    {
        std::vector<cd> x ((size_t) n);
        for (auto& v : x)
            v = { d (gen), d (gen) };
        const auto want = directDft (x), got = fft (x);
        double worst = 0;
        for (size_t m = 0; m < x.size(); ++m)
            worst = std::max (worst, std::abs (got[m] - want[m]));
        // The bound is on the absolute error of the worst bin, and is looser above 1024 points.
        EXPECT_LE (worst, n <= 1024 ? 1e-9 : 2e-6) << n;
    }
}

TEST_F (FFTTest, ImpulseConstantAndRealInput)
{
    std::vector<cd> impulse (8), constant (8, 1.0);
    // The transform is unscaled: a single 1 gives 1 in each bin, and eight ones give 8 in bin 0.
    impulse[0] = 1.0;
    for (const auto& bin : fft (impulse))
        EXPECT_EQ (bin, cd (1.0, 0.0));
    const auto c = fft (constant);
    EXPECT_EQ (c[0], cd (8.0, 0.0));
    for (size_t m = 1; m < 8; ++m)
        EXPECT_LE (std::abs (c[m]), 1e-15) << m;

    std::mt19937 gen (2);
    std::uniform_real_distribution<double> d (-1.0, 1.0);
    for (int n : { 2, 16, 1024, 8192 })
    {
        std::vector<cd> x ((size_t) n);
        for (auto& v : x)
            v = d (gen);
        // Real input gives a spectrum whose bins m and n - m are conjugates. At m = n / 2 a bin is
        // compared with itself, which tests that its imaginary part is near zero.
        const auto X = fft (x);
        EXPECT_NEAR (X[0].imag(), 0.0, 1e-12);
        for (int m = 1; m < n; ++m)
            ASSERT_LE (std::abs (X[(size_t) m] - std::conj (X[(size_t) (n - m)])), n <= 1024 ? 1e-9 : 2e-6) << n << " bin " << m;
    }
}

TEST_F (FFTTest, MonoFramesAreHannWeightedSpectra)
{
    FFTRig rig (root, false);
    rig.setSize (1024);
    // The sine makes 64 whole cycles per frame, so its energy centres on bin 64 and its mirror
    // 1024 - 64 = 960. Each holds half the amplitude times the weights: 0.25 * 512.5 = 128.125.
    const double a = 0.5, sum = weightSum (1024);
    std::vector<float> sine (1024);
    for (size_t j = 0; j < sine.size(); ++j)
        sine[j] = (float) (a * std::sin (2.0 * std::numbers::pi * 64.0 * (double) j / 1024.0));
    rig.run (sine);
    ASSERT_EQ (rig.m->framesCompleted(), 1);
    ASSERT_EQ (rig.m->spectrumSize(), 1024);
    const float* s = rig.m->lastSpectrum();
    const double peak = a / 2 * sum;
    EXPECT_NEAR (s[64], peak, 1e-5 * peak);
    EXPECT_NEAR (s[960], peak, 1e-5 * peak);
    // Hann weighting spreads a tone into the bins beside it at half its height, which is 6 dB
    // down.
    for (int m : { 63, 65, 959, 961 })
        EXPECT_NEAR (20 * std::log10 (s[64] / s[m]), 6.0, 0.1) << m;
    for (int m = 0; m < 1024; ++m)
        if (std::abs (m - 64) >= 2 && std::abs (m - 960) >= 2)
            ASSERT_GE (20 * std::log10 (s[64] / s[m]), 65.0) << m;

    // A constant: bin 0 holds its size times the weights.
    rig.run (std::vector<float> (1024, -0.25f));
    // The input is negative and the expected value positive, as the spectrum holds magnitudes.
    EXPECT_NEAR (rig.m->lastSpectrum()[0], 0.25 * sum, 1e-5 * 0.25 * sum);
}

TEST_F (FFTTest, FramesEndAtTheirSizeAndSplitBlocksThatCrossAnEnd)
{
    struct Case
    {
        int size, blockSize, samples;
        int64_t frames;
    };
    // In the last case the third block covers samples 96 to 143: 32 of them end the first frame
    // and 16 begin the second. In the second case 8128 samples complete nothing and all stay
    // gathered.
    const Case cases[] = {
        { 64, 64, 64 * 10, 10 },     // every block
        { 8192, 64, 64 * 127, 0 },   // every 128th block
        { 8192, 64, 64 * 128, 1 },
        { 32, 64, 64 * 10, 20 },     // two frames within each block
        { 128, 48, 48 * 8, 3 },      // blocks that straddle frame ends
    };
    for (const Case& c : cases)
    {
        FFTRig rig (root, false);
        rig.setSize (c.size);
        rig.run (std::vector<float> ((size_t) c.samples, 0.5f), {}, c.blockSize);
        EXPECT_EQ (rig.m->framesCompleted(), c.frames) << c.size << " in blocks of " << c.blockSize;
        EXPECT_EQ (rig.m->gathered(), c.samples % c.size);
        if (c.frames > 0)
            EXPECT_NEAR (rig.m->lastSpectrum()[0], 0.5 * weightSum (c.size), 1e-4);
    }

    // A size lowered below the gathered count drops the partial frame: the next frame is all new.
    FFTRig rig (root, false);
    // No size is set here, and the module's starting size is above 6400, so these samples stay a
    // partial frame.
    rig.run (std::vector<float> (64 * 100, 1.0f));
    EXPECT_EQ (rig.m->gathered(), 6400);
    rig.setSize (1024);
    rig.run (std::vector<float> (1024, 0.25f));
    EXPECT_EQ (rig.m->framesCompleted(), 1);
    EXPECT_EQ (rig.m->gathered(), 0);
    // Any 1.0 sample left over from before would lift bin 0 above 0.25 * 512.5.
    EXPECT_NEAR (rig.m->lastSpectrum()[0], 0.25 * weightSum (1024), 1e-4);
}

TEST_F (FFTTest, OutputIsTheInputAndTheProbeGathersNothing)
{
    std::mt19937 gen (9);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    std::vector<float> l (64 * 40), r (l.size());
    for (size_t i = 0; i < l.size(); ++i)
        l[i] = d (gen), r[i] = d (gen);
    for (bool stereo : { false, true })
    {
        FFTRig rig (root, stereo);
        rig.setSize (64);
        rig.run (l, r);
        ASSERT_EQ (rig.sink.left.size(), l.size());
        for (size_t i = 0; i < l.size(); ++i)
        {
            // Comparing bit patterns is stricter than comparing floats, which would take -0 and 0
            // as equal.
            ASSERT_EQ (std::bit_cast<uint32_t> (rig.sink.left[i]), std::bit_cast<uint32_t> (l[i]));
            if (stereo)
                ASSERT_EQ (std::bit_cast<uint32_t> (rig.sink.right[i]), std::bit_cast<uint32_t> (r[i]));
        }
        if (stereo) // the stereo form keeps each channel's last raw frame
            for (int j = 0; j < 64; ++j)
            {
                ASSERT_EQ (rig.m->frameStore (0)[j], l[l.size() - 64 + (size_t) j]);
                ASSERT_EQ (rig.m->frameStore (1)[j], r[r.size() - 64 + (size_t) j]);
            }

        rig.setSize (1024);
        // Leaves a partly filled frame behind, so that a probe which gathered or reset anything
        // would show in the count.
        rig.run (std::vector<float> (100, 0.1f));
        rig.sink.clear();
        rig.sink.reply = 12;
        const auto gathered = rig.m->gathered();
        // The probe hands its latency of 4 on to the sink and returns the sink's answer of 12.
        EXPECT_EQ (rig.probe (4), 12u);
        EXPECT_EQ (rig.sink.lastLatency, 4u);
        EXPECT_TRUE (rig.sink.left.empty());
        EXPECT_EQ (rig.m->gathered(), gathered);
    }
}

TEST_F (FFTTest, NonFiniteInputSpoilsOnlyItsOwnFrame)
{
    const float inf = std::numeric_limits<float>::infinity();
    for (float bad : { std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1e30f, -1e30f })
    {
        FFTRig rig (root, false);
        rig.setSize (64);
        // The bad values fill exactly one frame of 64, so the next run starts a new one, whose bin
        // 0 must be 0.5 * 32.5 = 16.25. The value 1e30 is finite, but its square does not fit a
        // float.
        rig.run (std::vector<float> (64, bad));
        rig.run (std::vector<float> (64, 0.5f));
        for (int m = 0; m < 64; ++m)
            ASSERT_TRUE (std::isfinite (rig.m->lastSpectrum()[m])) << bad;
        EXPECT_NEAR (rig.m->lastSpectrum()[0], 0.5 * weightSum (64), 1e-4);
    }
}

TEST_F (FFTTest, CollectorAnswersWithTheLatencyItWasGiven)
{
    std::unique_ptr<ADspModule> m (DspModuleFactory::createModule (&root, FFTCollector::moduleId, 44100));
    auto* c = static_cast<FFTCollector*> (m.get());
    float l[64] {}, r[64] {};
    // Both entry points must return the latency for an empty call with null buffers as well as for
    // a full block.
    for (int n : { 0, 64 })
    {
        EXPECT_EQ (c->process (n ? l : nullptr, n, 33, false), 33u);
        EXPECT_EQ (c->process2 (n ? l : nullptr, n ? r : nullptr, n, 21, false), 21u);
    }
    auto* w = static_cast<EnumParam*> (c->getParamByName ("Windowing"));
    EXPECT_EQ (w->indexOfValue (w->getModulatedVal (0)), 1);
}

TEST_F (FFTTest, FrameBlocksAllocateNothing)
{
    for (bool stereo : { false, true })
        for (int size : { 32, 1024, 8192 })
        {
            FFTRig rig (root, stereo);
            rig.setSize (size);
            // Room for all 8192 samples is set aside before counting starts, so growth of the
            // sink's own vectors is not charged to the module.
            rig.sink.left.reserve (8192 + 64);
            rig.sink.right.reserve (8192 + 64);
            std::vector<float> l (64, 0.3f), r (64, -0.3f);
            allocation::Counter counter;
            for (int b = 0; b < 8192 / 64; ++b)
                rig.feed (l.data(), r.data(), 64);
            EXPECT_EQ (counter.allocations(), 0) << size << (stereo ? " stereo" : " mono");
            // Shows that frames really were completed while allocations were counted: 256, 8 and 1
            // for the three sizes.
            EXPECT_EQ (rig.m->framesCompleted(), 8192 / size);
        }
}
