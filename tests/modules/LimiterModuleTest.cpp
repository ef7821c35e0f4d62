/*
 * Exercises the limiter through its ports: parameter changes and blocks go in, one sink gathers
 * the audio and another the gain curve. Latency is found by a call with null buffers and a zero
 * count, which passes along the connections and adds up; an impulse then confirms that the audio
 * is delayed by just that much. The last test builds modules by id, an X-Y control among them.
 */
#include "framework/graph/DspModuleFactory.h"
#include "modules/limit.h"
#include "modules/XYControl.h"

#include "SinkModule.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
struct LimiterModuleTest : RootFixture, testing::Test
{
    SinkModule sink { &root };
    SinkModule gains { &root };
};

TEST_F (LimiterModuleTest, PinsParametersAndHelpKeys)
{
    LimiterModule stereo (10, "Limiter", 44100.0, true, &root);
    LimiterModule mono (46, "Limiter", 44100.0, false, &root);
    EXPECT_EQ (stereo.helpKey, "LimiterModule");
    ASSERT_EQ (stereo.stereoInputs.size(), 1u);
    EXPECT_EQ (stereo.stereoOutputs[0]->name, "Out");
    EXPECT_EQ (stereo.stereoOutputs[0]->helpKey, "LimiterModuleA");
    EXPECT_EQ (stereo.monoOutputs[0]->name, "Gain");
    EXPECT_EQ (stereo.monoOutputs[0]->helpKey, "LimiterModuleB");
    // The mono form keeps both outputs in monoOutputs, audio first and gain second, whereas
    // monoOutputs[0] of the stereo form is the gain.
    ASSERT_EQ (mono.monoOutputs.size(), 2u);
    EXPECT_EQ (mono.monoOutputs[0]->helpKey, "LimiterModuleC");
    EXPECT_EQ (mono.monoOutputs[1]->helpKey, "LimiterModuleD");

    const char* names[] = { "Thresh", "Release", "Lookahead", "AutoGain" };
    const char* keys[] = { "LimiterModuleE", "LimiterModuleF", "LimiterModuleG", "LimiterModuleH" };
    ASSERT_EQ (mono.params.size(), 4u);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (mono.params[i]->name, names[i]);
        EXPECT_EQ (mono.params[i]->helpKey, keys[i]);
    }
    EXPECT_EQ (mono.params[1]->min, 0.5f);
    EXPECT_EQ (mono.params[1]->max, 500.0f);
    EXPECT_EQ (mono.params[1]->value, 100.0f);
    EXPECT_EQ (mono.params[2]->value, 3.0f);

    // A reference, so that the size read after the inner scope is the clock's current one.
    auto& slow = root.paramClock->slowObservers;
    EXPECT_EQ (std::count (slow.begin(), slow.end(), &mono), 1);
    {
        LimiterModule passing (46, "Limiter", 44100.0, false, &root);
    }
    EXPECT_EQ (slow.size(), 2u); // the one that went has left the clock
}

TEST_F (LimiterModuleTest, ImpulseLeavesAsLateAsTheProbeSays)
{
    LimiterModule lim (10, "Limiter", 44100.0, true, &root);
    EXPECT_EQ (lim.stereoInputs[0]->processSample (nullptr, nullptr, 0), kNoLatency); // nothing connected

    lim.stereoOutputs[0]->connectTo (sink.stereo);
    lim.monoOutputs[0]->connectTo (gains.mono);
    EXPECT_EQ (lim.stereoInputs[0]->processSample (nullptr, nullptr, 0), 0u);
    // 3 ms is 132 samples at 44100 Hz, held as two blocks of 66; one more block makes 198.
    EXPECT_EQ (sink.lastLatency, 198u);
    EXPECT_EQ (gains.lastLatency, 0u); // "Gain" is not probed

    std::vector<float> left (640, 0.0f), right (640, 0.0f);
    left[5] = 0.5f;
    right[5] = -0.25f;
    for (int start = 0; start < 640; start += 64)
        EXPECT_EQ (lim.stereoInputs[0]->processSample (&left[(size_t) start], &right[(size_t) start], 64), 0u);
    ASSERT_EQ (sink.left.size(), 640u);
    EXPECT_FLOAT_EQ (sink.left[203], 0.5f);
    EXPECT_FLOAT_EQ (sink.right[203], -0.25f);
    // Every sample but the impulse itself: the delay must neither smear nor repeat it.
    EXPECT_EQ (std::count (sink.left.begin(), sink.left.end(), 0.0f), 639);
    ASSERT_EQ (gains.left.size(), 640u);
    EXPECT_NEAR (gains.left.back(), 1.0f, 1e-6);

    // A new look-ahead reaches the core at the next probe: 2.3 ms gives 200 samples.
    lim.getParamByName ("Lookahead")->setVal (2.3f, obsValueChanged);
    lim.stereoInputs[0]->processSample (nullptr, nullptr, 0);
    // 2.3 ms is 101 samples, which gives a block of 50 and a look-ahead rounded up to three
    // blocks, 150; one more block makes 200.
    EXPECT_EQ (sink.lastLatency, 200u);
}

TEST_F (LimiterModuleTest, MonoFormLimitsAndReportsItsGain)
{
    LimiterModule lim (46, "Limiter", 44100.0, false, &root);
    lim.monoOutputs[0]->connectTo (sink.mono);
    lim.monoOutputs[1]->connectTo (gains.mono);
    lim.getParamByName ("Thresh")->setVal (-6.0f, obsValueChanged);
    lim.getParamByName ("AutoGain")->setVal (1.0f, obsValueChanged);
    lim.getParamByName ("Release")->setVal (5.0f, obsValueChanged);
    lim.updateParams (64);

    std::vector<float> loud (64, 1.5f);
    for (int i = 0; i < 100; ++i)
        lim.monoInputs[0]->processSample (loud.data(), 64);
    for (auto v : sink.left)
        ASSERT_LE (v, 1.0f);
    EXPECT_NEAR (sink.left.back(), 1.0f, 1e-3);
    for (auto g : gains.left)
    {
        ASSERT_GE (g, 0.0f);
        ASSERT_LE (g, 1.0f);
    }
    // Threshold over level: 0.501 / 1.5 is about 0.334. This output leaves out the make-up gain of
    // about 1.995, which brings the audio to 1.5 * 0.334 * 1.995 = 1.0.
    EXPECT_NEAR (gains.left.back(), std::pow (10.0, -0.3) / 1.5, 1e-3);
}

TEST_F (LimiterModuleTest, LimitersWithDifferentLookaheadsReportTheirOwnLatency)
{
    LimiterModule a (46, "Limiter", 44100.0, false, &root);
    LimiterModule b (46, "Limiter", 44100.0, false, &root);
    a.getParamByName ("Lookahead")->setVal (10.0f, obsValueChanged);
    b.getParamByName ("Lookahead")->setVal (1.0f, obsValueChanged);
    a.monoOutputs[0]->connectTo (b.monoInputs[0]);
    b.monoOutputs[0]->connectTo (sink.mono);
    // The probe sums latency along the chain: 10 ms gives 220 + 660 = 880 in a, and 1 ms gives 22
    // + 44 = 66 in b. Block sizes shared between limiters would break one of the two figures.
    a.monoInputs[0]->processSample (nullptr, 0);
    EXPECT_EQ (sink.lastLatency, 880u + 66u);
}

TEST_F (LimiterModuleTest, BuiltByIdWithTheirDefaultNames)
{
    struct Case { int32_t id; const char* name; bool stereo; };
    for (auto c : { Case { 10, "Limiter", true }, Case { 46, "Limiter", false }, Case { 11005, "X-Y Control", false } })
    {
        std::unique_ptr<ADspModule> m (DspModuleFactory::createModule (&root, c.id, 48000));
        ASSERT_NE (m, nullptr) << c.id;
        EXPECT_EQ (m->id, c.id);
        EXPECT_EQ (m->name, c.name);
        EXPECT_EQ (m->sampleRate, 48000.0);
        EXPECT_EQ (m->stereoOutputs.size(), c.stereo ? 1u : 0u);
    }
    std::unique_ptr<ADspModule> xy (DspModuleFactory::createModule (&root, 11005, 44100));
    // A matching id and name do not prove the class, so the type is checked as well.
    EXPECT_NE (dynamic_cast<XYControl*> (xy.get()), nullptr);
}
} // namespace
