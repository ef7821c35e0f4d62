#include "modules/compressor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace
{
constexpr float rate = 44100.0f;

double dB (double linear)
{
    return 20.0 * std::log10 (linear);
}

float level (double db)
{
    return (float) std::pow (10.0, db / 20.0);
}

struct Settings
{
    float thresholdDb = -20.0f, ratio = 0.25f, attackMs = 0.0f, releaseMs = 0.0f, kneeDb = 0.0f;
    bool autoGain = false, expander = false;
    float rmsMs = 0.0f;
};

// A gain computer with a one-sample window (so a steady level is detected at once) and its curve
// built.
std::unique_ptr<Compressor> computer (const Settings& s, bool build = true)
{
    auto c = std::make_unique<Compressor> (rate, level (s.thresholdDb), s.ratio, s.attackMs, s.releaseMs, s.kneeDb,
                                           s.autoGain, s.expander);
    c->rmsMs = s.rmsMs;
    c->cookProperties();
    if (build)
        c->initDbTable();
    return c;
}

// n samples of a steady level; the gains of every step.
std::vector<float> run (Compressor& c, float x, int n, float* lastOut = nullptr)
{
    std::vector<float> gains ((size_t) n);
    for (int i = 0; i < n; ++i)
    {
        float s = x;
        gains[(size_t) i] = c.processSample (s);
        if (lastOut != nullptr)
            *lastOut = s;
    }
    return gains;
}

// First step at which the gain has covered 63.2 % of the way from `from` to `to`.
int timeConstant (const std::vector<float>& gains, float from, float to)
{
    const double mark = from + 0.632 * (to - from);
    for (size_t i = 0; i < gains.size(); ++i)
        if ((to < from) ? gains[i] <= mark : gains[i] >= mark)
            return (int) i + 1;
    return -1;
}
} // namespace

TEST (Compressor, StaticCurveOnSteadyLevels)
{
    struct Case
    {
        float thresholdDb, ratio, kneeDb;
        bool expander;
        double inDb, outDb, tolerance;
    };
    const Case cases[] = {
        { -20, 0.25f, 0, false, -30, -30, 0.1 },
        { -20, 0.25f, 0, false, -20, -20, 0.1 },
        { -20, 0.25f, 0, false, -10, -17.5, 0.1 },
        { -20, 0.25f, 0, false, 0, -15, 0.1 },
        { -20, 0.25f, 0, false, 12.04, -7.47, 0.1 },   // above the table's top: the curve at 1.9998
        { -20, 0.25f, 10, false, -25, -25, 0.1 },
        { -20, 0.25f, 10, false, -20, -20.94, 0.1 },
        { -20, 0.25f, 10, false, -15, -18.75, 0.1 },
        { -6, 0.01f, 0, true, -7, -106, 0.5 },
        { -6, 0.01f, 0, true, -5.99, -5.99, 1e-4 },
        { -6, 0.01f, 0, true, 0, 0, 1e-4 },
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE (::testing::Message() << k.thresholdDb << " dB, " << k.ratio << ", knee " << k.kneeDb << ", in " << k.inDb);
        Settings s;
        s.thresholdDb = k.thresholdDb;
        s.ratio = k.ratio;
        s.kneeDb = k.kneeDb;
        s.expander = k.expander;
        auto c = computer (s);
        float out = 0.0f;
        run (*c, level (k.inDb), 100, &out);
        EXPECT_NEAR (dB (out), k.outDb, k.tolerance);
    }
}

TEST (Compressor, UnityWhereTheCurveIsFlat)
{
    // A silent compressor and an expander at or above its threshold keep exactly unity.
    Settings s;
    auto comp = computer (s);
    EXPECT_EQ (run (*comp, 0.0f, 10).back(), 1.0f);
    s.expander = true;
    s.thresholdDb = -6.0f;
    s.ratio = 0.01f;
    auto exp = computer (s);
    for (double db : { -5.99, -3.0, 0.0 })
        EXPECT_EQ (run (*exp, level (db), 10).back(), 1.0f) << db;
    // Silence through a steep expander: practically nothing.
    EXPECT_LT (run (*exp, 0.0f, 10).back(), 1e-18f);

    // Ratio 1: the whole curve is unity and so is the make-up.
    s = {};
    s.ratio = 1.0f;
    s.autoGain = true;
    auto flat = computer (s);
    EXPECT_EQ (flat->makeupGain, 1.0f);
    for (int i = 0; i < Compressor::tableSize; ++i)
        ASSERT_NEAR (flat->table()[i].load(), 1.0f, 1e-5f) << i;
}

TEST (Compressor, AutoGainBringsFullScaleBack)
{
    Settings s;
    s.thresholdDb = -6.0f;
    s.ratio = 0.5f;
    s.autoGain = true;
    s.attackMs = 1.0f;
    s.releaseMs = 10.0f;
    auto c = computer (s);
    EXPECT_NEAR (c->makeupGain, 1.4125f, 1e-4f);
    float out = 0.0f;
    EXPECT_NEAR (run (*c, 1.0f, 5000, &out).back(), 0.7079f, 1e-3f);
    EXPECT_NEAR (out, 1.0f, 2e-3f);
}

TEST (Compressor, StepFactorsFromTimes)
{
    struct Case
    {
        float ms, factor;
    };
    // Times under two samples step at once, as an attack of 0 does.
    const Case cases[] = { { 0.0f, 1.0f }, { 0.01f, 1.0f }, { 0.03f, 1.0f }, { 0.1f, 0.25f }, { 100.0f, 1.0f / 4410.0f } };
    for (const auto& k : cases)
    {
        Settings s;
        s.attackMs = k.ms;
        s.releaseMs = k.ms;
        auto comp = computer (s, false);
        EXPECT_FLOAT_EQ (comp->fallFactor, k.factor) << k.ms;
        EXPECT_FLOAT_EQ (comp->riseFactor, k.factor) << k.ms;
        s.expander = true;
        s.releaseMs = 1000.0f;   // expanders: attack rises, release falls
        auto exp = computer (s, false);
        EXPECT_FLOAT_EQ (exp->riseFactor, k.factor) << k.ms;
        EXPECT_FLOAT_EQ (exp->fallFactor, 1.0f / 44100.0f);
    }

    // A sub-sample attack leaves a finite gain that lands on the target.
    Settings s;
    s.attackMs = 0.01f;
    auto c = computer (s);
    const float g = run (*c, 1.0f, 3).back();
    EXPECT_TRUE (std::isfinite (g));
    EXPECT_NEAR (dB (g), -15.0, 0.1);
}

TEST (Compressor, AttackAndReleaseTimeConstants)
{
    Settings s;
    s.attackMs = 10.0f;
    s.releaseMs = 100.0f;
    auto c = computer (s);
    const float target = level (-15.0);
    EXPECT_NEAR (timeConstant (run (*c, 1.0f, 3000), 1.0f, target), 441, 2);
    run (*c, 1.0f, 20000);   // settled
    const float low = c->gain;
    EXPECT_NEAR (timeConstant (run (*c, 0.0f, 20000), low, 1.0f), 4410, 5);

    // Attack 0 lands at once.
    s.attackMs = 0.0f;
    auto instant = computer (s);
    EXPECT_NEAR (run (*instant, 1.0f, 1)[0], target, target * 0.02f);
}

TEST (Compressor, ExpanderHoldDelaysTheFall)
{
    Settings s;
    s.expander = true;
    s.thresholdDb = -6.0f;
    s.ratio = 0.5f;
    auto c = computer (s);
    c->holdMs = 20.0f;
    c->cookProperties();
    EXPECT_EQ (c->fallHoldSamples, 882);
    EXPECT_EQ (c->riseHoldSamples, 0);

    run (*c, 1.0f, 100);   // every step rises (to unity)
    const auto gains = run (*c, 0.0f, 1000);
    int firstFall = -1;
    for (size_t i = 0; i < gains.size() && firstFall < 0; ++i)
        if (gains[i] < 1.0f)
            firstFall = (int) i + 1;
    EXPECT_EQ (firstFall, 882);
}

TEST (Compressor, CurveArrivesWithTheRebuild)
{
    Settings s;
    auto c = computer (s, false);
    // Before the first rebuild every target is 1.
    EXPECT_EQ (run (*c, 1.0f, 100).back(), 1.0f);
    EXPECT_TRUE (c->tableDirty.load());
    c->rebuildIfDirty();
    EXPECT_FALSE (c->tableDirty.load());
    EXPECT_NEAR (dB (run (*c, 1.0f, 10).back()), -15.0, 0.1);

    // A new curve is cooked on the audio side but read only after the next rebuild.
    c->thresholdDb = -40.0f;
    c->threshold = level (-40.0);
    c->cookProperties();
    EXPECT_NEAR (dB (run (*c, 1.0f, 10).back()), -15.0, 0.1);
    c->rebuildIfDirty();
    EXPECT_NEAR (dB (run (*c, 1.0f, 10).back()), -30.0, 0.1);
}

TEST (Compressor, WindowLengthChangesEmptyTheWindowResetKeepsTheGain)
{
    Settings s;
    s.rmsMs = 1.0f;
    s.attackMs = 1.0f;
    auto c = computer (s);
    EXPECT_EQ (c->window().windowLength, 44);
    run (*c, 1.0f, 1000);
    EXPECT_NEAR (c->window().sum, 44.0, 1e-3);

    c->rmsMs = 1.01f;   // same 44 samples: the window stays
    c->cookProperties();
    EXPECT_NEAR (c->window().sum, 44.0, 1e-3);

    c->rmsMs = 2.0f;
    c->cookProperties();
    EXPECT_EQ (c->window().windowLength, 88);
    EXPECT_EQ (c->window().sum, 0.0);
    EXPECT_EQ (c->window().writeIndex, 0);
    for (float v : c->window().ring)
        ASSERT_EQ (v, 0.0f);

    run (*c, 1.0f, 1000);
    const float g = c->gain;
    c->resetWindow();
    EXPECT_EQ (c->gain, g);
    EXPECT_EQ (c->window().sum, 0.0);

    // RMS time 0 and the longest windows are clamped.
    c->rmsMs = 0.0f;
    c->cookProperties();
    EXPECT_EQ (c->window().windowLength, 1);
    c->rmsMs = 5000.0f;
    c->cookProperties();
    EXPECT_EQ (c->window().windowLength, Sensor::maxLength);
}

TEST (Compressor, NonFiniteAndHugeInputLeaveNoTrace)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float bad[] = { std::numeric_limits<float>::quiet_NaN(), inf, -inf, 1e30f, -1e30f, 1e19f, 3e38f };
    for (bool expander : { false, true })
    {
        Settings s;
        s.expander = expander;
        s.rmsMs = 50.0f;   // the window keeps the bad values for a while
        s.attackMs = 1.0f;
        s.releaseMs = 1.0f;
        auto c = computer (s);
        for (int round = 0; round < 200; ++round)
            for (float x : bad)
            {
                float l = x, r = -x;
                ASSERT_TRUE (std::isfinite (c->processSampleS (l, r)));
                float m = x;
                ASSERT_TRUE (std::isfinite (c->processScSample (m, x, 0.0f)));
                ASSERT_TRUE (std::isfinite (c->processScSampleS (l, r, x, -x, 1e-3f)));
            }
        // Finite input again: after one window the sum holds just that input and the gain settles
        // where it would have.
        const float x = level (-10.0);
        run (*c, x, 2205 * 2);
        EXPECT_NEAR (c->window().sum, 2205.0 * x * x, 1e-2);
        auto fresh = computer (s);
        run (*fresh, x, 2205 * 2);
        EXPECT_NEAR (c->gain, fresh->gain, 1e-4f);
    }
}

// The audio side changes the curve between two settings while a second thread keeps rebuilding:
// every gain (instant steps, so each is a target read) belongs to one of the two curves.
TEST (Compressor, RebuildsOnAnotherThreadReadWholeCurves)
{
    Settings s;
    auto c = computer (s, false);
    std::atomic<bool> done { false };
    std::thread background ([&] {
        while (! done.load())
            c->rebuildIfDirty();
    });

    struct Curve
    {
        float thresholdDb, ratio;
    };
    const Curve curves[] = { { -20.0f, 0.25f }, { -30.0f, 0.1f } };
    const float allowed[] = { 1.0f, level (-15.0), level (-27.0) };
    int wrong = 0;
    for (int pass = 0; pass < 4000; ++pass)
    {
        const auto& k = curves[pass % 2];
        c->thresholdDb = k.thresholdDb;
        c->threshold = level (k.thresholdDb);
        c->ratio = k.ratio;
        c->cookProperties();
        for (float g : run (*c, 1.0f, 64))
        {
            bool known = false;
            for (float a : allowed)
                known = known || std::abs (g - a) <= a * 0.015f;
            wrong += known ? 0 : 1;
        }
    }
    done = true;
    background.join();
    EXPECT_EQ (wrong, 0);
}
