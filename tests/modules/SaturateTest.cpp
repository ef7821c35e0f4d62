/*
 * Runs audio blocks through the saturation module and checks its curves against worked values,
 * then oversampling, skew, the latency probe and recovery from NaN and infinity. The fixture wires
 * each module it builds to a new sink. set() stores the parameters and has updateParams() take
 * them over, run() sends one block in, and last() reads what the sink recorded. A test therefore
 * goes build, set, run, as last() needs a sink that has had a call.
 */
#include "MixingFixtures.h"

#include "framework/graph/TypedParams.h"
#include "modules/Saturate.h"

#include <juce_dsp/juce_dsp.h>

#include <cmath>
#include <limits>

using namespace mixtest;

namespace
{
struct SaturateTest : ::testing::Test
{
    // A saturator with a sink of its own.
    Saturate* build (bool stereo)
    {
        auto* s = dynamic_cast<Saturate*> (g.root.addModule (stereo ? 40 : 28));
        sinks.push_back (std::make_unique<Sink> (&g.root));
        if (stereo)
            s->outS->connectTo (sinks.back()->stereo);
        else
            s->outM->connectTo (sinks.back()->mono);
        return s;
    }

    // What reached the sink of s last.
    static const Sink::Call& last (Saturate* s)
    {
        // A non-null outS marks the stereo form; the cast gives both branches one pointer type.
        // front() and back() don't check for empty, so the output must be connected and the sink
        // called before.
        auto* in = s->outS != nullptr ? (ADspConnectable*) s->outS->inputs.front() : s->outM->inputs.front();
        return static_cast<Sink*> (in->owner)->calls.back();
    }

    static void set (Saturate* s, float amount, int type, bool oversample = false, float skew = 0.0f, int stages = 1)
    {
        s->amountParam->setVal (amount, obsValueChanged);
        s->typeParam->setEnumVal (type, obsValueChanged);
        s->oversampleParam->setEnumVal (oversample ? 1 : 0, obsValueChanged);
        s->skewParam->setVal (skew, obsValueChanged);
        s->stagesParam->setVal ((float) stages, obsValueChanged);
        s->updateParams (64);
    }

    // One block through the module; the left (or mono) output.
    std::vector<float> run (Saturate* s, std::vector<float> in)
    {
        if (s->outS != nullptr)
            feed (s->stereoInputs[0], in.data(), in.data(), (int) in.size());
        else
            feed (s->monoInputs[0], in.data(), (int) in.size());
        return last (s).left;
    }

    static std::vector<float> sine (int n, int offset)
    {
        std::vector<float> b ((size_t) n);
        for (int i = 0; i < n; ++i)
            b[(size_t) i] = 0.8f * (float) std::sin (0.05 * (i + offset));
        return b;
    }

    // Declared before the sinks, which hold a pointer to its root, so that they are destroyed
    // first.
    Graph g;
    std::vector<std::unique_ptr<Sink>> sinks;
};
} // namespace

TEST_F (SaturateTest, CurvesAtThePlainRate)
{
    struct Case
    {
        int type;
        float in, out;
    };
    // With amount 0.5 the values fit a drive k of 10 for type 0, (1 + k)x / (1 + k|x|): 0.1 gives
    // 1.1 / 2 = 0.55. For type 1 they fit k = 40 in (x + kx|x|) / (1 + kx²): 0.1 gives 0.5 / 1.4 =
    // 0.357143.
    const Case cases[] = {
        { 0, 0.1f, 0.55f },      { 0, -0.5f, -0.916667f }, { 0, 2.0f, 1.047619f },
        { 1, 0.1f, 0.357143f },  { 1, -0.5f, -0.954545f }, { 1, 2.0f, 1.006211f },
    };
    for (bool stereo : { false, true })
    {
        auto* s = build (stereo);
        for (const auto& c : cases)
        {
            set (s, 0.5f, c.type);
            EXPECT_NEAR (run (s, { c.in })[0], c.out, 2e-6f) << stereo << " " << c.type << " " << c.in;
            if (stereo)
                EXPECT_NEAR (last (s).right[0], c.out, 2e-6f);
        }
    }
}

TEST_F (SaturateTest, UnitInputsStayAndAmountZeroPassesBitExact)
{
    auto* s = build (false);
    for (int type : { 0, 1 })
    {
        for (float amount : { 0.1f, 0.5f, 0.9f, 0.999f })
        {
            set (s, amount, type);
            EXPECT_EQ (run (s, { 1.0f, -1.0f }), (std::vector<float> { 1.0f, -1.0f })) << type << " " << amount;
        }
        set (s, 0.0f, type);
        const auto in = sine (64, 3);
        EXPECT_EQ (run (s, in), in);
    }

    // The drive fits 10a / (1 - a) for type 0 and four times that for type 1. The float nearest
    // 0.999 lies slightly above it, hence 9990.13 and not 9990.
    set (s, 0.999f, 0);
    EXPECT_NEAR (s->drive, 9990.13f, 0.01f);
    set (s, 0.999f, 1);
    EXPECT_NEAR (s->drive, 39960.5f, 0.05f);
}

TEST_F (SaturateTest, OversampledStagesCompound)
{
    auto* s = build (false);
    set (s, 0.5f, 0, true, 0.0f, 3);
    // Repeated constant blocks let the oversampling filters settle. Three passes of the type 0
    // curve then take 0.1 to 0.55, 0.9308 and 0.9933.
    for (int k = 0; k < 20; ++k)
        run (s, std::vector<float> (64, 0.1f));
    for (float v : last (s).left)
        EXPECT_NEAR (v, 0.9933f, 2e-4f);
}

TEST_F (SaturateTest, SkewAndStagesAreInertWithoutOversamplingAndInStereo)
{
    for (bool stereo : { false, true })
    {
        auto* plain = build (stereo);
        auto* skewed = build (stereo);
        // The stereo argument doubles as the oversample switch: the mono pair runs without
        // oversampling, the stereo pair with it requested. Skew and stages must change nothing in
        // either.
        set (plain, 0.5f, 1, stereo);
        set (skewed, 0.5f, 1, stereo, 0.7f, 4);
        const auto in = sine (64, 0);
        EXPECT_EQ (run (skewed, in), run (plain, in)) << stereo;
    }

    // With oversampling on, a skew leaves a constant offset: silence comes out shaped.
    auto* skewed = build (false);
    set (skewed, 0.5f, 0, true, 0.2f);
    for (int k = 0; k < 10; ++k)
        run (skewed, std::vector<float> (64, 0.0f));
    // The skew is added ahead of the curve, so zero input settles at shape (0.2) = 2.2 / 3, about
    // 0.733.
    EXPECT_NEAR (last (skewed).left[63], Saturate::shape (0, 0.2f, 10.0f), 1e-3f);
}

TEST_F (SaturateTest, ProbePassesUnchangedAndNothingConnectedGivesNoLatency)
{
    auto* s = build (false);
    set (s, 0.5f, 0, true, 0.3f, 4);
    sinks.back()->answer = 9;
    EXPECT_EQ (feed (s->monoInputs[0], nullptr, 0, 17), 9u);
    EXPECT_EQ (last (s).latency, 17u);
    EXPECT_EQ (last (s).n, 0);

    auto* unconnected = dynamic_cast<Saturate*> (g.root.addModule (40));
    std::vector<float> x (8, 0.5f);
    EXPECT_EQ (feed (unconnected->stereoInputs[0], x.data(), x.data(), 8), kNoLatency);
}

TEST_F (SaturateTest, ANonFiniteBlockDoesNotPoisonTheOversampler)
{
    auto* s = build (false);
    auto* fresh = build (false);
    set (s, 0.5f, 0, true, 0.0f, 2);
    set (fresh, 0.5f, 0, true, 0.0f, 2);

    for (float bad : { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity() })
    {
        std::vector<float> block (64, 0.25f);
        block[10] = bad;
        run (s, block);
        // Clears what the previous round left in the reference, so each round compares against a
        // freshly reset oversampler.
        fresh->oversampler->reset();
        for (int k = 0; k < 4; ++k)
        {
            const auto in = sine (64, 64 * k);
            const auto out = run (s, in);
            EXPECT_EQ (out, run (fresh, in)) << k; // as clean as a module that never saw it
            // Needed beside the comparison: two equal infinities would pass EXPECT_EQ.
            for (float v : out)
                ASSERT_TRUE (std::isfinite (v));
        }
    }
}
