/*
 * Drives MoogModule through a rig that feeds its input in blocks and records its output in a sink.
 * The tests set Freq and Q, send constant levels, seeded noise or samples that are not finite, and
 * compare the coefficients, the settled level, the latency passed on and the recovery after a
 * run-away. Parameters are applied before a run, so each run filters with one fixed set of
 * coefficients.
 */
#include "framework/graph/TypedParams.h"
#include "modules/MoogModule.h"
#include "support/GraphFakes.h"
#include "tests/modules/ModuleRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
struct LadderRig : ModuleRig<MoogModule>
{
    LadderRig (CompoundModule& root, bool stereo, unsigned rate = 44100)
        : ModuleRig (root, stereo ? MoogModule::stereoId : MoogModule::monoId, rate)
    {
    }

    // updateParams is called by hand because no test here ticks the parameter clock, and the
    // coefficients are read straight afterwards.
    void set (float freq, float q)
    {
        m->getParamByName ("Freq")->setVal (freq, obsValueChanged);
        m->getParamByName ("Q")->setVal (q, obsValueChanged);
        m->updateParams (0);
    }

    // Looks at the second channel only on a stereo rig. isfinite rejects NaN as well as both
    // infinities, so one bad ladder stage is enough to return false.
    bool stateFinite() const
    {
        for (int c = 0; c < (stereo() ? 2 : 1); ++c)
        {
            const auto& s = m->state (c);
            for (float v : { s.x, s.y1, s.y2, s.y3, s.y4 })
                if (! std::isfinite (v))
                    return false;
        }
        return true;
    }
};

struct MoogModuleTest : RootFixture, testing::Test
{
};

// Seeding the generator makes a run repeatable, so a failure on noise can be reproduced.
std::vector<float> noise (size_t n, float amplitude, unsigned seed)
{
    std::mt19937 gen (seed);
    std::uniform_real_distribution<float> d (-amplitude, amplitude);
    std::vector<float> v (n);
    for (auto& x : v)
        x = d (gen);
    return v;
}
} // namespace

TEST_F (MoogModuleTest, CoefficientsFollowFreqAndQAloneAtEveryRate)
{
    struct Case
    {
        float freq, q, p, k, r;
    };
    // The same numbers must come out at both sample rates. In these rows k is 2p - 1 (2 x 0.088 -
    // 1 = -0.824), and at 20000 r equals Q.
    const Case cases[] = {
        { 1000, 0.5f, 0.088f, -0.824f, 1.7122f }, // the defaults
        { 20000, 0.5f, 1, 1, 0.5f },
        { 20000, 3, 1, 1, 3 },
        { 20000, 100, 1, 1, 100 },
    };
    for (unsigned rate : { 44100u, 96000u })
    {
        LadderRig rig (root, true, rate);
        const auto& atDefaults = rig.m->coefficients(); // the constructor's own pass
        EXPECT_NEAR (atDefaults.p, 0.088f, 1e-6f);
        for (const Case& c : cases)
        {
            rig.set (c.freq, c.q);
            const auto& got = rig.m->coefficients();
            EXPECT_NEAR (got.p, c.p, 1e-6f) << c.freq << " at " << rate;
            EXPECT_NEAR (got.k, c.k, 1e-6f) << c.freq << " at " << rate;
            // r spans 0.5 to 100, so its tolerance scales with it: 0.01 is allowed at r = 100.
            EXPECT_NEAR (got.r, c.r, 1e-4f * c.r) << c.freq << " at " << rate;
        }
    }
}

TEST_F (MoogModuleTest, SmallDcLeavesAtOneOverOnePlusRAndChannelsMatch)
{
    for (bool stereo : { false, true })
    {
        LadderRig rig (root, stereo);
        // One second at 44100 gives the ladder time to settle. With the default r of 1.7122 the
        // last sample is 0.001 / 2.7122, about 0.000369, which is the -8.67 dB checked below.
        rig.run (std::vector<float> (44100, 0.001f));
        const float r = rig.m->coefficients().r;
        EXPECT_NEAR (rig.sink.left.back(), 0.001f / (1.0f + r), 1e-7f);
        EXPECT_NEAR (20 * std::log10 (rig.sink.left.back() / 0.001), -8.67, 0.01);
    }

    LadderRig rig (root, true);
    rig.set (3000, 2);
    const auto in = noise (8192, 0.8f, 11);
    rig.run (in, in);
    // Exact equality is meant: both channels do the same arithmetic on the same input.
    EXPECT_EQ (rig.sink.left, rig.sink.right);
}

TEST_F (MoogModuleTest, TheProbeAddsTwoAndBlocksKeepTheirLatency)
{
    for (bool stereo : { false, true })
    {
        LadderRig rig (root, stereo);
        rig.sink.reply = 40;
        // A copy, not a reference, so the comparison after the probe sees the old value.
        const auto before = rig.m->coefficients();
        // The sink's reply of 40 must come back unchanged, while the 7 sent in reaches it as 9.
        EXPECT_EQ (rig.probe (7), 40u);
        EXPECT_EQ (rig.sink.lastLatency, 9u);
        EXPECT_TRUE (rig.sink.left.empty());
        EXPECT_EQ (before.r, rig.m->coefficients().r);

        float left[64] {}, right[64] {};
        rig.feed (left, right, 64, 7);
        EXPECT_EQ (rig.sink.lastLatency, 7u);
    }
}

// Unstable settings, or input that is not finite or far out of range, must never leave the ladder
// stuck: every output stays finite and within the run-away limit, and normal filtering returns.
TEST_F (MoogModuleTest, RunAwayAndBadInputClearTheStateAndFilteringComesBack)
{
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* what;
        float freq, q;
        std::vector<float> input;
    };
    const Case cases[] = {
        { "Q 100 at 20 kHz on full-scale noise", 20000, 100, noise (44100, 1.0f, 5) },
        { "Q 100 at 5 kHz", 5000, 100, noise (44100, 1.0f, 6) },
        { "NaN", 1000, 0.5f, std::vector<float> (640, std::numeric_limits<float>::quiet_NaN()) },
        { "+inf", 1000, 0.5f, std::vector<float> (640, inf) },
        { "-inf", 20000, 100, std::vector<float> (640, -inf) },
        { "1e30", 20, 0.01f, std::vector<float> (640, 1e30f) },
        { "-1e30", 1000, 0.5f, std::vector<float> (640, -1e30f) },
    };
    for (bool stereo : { false, true })
        for (const Case& c : cases)
        {
            SCOPED_TRACE (c.what);
            LadderRig rig (root, stereo);
            rig.set (c.freq, c.q);
            rig.run (c.input, c.input);
            for (const auto* out : { &rig.sink.left, &rig.sink.right })
                for (float y : *out)
                    ASSERT_TRUE (std::abs (y) <= MoogModule::runAwayLimit) << y;

            // The rig is kept and nothing resets the ladder, so filtering has to recover from
            // whatever state the bad input left. run clears only the sink.
            rig.set (1000, 0.5f);
            rig.run (std::vector<float> (44100, 0.001f));
            EXPECT_TRUE (rig.stateFinite());
            EXPECT_NEAR (rig.sink.left.back(), 0.001f / (1.0f + rig.m->coefficients().r), 1e-7f);
        }
}
