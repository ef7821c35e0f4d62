/*
 * Feeds short sample blocks straight into the inputs of the two math modules and the rectifier and
 * compares what reaches a recording sink. Control values are set first and taken over by an
 * explicit updateParams call, since no clock runs here; only a value driven by a source goes round
 * that step. The sink's answer travels back as the return value of feed, which is how the tests
 * see whether a module passed a block on. A feed with null data and length 0 is a probe that
 * carries a latency instead of audio.
 */
#include "MixingFixtures.h"

#include "framework/graph/TypedParams.h"
#include "modules/MathModule.h"
#include "modules/Rectify.h"

#include <cmath>
#include <limits>

using namespace mixtest;

namespace
{
constexpr float inf = std::numeric_limits<float>::infinity();

template <class M>
M* build (Graph& g, DspId id)
{
    auto* m = dynamic_cast<M*> (g.root.addModule (id));
    EXPECT_NE (m, nullptr) << id;
    return m;
}

// Both math modules, each with a sink of its own.
struct MathTest : ::testing::Test
{
    // The members are built in declaration order before this body runs: g comes first because the
    // modules and twoSink are made from its root.
    MathTest()
    {
        one->out->connectTo (g.sink.mono);
        two->out->connectTo (twoSink.mono);
    }

    Graph g;
    MathModule1* one = build<MathModule1> (g, 70);
    MathModule2* two = build<MathModule2> (g, 81);
    Sink twoSink { &g.root };
};

void choose (EnumParam* op, int entry, ADspModule* m)
{
    op->setEnumVal (entry, obsValueChanged);
    m->updateParams (64);
}
} // namespace

TEST_F (MathTest, EveryOperationWithValAndWithB)
{
    one->val->setVal (2.0f, obsValueChanged);

    // With A = 0.25 and Val or B = 2 the entries are A+B, A-B, B-A, A*B, A/B and B/A. All results
    // are exact in binary, so plain equality holds.
    const float expected[] = { 2.25f, -1.75f, 1.75f, 0.5f, 0.125f, 8.0f };
    for (int op = 0; op < 6; ++op)
    {
        std::vector<float> a (3, 0.25f), b (3, 2.0f);
        choose (one->operation, op, one);
        feed (one->monoInputs[0], a.data(), 3);
        EXPECT_EQ (g.sink.calls.back().left, std::vector<float> (3, expected[op])) << op;

        // B arriving first gives what A arriving first gives.
        choose (two->operation, op, two);
        feed (two->monoInputs[0], a.data(), 3);
        feed (two->monoInputs[1], b.data(), 3);
        const auto aFirst = twoSink.calls.back().left;
        feed (two->monoInputs[1], b.data(), 3);
        feed (two->monoInputs[0], a.data(), 3);
        EXPECT_EQ (twoSink.calls.back().left, aFirst) << op;
        EXPECT_EQ (aFirst, std::vector<float> (3, expected[op])) << op;
    }
}

TEST_F (MathTest, DivisionByZeroIsNotGuarded)
{
    one->val->setVal (0.0f, obsValueChanged);
    choose (one->operation, 4, one); // A/Val
    // Division follows IEEE rules: 0.5/0 is inf, -0.5/0 is -inf and 0/0 is NaN.
    std::vector<float> a { 0.5f, -0.5f, 0.0f };
    feed (one->monoInputs[0], a.data(), 3);
    const auto& out = g.sink.calls.back().left;
    EXPECT_EQ (out[0], inf);
    EXPECT_EQ (out[1], -inf);
    EXPECT_TRUE (std::isnan (out[2]));

    choose (two->operation, 5, two); // B/A
    std::vector<float> zero { 0.0f };
    feed (two->monoInputs[0], zero.data(), 1);
    feed (two->monoInputs[1], zero.data(), 1);
    EXPECT_TRUE (std::isnan (twoSink.calls.back().left[0]));
}

TEST_F (MathTest, DrivenValIsTheSourcesSamplesAsTheyArrive)
{
    one->val->setVal (5.0f, obsValueChanged);
    choose (one->operation, 3, one); // A*Val
    g.source.mono->connectTo (one->val);
    // Connecting a source must enter the module among the fast observers once, not twice.
    EXPECT_EQ (std::count (g.root.paramClock->fastObservers.begin(), g.root.paramClock->fastObservers.end(), one), 1);

    // The set value 5 no longer counts once a source is connected, and 20000 comes through
    // unclamped: the outputs are 20000 and 10000.
    for (float driven : { 2.0f, 20000.0f })
    {
        std::vector<float> v { driven, driven }, a { 1.0f, 0.5f };
        g.source.mono->push (v.data(), 2, 0, false);
        feed (one->monoInputs[0], a.data(), 2);
        EXPECT_EQ (g.sink.calls.back().left, (std::vector<float> { driven, driven * 0.5f }));
    }
}

TEST_F (MathTest, TwoOpWaitsForBothInputsButForwardsEachProbe)
{
    twoSink.answer = 12;

    // Only A connected: the cycle never completes.
    auto a = ramp (64, 1.0f);
    // Repeating A does not stand in for B, so the sink gets nothing and the return value stays 0.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ (feed (two->monoInputs[0], a.data(), 64), 0u);
    EXPECT_TRUE (twoSink.blocks().empty());

    // A probe does not wait for its partner: each one passes on alone with its latency of 3 and
    // brings back the sink's 12.
    EXPECT_EQ (feed (two->monoInputs[0], nullptr, 0, 3), 12u);
    EXPECT_EQ (feed (two->monoInputs[1], nullptr, 0, 3), 12u);
    EXPECT_EQ (twoSink.probes(), 2);
    EXPECT_EQ (twoSink.calls.back().latency, 3u);

    // A reset drops the half-finished cycle: B alone then completes nothing.
    two->reset();
    EXPECT_EQ (feed (two->monoInputs[1], a.data(), 64), 0u);
    EXPECT_TRUE (twoSink.blocks().empty());
}

TEST (RectifyTest, MirrorsAboutTheThreshold)
{
    Graph g;
    auto* r = build<Rectify> (g, 145);
    r->outM->connectTo (g.sink.mono);

    struct Case
    {
        float threshold, in, out;
    };
    // Each output is the threshold plus the distance of the input from it: -0.7 lies 0.2 below
    // -0.5 and becomes -0.3, while -0.2 is already above and stays.
    const Case cases[] = {
        { 0.0f, 0.5f, 0.5f },    { 0.0f, -0.5f, 0.5f },  { 0.0f, 0.0f, 0.0f },    { -0.5f, -0.7f, -0.3f },
        { -0.5f, -0.2f, -0.2f }, { -0.5f, -0.5f, -0.5f }, { -1.0f, -1.0f, -1.0f }, { -1.0f, inf, inf },
    };
    for (const auto& c : cases)
    {
        r->threshold->setVal (c.threshold, obsValueChanged);
        r->updateParams (64);
        float x = c.in;
        feed (r->monoInputs[0], &x, 1);
        EXPECT_FLOAT_EQ (g.sink.calls.back().left[0], c.out) << c.threshold << " " << c.in;
    }

    float nan = std::numeric_limits<float>::quiet_NaN();
    feed (r->monoInputs[0], &nan, 1);
    EXPECT_TRUE (std::isnan (g.sink.calls.back().left[0]));
}

TEST (RectifyTest, StereoChannelsAreIndependentAndTheThresholdStartsAtZero)
{
    Graph g;
    auto* r = build<Rectify> (g, 146);
    r->threshold->setVal (-0.5f, obsValueChanged); // not read before the first update
    r->outS->connectTo (g.sink.stereo);
    g.sink.answer = 4;

    // These inputs tell the two thresholds apart: about 0 they give 0.25 and 1.0, whereas about
    // -0.5 the -0.25 would stay and the -1.0 would become 0.
    std::vector<float> l { -0.25f, 0.75f }, rt { 0.5f, -1.0f };
    EXPECT_EQ (feed (r->stereoInputs[0], l.data(), rt.data(), 2), 4u);
    EXPECT_EQ (g.sink.calls.back().left, (std::vector<float> { 0.25f, 0.75f }));
    EXPECT_EQ (g.sink.calls.back().right, (std::vector<float> { 0.5f, 1.0f }));

    auto* unconnected = build<Rectify> (g, 145);
    // With no output connected, a block and a probe both return kNoLatency.
    EXPECT_EQ (feed (unconnected->monoInputs[0], l.data(), 2), kNoLatency);
    EXPECT_EQ (feed (unconnected->monoInputs[0], nullptr, 0), kNoLatency);
}
