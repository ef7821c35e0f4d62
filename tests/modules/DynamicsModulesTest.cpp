#include "framework/graph/DspModuleFactory.h"
#include "framework/graph/TypedParams.h"
#include "modules/DynamicsModules.h"
#include "support/AllocationCount.h"
#include "support/GraphFakes.h"
#include "tests/modules/Measure.h"
#include "tests/modules/MixingFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

namespace
{
constexpr int dynamicsBlock = 64;

using measure::dB;

// One dynamics module made by the factory, "Out" and "Gain" (where there is one) each recorded by
// a sink of its own. The sinks outlive the module.
struct Rig
{
    Rig (CompoundModule& root, int32_t id, unsigned rate = 44100)
        : out (&root), gain (&root), m (dynamic_cast<DynamicsModule*> (DspModuleFactory::createModule (&root, id, rate)))
    {
        if (m == nullptr)
            return;
        if (stereo())
            m->stereoOutputs[0]->connectTo (out.stereo);
        else
            m->monoOutputs[0]->connectTo (out.mono);
        for (auto* p : m->monoOutputs)
            if (p->name == "Gain")
                p->connectTo (gain.mono);
    }

    bool stereo() const { return ! m->stereoInputs.empty(); }
    bool keyed() const { return stereo() ? m->stereoInputs.size() > 1 : m->monoInputs.size() > 1; }
    ADspConnectable* mainPin() const { return stereo() ? (ADspConnectable*) m->stereoInputs[0] : m->monoInputs[0]; }
    ADspConnectable* keyPin() const { return stereo() ? (ADspConnectable*) m->stereoInputs[1] : m->monoInputs[1]; }

    void set (const char* name, float v) { m->getParamByName (name)->setVal (v, obsValueChanged); }

    // A parameter pass and a background pass, as the clock and the timer would run them.
    void apply()
    {
        m->updateParams (0);
        m->backgroundTasks();
    }

    uint32_t feedMain (float* l, float* r, int n, uint32_t latency = 0)
    {
        return stereo() ? mixtest::feed (m->stereoInputs[0], l, r, n, latency) : mixtest::feed (m->monoInputs[0], l, n, latency);
    }

    uint32_t feedKey (float* l, float* r, int n)
    {
        return stereo() ? mixtest::feed (m->stereoInputs[1], l, r, n) : mixtest::feed (m->monoInputs[1], l, n);
    }

    // n blocks of a steady level on both channels; returns the left "Out" samples.
    std::vector<float> runSteady (float x, int blocks, uint32_t latency = 0)
    {
        out.calls.clear();
        gain.calls.clear();
        for (int b = 0; b < blocks; ++b)
        {
            std::vector<float> l (dynamicsBlock, x), r (dynamicsBlock, x);
            feedMain (l.data(), r.data(), dynamicsBlock, latency);
        }
        return samples (out);
    }

    static std::vector<float> samples (const mixtest::Sink& s, bool right = false)
    {
        std::vector<float> all;
        for (auto& c : s.blocks())
            all.insert (all.end(), (right ? c.right : c.left).begin(), (right ? c.right : c.left).end());
        return all;
    }

    std::vector<float> gains() const { return samples (gain); }

    mixtest::Sink out, gain;
    std::unique_ptr<DynamicsModule> m;
};

struct DynamicsTest : RootFixture, testing::Test
{
};

struct ParamSpec
{
    const char* name;
    const char* className;
    float lo, hi, value;
    const char* helpKey;
};

struct ModuleSpec
{
    int32_t id;
    const char* className;
    std::vector<const char*> inputs, outputs;   // in creation order ("Gain" is always mono)
    std::vector<const char*> pinKeys;           // keys of inputs then outputs
    std::vector<ParamSpec> params;
};

const std::vector<ModuleSpec>& specs()
{
    static const std::vector<ModuleSpec> all {
        { 27, "CompressorModule", { "In" }, { "Out", "Gain" }, { "InputPinM", "OutputPinM", "CompressorModuleG" },
          { { "Thresh", "VolParam", -60, 0, -6, "CompressorModuleA" },
            { "Ratio", "RatioParam", 1, 0.01f, 0.5f, "CompressorModuleB" },
            { "Attack", "TimeParam", 0.1f, 50, 0.1f, "CompressorModuleC" },
            { "Release", "TimeParam", 0.1f, 1000, 100, "CompressorModuleD" },
            { "Knee", "ADspParam", 0, 40, 0, "CompressorModuleE" },
            { "AutoGain", "EnumParam", 0, 1, 0, "CompressorModuleF" },
            { "RMS Time", "TimeParam", 0, 50, 1, "CompressorModuleH" },
            { "Oversample", "EnumParam", 0, 1, 0, "EnumParam" } } },
        { 93, "CompressorScModule", { "In", "Sidechain" }, { "Out", "Gain" },
          { "CompressorScModuleG", "CompressorScModuleH", "CompressorScModuleI", "CompressorScModuleJ" },
          { { "Thresh", "VolParam", -60, 0, -6, "CompressorScModuleA" },
            { "Ratio", "RatioParam", 1, 0.01f, 0.5f, "CompressorScModuleB" },
            { "Attack", "TimeParam", 0, 50, 0.1f, "CompressorScModuleC" },
            { "Release", "TimeParam", 0.1f, 1000, 100, "CompressorScModuleD" },
            { "Knee", "ADspParam", 0, 40, 0, "CompressorScModuleE" },
            { "AutoGain", "EnumParam", 0, 1, 0, "CompressorScModuleF" } } },
        { 51, "GateModule", { "In" }, { "Out" }, { "InputPinM", "OutputPinM" },
          { { "Thresh", "VolParam", -60, 0, -6, "GateModuleA" },
            { "Ratio", "RatioParam", 0.01f, 1, 0.5f, "GateModuleB" },
            { "Attack", "TimeParam", 0.1f, 50, 0.1f, "GateModuleC" },
            { "Release", "TimeParam", 0.5f, 1000, 0.5f, "GateModuleD" },
            { "Hold", "TimeParam", 0, 100, 0, "GateModuleE" } } },
        { 157, "GateScModule", { "In", "Sidechain" }, { "Out", "Gain" },
          { "GateScModuleF", "GateScModuleG", "GateScModuleH", "CompressorScModuleJ" },
          { { "Thresh", "VolParam", -60, 0, -6, "GateScModuleA" },
            { "Ratio", "RatioParam", 0.01f, 1, 0.5f, "GateScModuleB" },
            { "Attack", "TimeParam", 0.1f, 50, 0.1f, "GateScModuleC" },
            { "Release", "TimeParam", 0.5f, 1000, 0.5f, "GateScModuleD" },
            { "Hold", "TimeParam", 0, 100, 0, "GateScModuleE" },
            { "Floor", "VolParam", -144, 0, -144, "VolParam" } } },
    };
    return all;
}

const int32_t allIds[] = { 27, 37, 92, 93, 51, 52, 156, 157 };
} // namespace

TEST_F (DynamicsTest, PinsParametersAndHelpKeys)
{
    for (const auto& spec : specs())
    {
        SCOPED_TRACE (spec.className);
        Rig rig (root, spec.id);
        auto& m = *rig.m;
        EXPECT_EQ (m.className, spec.className);
        EXPECT_EQ (m.helpKey, spec.className);

        std::vector<ADspConnectable*> ins, outs;
        ins.insert (ins.end(), m.stereoInputs.begin(), m.stereoInputs.end());
        ins.insert (ins.end(), m.monoInputs.begin(), m.monoInputs.end());
        outs.insert (outs.end(), m.stereoOutputs.begin(), m.stereoOutputs.end());
        outs.insert (outs.end(), m.monoOutputs.begin(), m.monoOutputs.end());
        ASSERT_EQ (ins.size(), spec.inputs.size());
        ASSERT_EQ (outs.size(), spec.outputs.size());
        for (size_t i = 0; i < ins.size(); ++i)
            EXPECT_EQ (ins[i]->name, spec.inputs[i]);
        for (size_t i = 0; i < outs.size(); ++i)
            EXPECT_EQ (outs[i]->name, spec.outputs[i]);
        ins.insert (ins.end(), outs.begin(), outs.end());
        ASSERT_EQ (ins.size(), spec.pinKeys.size());
        for (size_t i = 0; i < ins.size(); ++i)
            EXPECT_EQ (ins[i]->helpKey, spec.pinKeys[i]) << ins[i]->name;

        ASSERT_EQ (m.params.size(), spec.params.size());
        for (size_t i = 0; i < spec.params.size(); ++i)
        {
            const auto& e = spec.params[i];
            const auto* p = m.params[i];
            SCOPED_TRACE (e.name);
            EXPECT_EQ (p->name, e.name);
            EXPECT_EQ (p->className, e.className);
            EXPECT_FLOAT_EQ (p->min, e.lo);
            EXPECT_FLOAT_EQ (p->max, e.hi);
            EXPECT_FLOAT_EQ (p->value, e.value);
            EXPECT_EQ (p->helpKey, e.helpKey);
            EXPECT_FALSE ((bool) p->smoothing);
        }
    }
}

TEST_F (DynamicsTest, EveryIdBuildsItsFormOnTheSlowClock)
{
    for (int32_t id : allIds)
    {
        SCOPED_TRACE (id);
        Rig rig (root, id, 48000);
        const bool stereo = id == 37 || id == 93 || id == 52 || id == 157;
        EXPECT_EQ (rig.stereo(), stereo);
        EXPECT_EQ (rig.m->gainComputer().expander, id == 51 || id == 52 || id == 156 || id == 157);
        EXPECT_EQ (rig.m->gainComputer().sampleRate, 48000.0f);
        auto& slow = root.paramClock->slowObservers;
        EXPECT_EQ (std::count (slow.begin(), slow.end(), rig.m.get()), 1);

        // The computer follows the module's rate from the next parameter pass on.
        rig.m->setSampleRate (96000);
        rig.m->updateParams (0);
        EXPECT_EQ (rig.m->gainComputer().sampleRate, 96000.0f);
    }
    EXPECT_TRUE (root.paramClock->slowObservers.empty());
}

TEST_F (DynamicsTest, UnkeyedSidechainForms)
{
    // S/C Compressor: the key is silent, so the input passes at the make-up factor.
    Rig comp (root, 92);
    comp.set ("AutoGain", 1.0f);
    comp.apply();
    EXPECT_NEAR (comp.runSteady (0.5f, 20).back(), 0.5f * std::pow (10.0f, 3.0f / 20.0f), 1e-4f);

    // S/C Expander: the gain falls to the floor, which is 0 until the first parameter pass.
    Rig exp (root, 156);
    const auto& gate = static_cast<const GateScModule&> (*exp.m);
    EXPECT_EQ (gate.floor(), 0.0f);
    exp.m->backgroundTasks();
    exp.runSteady (0.5f, 20);
    EXPECT_LT (exp.gains().back(), 1e-12f);
    exp.apply();
    EXPECT_NEAR (gate.floor(), 6.31e-8f, 0.01e-8f);
    exp.runSteady (0.5f, 20);
    EXPECT_NEAR (exp.gains().back(), gate.floor(), 1e-12f);
}

TEST_F (DynamicsTest, SidechainKeysTheGainAndAnswersNothing)
{
    for (int32_t id : { 92, 93 })
    {
        SCOPED_TRACE (id);
        Rig rig (root, id);
        rig.set ("Attack", 0.0f);
        rig.set ("Thresh", -20.0f);
        rig.apply();
        std::vector<float> l (100, 1.0f), r (100, 1.0f);   // over 64 samples: cut to 64
        EXPECT_EQ (rig.feedKey (l.data(), r.data(), 100), kNoLatency);
        // A probe on "Sidechain" answers -1 and leaves the key as it was.
        EXPECT_EQ (rig.feedKey (nullptr, nullptr, 0), kNoLatency);
        EXPECT_TRUE (rig.out.calls.empty());

        rig.runSteady (0.1f, 1);
        // 2:1 above -20 dB: a full-scale key takes the gain to -10 dB at once.
        EXPECT_NEAR (dB (rig.gains().back()), -10.0, 0.1);
    }
}

TEST_F (DynamicsTest, StereoFormsApplyOneGainToBothChannels)
{
    // A loud left channel and a quiet right one: the left decides the gain of both, compressing
    // both (compressor) or opening both (expander; the right alone would be expanded to -50 dB).
    for (int32_t id : { 37, 52 })
    {
        SCOPED_TRACE (id);
        Rig rig (root, id);
        rig.set ("Thresh", -30.0f);
        rig.set ("Ratio", id == 37 ? 0.1f : 0.5f);
        rig.apply();
        std::vector<float> l (dynamicsBlock), r (dynamicsBlock, 0.01f);
        for (int b = 0; b < 40; ++b)
        {
            for (int i = 0; i < dynamicsBlock; ++i)
                l[(size_t) i] = 0.9f * (float) std::sin (0.3 * (b * dynamicsBlock + i));
            auto rc = r;
            rig.feedMain (l.data(), rc.data(), dynamicsBlock);
        }
        const auto& last = rig.out.calls.back();
        for (int i = 0; i < dynamicsBlock; ++i)
        {
            const float shared = last.right[(size_t) i] / 0.01f;
            EXPECT_NEAR (last.left[(size_t) i], l[(size_t) i] * shared, 1e-5f);
            EXPECT_TRUE (id == 37 ? shared < 0.9f : shared > 0.9f) << shared;
        }
    }
}

TEST_F (DynamicsTest, GainAtRestAndLatencyFollowOut)
{
    Rig rig (root, 37);
    rig.out.answer = 12;
    rig.apply();
    EXPECT_EQ (rig.feedMain (nullptr, nullptr, 0, 9), 12u);
    EXPECT_EQ (rig.out.calls.back().latency, 9u);
    EXPECT_EQ (rig.gain.calls.back().n, 0);
    EXPECT_EQ (rig.gain.calls.back().latency, 9u);

    rig.runSteady (0.0f, 3, 7);
    ASSERT_EQ (rig.gain.calls.size(), 3u);
    for (auto& c : rig.gain.calls)
    {
        EXPECT_EQ (c.latency, 7u);
        for (float v : c.left)
            ASSERT_NEAR (v, 1.0f, 1e-7f);
    }
    // The caller's buffers stay untouched; the result is what "Out" answered.
    std::vector<float> l (dynamicsBlock, 0.7f), r (dynamicsBlock, 0.7f);
    EXPECT_EQ (rig.feedMain (l.data(), r.data(), dynamicsBlock, 7), 12u);
    EXPECT_EQ (l, std::vector<float> (dynamicsBlock, 0.7f));

    std::unique_ptr<ADspModule> lonely (DspModuleFactory::createModule (&root, 27, 44100));
    EXPECT_EQ (mixtest::feed (lonely->monoInputs[0], l.data(), dynamicsBlock), kNoLatency);
}

TEST_F (DynamicsTest, OnlyTheMainInputSendsOutputsToSleep)
{
    for (int32_t id : { 92, 157 })
    {
        SCOPED_TRACE (id);
        Rig rig (root, id);
        rig.m->inputSleeping (rig.keyPin(), true);
        rig.m->inputSleeping (rig.keyPin(), false);
        EXPECT_TRUE (rig.out.sleepEvents.empty());
        EXPECT_TRUE (rig.gain.sleepEvents.empty());
        rig.m->inputSleeping (rig.mainPin(), true);
        EXPECT_EQ (rig.out.sleepEvents, std::vector<bool> { true });
        EXPECT_EQ (rig.gain.sleepEvents, std::vector<bool> { true });
    }
}

TEST_F (DynamicsTest, SidechainCompressorWindowAndHoldFollowItsTimes)
{
    Rig rig (root, 92);
    struct Case
    {
        float attack, release;
        int window, hold;
        float fall;
    };
    for (auto k : { Case { 5, 100, 220, 882, 1.0f / 220 }, Case { 5, 10, 220, 441, 1.0f / 220 },
                    Case { 0, 100, 1, 882, 1 }, Case { 0.01f, 0.1f, 1, 4, 1 } })
    {
        SCOPED_TRACE (::testing::Message() << k.attack << " / " << k.release);
        rig.set ("Attack", k.attack);
        rig.set ("Release", k.release);
        rig.m->updateParams (0);
        const auto& c = rig.m->gainComputer();
        EXPECT_EQ (c.window().windowLength, k.window);
        EXPECT_EQ (c.riseHoldSamples, k.hold);
        EXPECT_FLOAT_EQ (c.fallFactor, k.fall);
    }
}

TEST_F (DynamicsTest, OversampledCompressorKeepsItsTimesAndPassesQuietSignals)
{
    for (int32_t id : { 27, 37 })
    {
        SCOPED_TRACE (id);
        Rig rig (root, id);
        rig.set ("Oversample", 1.0f);
        rig.set ("RMS Time", 0.0f);
        rig.set ("Attack", 10.0f);
        rig.set ("Thresh", -20.0f);
        rig.set ("Ratio", 0.25f);
        rig.apply();
        EXPECT_EQ (rig.m->gainComputer().sampleRate, 4 * 44100.0f);

        // A steady full-scale level: the gain covers 63.2 % of its step in 441 input samples.
        rig.runSteady (1.0f, 60);
        const auto gain = rig.gains();
        const float target = gain.back();
        EXPECT_NEAR (dB (target), -15.0, 0.1);
        size_t start = 0;
        while (start < gain.size() && gain[start] >= 1.0f)
            ++start;
        size_t mark = start;
        while (mark < gain.size() && gain[mark] > 1.0f - 0.632f * (1.0f - target))
            ++mark;
        EXPECT_NEAR ((double) (mark - start + 1), 441.0, 3.0);

        // A 1 kHz sine 20 dB under the threshold passes at its level.
        Rig quiet (root, id);
        quiet.set ("Oversample", 1.0f);
        quiet.set ("Thresh", -20.0f);
        quiet.apply();
        const double amp = std::pow (10.0, -40.0 / 20.0);
        double inSum = 0.0;
        for (int b = 0; b < 200; ++b)
        {
            std::vector<float> l (dynamicsBlock);
            for (int i = 0; i < dynamicsBlock; ++i)
                l[(size_t) i] = (float) (amp * std::sin (2.0 * std::numbers::pi * 1000.0 * (b * dynamicsBlock + i) / 44100.0));
            for (float v : l)
                inSum += b >= 100 ? (double) v * v : 0.0;
            auto r = l;
            quiet.feedMain (l.data(), r.data(), dynamicsBlock);
        }
        const auto out = Rig::samples (quiet.out);
        double outSum = 0.0;
        for (size_t i = 100 * dynamicsBlock; i < out.size(); ++i)
            outSum += (double) out[i] * out[i];
        EXPECT_NEAR (10.0 * std::log10 (outSum / inSum), 0.0, 0.1);
    }
}

// With "Oversample" on, the oversampler's filters delay "Out": the latency probe adds that delay,
// so that a host lines the compressor up with a parallel path. Measured on the response to a quiet
// impulse (far under the threshold, so the gain stays 1) as the delay a signal meets: its centre of
// mass (the delay at the lowest frequencies) and the phase delay of sines up to 8 kHz. The filters
// are not linear-phase: the response peaks a sample after that delay, which is not what a parallel
// path must be lined up with.
TEST_F (DynamicsTest, LatencyProbeReportsTheOversamplersDelay)
{
    for (int32_t id : { 27, 37 })
        for (float oversample : { 0.0f, 1.0f })
        {
            SCOPED_TRACE (::testing::Message() << id << (oversample != 0.0f ? " oversampled" : " plain"));
            Rig rig (root, id);
            rig.set ("Oversample", oversample);
            rig.apply();
            rig.feedMain (nullptr, nullptr, 0, 9);
            const auto reported = (int) rig.out.calls.back().latency - 9;

            constexpr int at = 100;
            constexpr float height = 0.01f;
            std::vector<float> l (20 * dynamicsBlock, 0.0f);
            l[at] = height;
            auto r = l;
            rig.out.calls.clear();
            for (size_t i = 0; i < l.size(); i += dynamicsBlock)
                rig.feedMain (l.data() + i, r.data() + i, dynamicsBlock);
            for (bool right : { false, rig.stereo() })
            {
                const auto out = Rig::samples (rig.out, right);
                const std::vector<float> response (out.begin() + at, out.end());
                double sum = 0.0, moment = 0.0;
                for (size_t k = 0; k < response.size(); ++k)
                {
                    sum += response[k];
                    moment += (double) k * response[k];
                }
                EXPECT_NEAR (sum, height, height * 0.01);   // passed whole
                EXPECT_NEAR (moment / sum, reported, 0.5);
                for (double hz : { 100.0, 1000.0, 4000.0, 8000.0 })
                    EXPECT_NEAR (measure::phaseDelay (response, hz, 44100.0, reported), reported, 0.5) << hz << " Hz";
            }
            if (oversample == 0.0f)
                EXPECT_EQ (reported, 0);
        }
}

// Bad samples and every parameter at its range ends, at 22.05 to 192 kHz: gains stay finite and
// finite input comes out finite again. Blocks of 100 samples: the key is cut to 64, the main input
// taken in pieces.
TEST_F (DynamicsTest, BadInputAtEveryRateAndRangeEnd)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1e30f, -1e30f, 0.5f };
    for (unsigned rate : { 22050u, 44100u, 96000u, 192000u })
        for (int32_t id : allIds)
            for (bool top : { false, true })
            {
                SCOPED_TRACE (::testing::Message() << id << " at " << rate << (top ? " top" : " bottom"));
                Rig rig (root, id, rate);
                for (auto* p : rig.m->params)
                    p->setVal (top ? std::max (p->min, p->max) : std::min (p->min, p->max), obsValueChanged);
                rig.apply();
                std::vector<float> l (100), r (100);
                for (int b = 0; b < 30; ++b)
                {
                    for (size_t i = 0; i < l.size(); ++i)
                    {
                        l[i] = b < 20 ? bad[(i + (size_t) b) % 6] : 0.25f;
                        r[i] = b < 20 ? bad[(i + 3) % 6] : -0.25f;
                    }
                    if (rig.keyed())
                        rig.feedKey (l.data(), r.data(), 100);
                    rig.feedMain (l.data(), r.data(), 100);
                    if (b == 10)
                        rig.apply();
                }
                for (float v : rig.gains())
                    ASSERT_TRUE (std::isfinite (v));
                ASSERT_TRUE (std::isfinite (rig.m->gainComputer().gain));
                for (float v : rig.out.calls.back().left)
                    ASSERT_TRUE (std::isfinite (v));
            }
}

TEST_F (DynamicsTest, ProcessingAndParameterPassesNeverAllocate)
{
    // Outputs left unconnected: only the modules' own work is counted.
    std::vector<std::unique_ptr<ADspModule>> modules;
    for (int32_t id : allIds)
        modules.emplace_back (DspModuleFactory::createModule (&root, id, 44100));
    std::vector<float> l (dynamicsBlock, 0.8f), r (dynamicsBlock, -0.8f);
    int allocations = 0;
    for (int pass = 0; pass < 4; ++pass)
        for (auto& m : modules)
        {
            // Parameters change on the message thread; the audio side's work is counted.
            m->getParamByName ("Thresh")->setVal (pass % 2 ? -30.0f : -10.0f, obsValueChanged);
            if (auto* os = m->getParamByName ("Oversample"))
                os->setVal ((float) (pass % 2), obsValueChanged);
            allocation::Counter counter;
            m->updateParams (0);
            for (int b = 0; b < 4; ++b)
            {
                if (m->stereoInputs.empty())
                    mixtest::feed (m->monoInputs[0], l.data(), dynamicsBlock);
                else
                    mixtest::feed (m->stereoInputs[0], l.data(), r.data(), dynamicsBlock);
                if (m->monoInputs.size() > 1)
                    mixtest::feed (m->monoInputs[1], r.data(), dynamicsBlock);
            }
            allocations += counter.allocations();
        }
    EXPECT_EQ (allocations, 0);
}

// A thread looping the background pass while the audio side runs and changes the curve: clean
// under ThreadSanitizer, and every gain comes from one whole curve. At 8 kHz the shortest release
// is under a sample, so every step lands on its target.
TEST_F (DynamicsTest, BackgroundPassBesideTheAudioThread)
{
    Rig rig (root, 92, 8000);
    rig.set ("Attack", 0.0f);
    rig.set ("Release", 0.1f);
    std::vector<float> key (dynamicsBlock, 1.0f);
    rig.feedKey (key.data(), nullptr, dynamicsBlock);

    std::atomic<bool> done { false };
    std::thread background ([&] {
        while (! done.load())
        {
            rig.m->backgroundTasks();
            std::this_thread::yield();
        }
    });
    // -20 dB at 4:1 and -30 dB at 10:1 give -15 and -27 dB for a full-scale key; half of each
    // would give -18 or -22.5 dB. Before the first pass: unity, or the curve of the defaults
    // (-6 dB at 2:1, so -3 dB) when a rebuild comes first.
    const float allowed[] = { 1.0f, (float) std::pow (10.0, -3.0 / 20.0), (float) std::pow (10.0, -15.0 / 20.0),
                              (float) std::pow (10.0, -27.0 / 20.0) };
    int wrong = 0;
    for (int pass = 0; pass < 3000; ++pass)
    {
        rig.set ("Thresh", pass % 2 ? -30.0f : -20.0f);
        rig.set ("Ratio", pass % 2 ? 0.1f : 0.25f);
        rig.m->updateParams (0);
        rig.gain.calls.clear();
        std::vector<float> x (dynamicsBlock, 0.5f);
        rig.feedMain (x.data(), nullptr, dynamicsBlock);
        for (float v : rig.gain.calls.back().left)
        {
            bool known = false;
            for (float a : allowed)
                known = known || std::abs (v - a) <= a * 0.015f;
            wrong += known ? 0 : 1;
        }
    }
    done = true;
    background.join();
    EXPECT_EQ (wrong, 0);
}
