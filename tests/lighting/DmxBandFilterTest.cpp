#include "DmxUniverseFixture.h"

#include "modules/Filt.h"

#include <cmath>
#include <numbers>

namespace
{
// Peak level of a unit sine of hz after band filters 2b and 2b + 1, over the second half of one
// second of audio fed in 64-sample blocks.
float bandPeak (DmxUniverse& u, int band, float hz)
{
    const auto sr = (float) u.sampleRate;
    const int total = (int) sr;
    float peak = 0.0f;
    for (int start = 0; start < total; start += 64)
    {
        float left[64], right[64];
        for (int k = 0; k < 64; ++k)
            left[k] = right[k] = std::sin (2.0f * std::numbers::pi_v<float> * hz * (float) (start + k) / sr);
        u.bandFilters[(size_t) (2 * band)]->process2 (left, right, 64);
        u.bandFilters[(size_t) (2 * band + 1)]->process2 (left, right, 64);
        if (start >= total / 2)
            for (int k = 0; k < 64; ++k)
                peak = std::max ({ peak, std::abs (left[k]), std::abs (right[k]) });
    }
    return peak;
}
} // namespace

TEST (DmxUniverseBands, EachBandPassesItsRangeAndAttenuatesTheOthers)
{
    struct Case
    {
        int band;
        float passHz;
        float stopHz;
    };
    const Case cases[] = {
        { 0, 40.0f, 1000.0f },    // SUB
        { 1, 190.0f, 5000.0f },   // LO
        { 2, 1100.0f, 40.0f },    // MID
        { 3, 9000.0f, 1000.0f },  // HI
        { 3, 9000.0f, 40.0f },
    };
    for (double rate : { 44100.0, 48000.0 })
    {
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << rate << " Hz, band " << c.band);
            UniverseRig rig (1, rate);
            EXPECT_GT (bandPeak (*rig.universe, c.band, c.passHz), 0.7f);
            rig.build (rate);
            EXPECT_LT (bandPeak (*rig.universe, c.band, c.stopHz), 0.1f);
        }
    }
}

TEST (DmxUniverseBands, ResetClearsTheBlowUpMarks)
{
    UniverseRig rig;
    auto& f = *rig.universe->bandFilters[0];
    float a[64], b[64];
    std::fill (std::begin (a), std::end (a), 1.0e15f);
    std::fill (std::begin (b), std::end (b), 1.0e15f);
    f.process2 (a, b, 64);
    ASSERT_TRUE (f.hasBlownUp());
    rig.universe->reset();
    EXPECT_FALSE (f.hasBlownUp());
}

// The host's rate reaches everything the engine counts in samples, so a universe built at
// 44.1 kHz and prepared at 48 kHz behaves like one built at 48 kHz.
TEST (DmxUniverseRate, PreparedRateMatchesABuiltRate)
{
    UniverseRig prepared (2, 44100.0);
    prepared.universe->setSampleRate (48000);
    UniverseRig built (2, 48000.0);

    for (auto* rig : { &prepared, &built })
    {
        auto& u = *rig->universe;
        EXPECT_EQ (u.tickInterval, 1200.0);
        const size_t last = (size_t) u.numChannels() - 1;
        EXPECT_EQ (u.channels[last]->sampleRate, 48000.0f);
        EXPECT_EQ (u.oscillators[last]->sampleRate, 48000.0f);
        EXPECT_EQ (u.oscillators[last]->oscB->sampleRate, 48000.0f);
        EXPECT_FLOAT_EQ (u.follower (last).attackCoef, std::exp (-1000.0f / (48000.0f * 0.01f)));
        EXPECT_FLOAT_EQ (u.follower (last).releaseCoef, std::exp (-1000.0f / (48000.0f * 0.06665f)));

        // A 1 s fade lasts 48000 samples: 40 steps of 1200.
        auto& p = *u.channels[0];
        p.armFade (1.0f);
        p.setVal (1.0f, obsValueChanged);
        int steps = 0;
        while (p.fadeActive && steps < 100)
        {
            p.stepFade (1200);
            ++steps;
        }
        EXPECT_EQ (steps, 40);
    }

    // The band filters give the same output sample for sample.
    for (int band = 0; band < 4; ++band)
        EXPECT_EQ (bandPeak (*prepared.universe, band, 440.0f), bandPeak (*built.universe, band, 440.0f)) << band;

    // At 44.1 kHz nothing changes.
    UniverseRig same;
    same.universe->setSampleRate (44100);
    EXPECT_EQ (same.universe->tickInterval, 1102.5);
    EXPECT_FLOAT_EQ (same.universe->follower (0).attackCoef, std::exp (-100000.0f / 44100.0f));
}
