#include "ControlFixtures.h"

#include "modules/ADSR.h"
#include "modules/EnvFollower.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace ctltest;

namespace
{
struct FollowerTest : ::testing::Test
{
    Root r;
    EnvFollower* f = r.make<EnvFollower> (10001);
    LastBlock* sink = r.sinkOf (f);

    // Runs blocks of a constant and returns every output sample.
    std::vector<float> run (float x, int blocks)
    {
        std::vector<float> all;
        for (int b = 0; b < blocks; ++b)
        {
            std::vector<float> in ((size_t) kBlock, x);
            feed (f->in, in);
            const auto out = sink->block();
            all.insert (all.end(), out.begin(), out.end());
        }
        return all;
    }
};
} // namespace

TEST_F (FollowerTest, AttackReachesHalfAfterItsTimeConstantTimesLnTwo)
{
    ASSERT_NE (f, nullptr);
    EXPECT_NEAR (f->attackTime.coef, 0.997735f, 1e-6f);
    const auto out = run (1.0f, 10);
    const auto half = std::find_if (out.begin(), out.end(), [] (float v) { return v >= 0.5f; });
    EXPECT_NEAR ((double) (half - out.begin()) + 1, 306.0, 1.0);
}

TEST_F (FollowerTest, SilenceSettlesJustAboveZero)
{
    run (1.0f, 10);
    const auto out = run (0.0f, 5000);
    const double settled = 1e-20 / (1.0 - (double) f->releaseTime.coef);
    EXPECT_NEAR (out.back(), settled, settled * 1e-3);
    EXPECT_GT (*std::min_element (out.begin(), out.end()), 0.0f);
}

TEST_F (FollowerTest, CoefficientsFollowTimeChangesAtTheNextUpdateOnly)
{
    f->attack->setVal (1.0f, obsValueChanged);
    EXPECT_NEAR (f->attackTime.coef, 0.997735f, 1e-6f);
    r.tick();
    EXPECT_NEAR (f->attackTime.coef, std::exp (-1000.0 / 44100.0), 1e-6);
    f->gainParam->setVal (2.0f, obsValueChanged);
    r.tick(); // within the 1000 samples of the slow list: not yet
    EXPECT_EQ (f->gain, 1.0f);
}

namespace
{
using Block = std::vector<float>;
Block constant (float v) { return Block ((size_t) kBlock, v); }

struct AdsrRun
{
    std::vector<float> out;           // every output sample
    std::vector<Block> blocks;        // per block
    Oru::ADSR::Stage stage;
    double level;
};

// Runs the gate blocks through a fresh ADSR (an empty block is a latency probe).
AdsrRun runAdsr (const std::vector<Block>& gates, float sustain = 0.5f)
{
    Root r;
    auto* a = r.make<Oru::ADSR> (10009);
    auto* sink = r.sinkOf (a);
    a->sustain->setVal (sustain, obsValueChanged);
    r.tick();
    AdsrRun run;
    for (auto gate : gates)
    {
        feed (a->in, gate.data(), (int) gate.size());
        if (gate.empty())
            continue;
        run.blocks.push_back (sink->block());
        run.out.insert (run.out.end(), run.blocks.back().begin(), run.blocks.back().end());
    }
    run.stage = a->stage;
    run.level = a->level;
    return run;
}

std::vector<Block> repeat (const Block& b, int times, std::vector<Block> then = {})
{
    std::vector<Block> all ((size_t) times, b);
    all.insert (all.end(), then.begin(), then.end());
    return all;
}

// The first sample index at which the output reaches v, or -1.
int firstReaching (const std::vector<float>& out, float v)
{
    for (size_t i = 0; i < out.size(); ++i)
        if (out[i] >= v)
            return (int) i;
    return -1;
}
} // namespace

TEST (AdsrTest, GateCases)
{
    Block onePositive = constant (0.0f);
    onePositive[40] = 0.7f;
    Block closed = constant (-0.25f);
    closed[3] = 0.0f;

    struct Case
    {
        const char* name;
        std::vector<Block> gates;
        float sustain;
        int turnAt;        // first sample at 99 % of the peak; -1: not checked
        float peak;
        std::vector<Oru::ADSR::Stage> stages; // any of these at the end
        float level, tolerance;
    };
    // A decay that lands on the sustain level enters Sustain; one that ends a rounding step above it
    // stays in Decay at that level.
    const std::vector<Oru::ADSR::Stage> settled { Oru::ADSR::decaying, Oru::ADSR::sustaining };
    const Case cases[] = {
        { "steady 1.0", repeat (constant (1.0f), 200), 0.5f, 2031, 1.0f, settled, 0.5f, 1e-6f },
        { "steady 0.5", repeat (constant (0.5f), 200), 0.5f, 2031, 0.5f, settled, 0.25f, 1e-6f },
        { "sustain 0 stays just above 0", repeat (constant (1.0f), 400), 0.0f, 2031, 1.0f, { Oru::ADSR::decaying },
          1e-13f, 1e-13f },
        { "zeros and negatives close the gate", repeat (constant (1.0f), 200, repeat (closed, 20)), 0.5f, -1, 1.0f,
          { Oru::ADSR::releasing }, 0.5f * std::exp (-1280.0f / 4410.0f), 1e-3f },
        { "one positive sample opens it", repeat (constant (0.0f), 10, { onePositive }), 0.5f, -1, 0.7f,
          { Oru::ADSR::attacking }, 0.7f * (1.0f - std::pow (0.997735f, 64.0f)), 1e-3f },
        { "a probe makes the next gate retrigger", repeat (constant (1.0f), 200, { {}, constant (1.0f) }), 0.5f, -1,
          1.0f, { Oru::ADSR::attacking }, 0.5f + 0.5f * (1.0f - std::pow (0.997735f, 64.0f)), 1e-3f },
        { "no probe: the same gate holds", repeat (constant (1.0f), 201), 0.5f, -1, 1.0f, settled,
          0.5f, 1e-6f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto run = runAdsr (c.gates, c.sustain);
        if (c.turnAt >= 0)
        {
            EXPECT_NEAR (firstReaching (run.out, 0.99f * c.peak), c.turnAt, 2);
            EXPECT_LE (*std::max_element (run.out.begin(), run.out.end()), c.peak);
        }
        EXPECT_NE (std::find (c.stages.begin(), c.stages.end(), run.stage), c.stages.end()) << run.stage;
        EXPECT_NEAR (run.level, c.level, c.tolerance);
        EXPECT_GT (run.level, 0.0f);
    }
}

// Block maxima that change from block to block restart the attack in every block: each 1.0 block
// rises towards 1.0 again, where a steady gate would have settled at the sustain level.
TEST (AdsrTest, ChangingMaximaRetriggerEveryBlock)
{
    std::vector<Block> gates;
    for (int b = 0; b < 300; ++b)
        gates.push_back (constant (b % 2 == 0 ? 1.0f : 0.9f));
    const auto run = runAdsr (gates);
    for (size_t b = 200; b < run.blocks.size(); b += 2)
    {
        EXPECT_GT (run.blocks[b].back(), run.blocks[b].front()) << b;
        EXPECT_GT (run.blocks[b].front(), 0.75f) << b;
    }
}
