/*
 * Feeds a comparator through its input pin and checks the 1 or -1 that reaches a sink on its
 * output. The fixture builds module and sink anew for each test. Parameters are set first,
 * updateParams() is called next, and then samples go in.
 */
#include "ControlFixtures.h"

#include "modules/Comparator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using namespace ctltest;

namespace
{
struct ComparatorTest : ::testing::Test
{
    Root r;
    Comparator* c = r.make<Comparator> (155);
    LastBlock* sink = r.sinkOf (c);

    std::vector<float> run (std::vector<float> in)
    {
        // Blocks of one sample, since the sink keeps just its last block: back() is then the
        // output for this very input.
        std::vector<float> out;
        for (float x : in)
        {
            feed (c->in, &x, 1);
            out.push_back (sink->back());
        }
        return out;
    }
};
} // namespace

TEST_F (ComparatorTest, Cases)
{
    struct Case
    {
        const char* name;
        int divideBy; // 0: fresh after reset, no update yet
        float threshold;
        std::vector<float> in, out;
    };
    // A fresh comparator is low with output 1, so a first input of 1 already counts as a rise.
    // Divide by 2 on 1, -1, 1, -1 counts rise, fall (flip to -1), rise, fall (flip to 1).
    const Case cases[] = {
        { "sign", 1, 0.0f, { 0.0f, -0.001f, kNaN, 0.5f, -kInf, kInf, -1e30f }, { 1, -1, 1, 1, -1, 1, -1 } },
        { "sign against a threshold", 1, 0.5f, { 0.5f, 0.49f, 1.0f }, { 1, -1, 1 } },
        { "fresh: every crossing flips", 0, 0.0f, { -1, 1, -1, 1, 1 }, { 1, -1, 1, -1, -1 } },
        { "touching the threshold is no crossing", 0, 0.0f, { -0.5f, 0, -0.5f, 0.5f, 0, 0.5f, -0.5f },
          { 1, 1, 1, -1, -1, -1, 1 } },
        { "divide by 2", 2, 0.0f, { 1, -1, 1, -1, 1, -1 }, { 1, -1, -1, 1, 1, -1 } },
        { "NaN falls below a high input", 3, 0.0f, { 1, kNaN, 1 }, { 1, 1, -1 } },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (k.name);
        // The rows share one comparator. The fresh rows need the threshold back at 0: 0.5 counts
        // as a rise there, although the second row had set 0.5 as the threshold.
        c->reset();
        if (k.divideBy > 0)
        {
            c->divide->setVal ((float) k.divideBy, obsValueChanged);
            c->threshold->setVal (k.threshold, obsValueChanged);
            c->updateParams (kBlock);
        }
        EXPECT_EQ (run (k.in), k.out);
    }
}

// Rising and falling crossings both count: "Divide by" 2 on a sine halves its frequency.
TEST_F (ComparatorTest, DivideByTwoFlipsOncePerPeriod)
{
    c->divide->setVal (2.0f, obsValueChanged);
    c->updateParams (kBlock);
    constexpr int kPeriod = 100, kPeriods = 10;
    // The half-sample offset keeps samples off 0: the wave is first above 0 at sample 25 and below
    // it again at 75, so the second crossing, and the flip, falls on 75.
    std::vector<float> sine;
    for (int i = 0; i < kPeriod * kPeriods; ++i)
        sine.push_back ((float) -std::cos (2.0 * std::numbers::pi * (i + 0.5) / kPeriod)); // starts below 0
    std::vector<float> out;
    for (size_t i = 0; i < sine.size(); i += kBlock)
    {
        const int n = (int) std::min<size_t> (kBlock, sine.size() - i);
        feed (c->in, sine.data() + i, n);
        out.insert (out.end(), sink->last.begin(), sink->last.begin() + n);
    }
    EXPECT_EQ (out.front(), 1.0f);
    std::vector<int> flips;
    for (size_t i = 1; i < out.size(); ++i)
        if (out[i] != out[i - 1])
            flips.push_back ((int) i);
    ASSERT_EQ (flips.size(), (size_t) kPeriods);
    for (int p = 0; p < kPeriods; ++p)
        EXPECT_EQ (flips[(size_t) p], p * kPeriod + 3 * kPeriod / 4) << p; // at each falling crossing
}

TEST_F (ComparatorTest, ProbePassesThrough)
{
    // A probe is a null block of length 0: it must reach the sink as one call without a sample
    // being read.
    LastBlock* probeSink = r.sinkOf (c);
    EXPECT_EQ (feed (c->in, nullptr, 0, 12), 0u);
    EXPECT_EQ (probeSink->count, 0);
    EXPECT_EQ (probeSink->calls, 1);
}
