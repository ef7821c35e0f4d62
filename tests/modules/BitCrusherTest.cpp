#include "framework/graph/TypedParams.h"
#include "modules/BitCrusher.h"
#include "support/GraphFakes.h"
#include "tests/modules/ModuleRig.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <random>

namespace
{
// The crusher with "Bits" as a ramp or a modulation source would leave it at sample 0.
struct CrusherRig : ModuleRig<BitCrusher>
{
    CrusherRig (CompoundModule& root, bool stereo) : ModuleRig (root, stereo ? BitCrusher::stereoId : BitCrusher::monoId) {}

    void setBits (float bits)
    {
        m->getParamByName ("Bits")->value = bits;
        m->updateParams (0);
    }

    // One sample through the module; in the stereo form through both channels, which must agree.
    float crush (float x)
    {
        run ({ x });
        if (stereo())
            EXPECT_EQ (std::bit_cast<uint32_t> (sink.left.at (0)), std::bit_cast<uint32_t> (sink.right.at (0))) << x;
        return sink.left.at (0);
    }
};

struct BitCrusherTest : RootFixture, testing::Test
{
};
} // namespace

TEST_F (BitCrusherTest, RoundsToTheStepHalvesAwayFromZero)
{
    struct Case
    {
        float bits, in, out;
    };
    const float outermost16 = 2147483520.0f / 65536.0f; // the widest value the integer step holds
    const Case cases[] = {
        { 1, 0.4f, 0.0f },        { 1, 0.5f, 1.0f },        { 1, -0.5f, -1.0f },  { 1, -0.49f, 0.0f },
        { 1, 1.0f, 1.0f },        { 8, 0.3f, 0.296875f },   { 8, 0.3008f, 0.3046875f },
        { 8, 1.0f, 1.0f },        { 8, -1.0f, -1.0f },      { 8, -0.0f, 0.0f },   { 16, 0.0f, 0.0f },
        { 8.7f, 0.3008f, 0.3046875f }, // a value between whole numbers acts as the one below
        { 16, std::numeric_limits<float>::quiet_NaN(), 0.0f },
        { 16, std::numeric_limits<float>::infinity(), outermost16 },
        { 16, -1e30f, -outermost16 },
        { 16, 32768.0f, outermost16 }, // where the integer step would overflow
    };
    for (bool stereo : { false, true })
    {
        CrusherRig rig (root, stereo);
        for (const Case& c : cases)
        {
            rig.setBits (c.bits);
            const float y = rig.crush (c.in);
            EXPECT_EQ (y, c.out) << "bits " << c.bits << " in " << c.in << " stereo " << stereo;
            EXPECT_FALSE (std::signbit (y) && y == 0.0f) << c.in;
        }
    }
}

TEST_F (BitCrusherTest, SixteenBitsGivesTheNearestMultipleOfTheStep)
{
    CrusherRig rig (root, true);
    rig.setBits (16);
    EXPECT_EQ (rig.m->bitsInUse(), 16);
    std::mt19937 gen (7);
    std::uniform_real_distribution<float> d (-1.0f, 1.0f);
    for (int i = 0; i < 20000; ++i)
    {
        const float x = d (gen);
        const float y = rig.crush (x);
        const float steps = y * 32768.0f;
        ASSERT_EQ (steps, std::round (steps)) << x;
        ASSERT_LE (std::abs (y - x), 0.5f / 32768.0f) << x;
    }
}

TEST_F (BitCrusherTest, BitsApplyFromTheNextParameterPassAndBlocksPassWithTheirLatency)
{
    CrusherRig rig (root, false);
    EXPECT_EQ (rig.m->bitsInUse(), 8); // the constructor's own pass
    rig.m->getParamByName ("Bits")->setVal (1, obsValueChanged);
    EXPECT_EQ (rig.crush (0.3f), 0.296875f);
    rig.m->updateParams (0);
    EXPECT_EQ (rig.crush (0.3f), 0.0f);

    rig.sink.reply = 5;
    float x[64] {};
    EXPECT_EQ (rig.feed (x, nullptr, 64, 9), 5u);
    EXPECT_EQ (rig.sink.lastLatency, 9u);
    rig.sink.clear();
    EXPECT_EQ (rig.probe (3), 5u); // the probe passes with what it carried
    EXPECT_EQ (rig.sink.lastLatency, 3u);
    EXPECT_TRUE (rig.sink.left.empty());
}
