/*
 * Checks the dither module's output sample by sample. DitherRig fixes the random seed and sets the
 * type, a test runs a left and a right signal through it, and the sink holds what came out. Off
 * must copy the input bit for bit, while the other two types must land on a grid of 1/32768. A
 * type change takes effect in the parameter pass, so setType runs one before any audio.
 */
#include "framework/graph/TypedParams.h"
#include "modules/dither.h"
#include "support/GraphFakes.h"
#include "tests/modules/ModuleRig.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <vector>

namespace
{
constexpr float step = 1.0f / 32768.0f;

struct DitherRig : ModuleRig<DitherModule>
{
    explicit DitherRig (CompoundModule& root, unsigned rate = 44100) : ModuleRig (root, DitherModule::moduleId, rate)
    {
        // A fixed seed makes the dither repeatable and gives two rigs the same sequence of draws.
        m->dither().random.seed (1234);
    }

    void setType (int index)
    {
        auto* p = static_cast<EnumParam*> (m->getParamByName ("Type"));
        p->setVal (p->valueOfIndex (index), obsValueChanged);
        m->updateParams (0);
    }
};

struct DitherTest : RootFixture, testing::Test
{
};
} // namespace

TEST_F (DitherTest, OffPassesBothChannelsBitForBit)
{
    DitherRig rig (root);
    std::mt19937 gen (3);
    std::uniform_real_distribution<float> d (-1.5f, 1.5f);
    std::vector<float> l (1 << 20), r (l.size());
    for (size_t i = 0; i < l.size(); ++i)
        l[i] = d (gen), r[i] = d (gen);
    l[5] = std::numeric_limits<float>::quiet_NaN();
    r[9] = -0.0f;
    const auto inL = l, inR = r;
    rig.run (l, r);
    ASSERT_EQ (rig.sink.left.size(), l.size());
    for (size_t i = 0; i < l.size(); ++i)
    {
        // Bits are compared because a NaN never equals itself and -0.0 equals 0.0: a plain
        // comparison would fail on the first and miss a change of the second.
        ASSERT_EQ (std::bit_cast<uint32_t> (rig.sink.left[i]), std::bit_cast<uint32_t> (inL[i])) << i;
        ASSERT_EQ (std::bit_cast<uint32_t> (rig.sink.right[i]), std::bit_cast<uint32_t> (inR[i])) << i;
    }
}

TEST_F (DitherTest, NormalAddsZeroToTwoStepsOnTheGrid)
{
    DitherRig rig (root);
    rig.setType (Dither::normal);
    constexpr size_t count = 1000000;

    // Silence: 0, 1 or 2 steps, never below, with a mean of one step on both channels.
    rig.run (std::vector<float> (count, 0.0f), std::vector<float> (count, 0.0f));
    for (const auto* out : { &rig.sink.left, &rig.sink.right })
    {
        double sum = 0;
        int seen[3] {};
        for (float y : *out)
        {
            // Dividing by a power of two is exact here, so a sample on the grid gives a whole
            // number and needs no tolerance.
            const float steps = y / step;
            ASSERT_TRUE (steps == 0.0f || steps == 1.0f || steps == 2.0f) << y;
            ++seen[(int) steps];
            sum += y;
        }
        EXPECT_NEAR (sum / (double) count, step, 0.02 * step);
        // Each of 0, 1 and 2 steps must turn up more than 200000 times in the million samples, so
        // a dither stuck at one step fails even though its mean is right.
        for (int s : seen)
            EXPECT_GT (s, (int) count / 5);
    }

    // 0.5 gains 0, 1 or 2 steps.
    rig.run (std::vector<float> (100000, 0.5f), std::vector<float> (100000, 0.5f));
    // 0.5 is 16384 steps, so it lies on the grid already, and the sums are exact in a float.
    for (float y : rig.sink.left)
        ASSERT_TRUE (y == 0.5f || y == 0.5f + step || y == 0.5f + 2 * step) << y;
}

TEST_F (DitherTest, OutOfRangeAndNonFiniteInputStayOnTheGridWithinOne)
{
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> bad { 1.5f, -1.5f, 1e30f, -1e30f, inf, -inf, std::numeric_limits<float>::quiet_NaN(), 1.0f, -1.0f };
    for (unsigned rate : { 22050u, 44100u, 192000u })
    {
        DitherRig rig (root, rate);
        for (int type : { Dither::normal, Dither::shaped })
        {
            rig.setType (type);
            std::vector<float> l, r;
            for (int k = 0; k < 200; ++k)
                for (float x : bad)
                    l.push_back (x), r.push_back (-x);
            rig.run (l, r);
            for (const auto* out : { &rig.sink.left, &rig.sink.right })
                for (size_t i = 0; i < out->size(); ++i)
                {
                    const float y = (*out)[i];
                    ASSERT_TRUE (y >= -1.0f && y <= 1.0f) << y << " rate " << rate;
                    ASSERT_EQ (y / step, std::round (y / step)) << y;
                    // Only a NaN differs from itself. Negating it for the right channel keeps it a
                    // NaN, so the left input marks the spot for both outputs.
                    if (l[i] != l[i])
                        ASSERT_EQ (y, 0.0f);
                }
        }
    }
}

TEST_F (DitherTest, ShapedProcessesAsNormalWithItsFiltersBuiltAndTheTypeFollowsTheParameterPass)
{
    DitherRig normal (root), shaped (root);
    normal.setType (Dither::normal);
    shaped.setType (Dither::shaped);
    EXPECT_EQ (shaped.m->dither().type, Dither::shaped);
    for (int c : { 0, 1 })
        EXPECT_NE (shaped.m->dither().filter (c).builder().design(), nullptr);

    std::vector<float> in (4096);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = 0.3f * (float) std::sin (0.01 * (double) i);
    normal.run (in, in);
    shaped.run (in, in);
    // Exact equality holds only while both rigs start from one seed and both types draw the same
    // random values in the same order.
    EXPECT_EQ (normal.sink.left, shaped.sink.left);
    EXPECT_EQ (normal.sink.right, shaped.sink.right);

    // A new type waits for the parameter pass.
    auto* p = static_cast<EnumParam*> (shaped.m->getParamByName ("Type"));
    p->setVal (p->valueOfIndex (Dither::off), obsValueChanged);
    EXPECT_EQ (shaped.m->dither().type, Dither::shaped);
    shaped.m->updateParams (0);
    EXPECT_EQ (shaped.m->dither().type, Dither::off);
}
