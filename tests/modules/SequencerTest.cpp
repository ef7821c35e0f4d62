#include "ControlFixtures.h"
#include "MixingFixtures.h"

#include "framework/graph/GlobalClock.h"
#include "framework/graph/TypedParams.h"
#include "modules/stepseq.h"

#include <cmath>
#include <limits>

using ctltest::LastBlock;

namespace
{
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();

void clockAt (int64_t pos)
{
    clockInst->samplePosition = pos;
}

// A step sequencer of 8 steps at 44.1 kHz whose "Out" feeds a sink, and a source for "Trig".
struct Steps : ::testing::Test
{
    Steps()
    {
        seq = r.make<StepSeq> (136);
        sink = r.sinkOf (seq);
        seq->updateParams (64);
    }

    // The value "Out" sends for the block starting at pos.
    float at (int64_t pos)
    {
        clockAt (pos);
        seq->tick (64);
        EXPECT_EQ (sink->count, 64);
        return sink->back();
    }

    void trig (std::vector<float> block) { ctltest::feed (seq->trig, std::move (block)); }

    ctltest::Root r;
    StepSeq* seq;
    LastBlock* sink;
    mixtest::Source source { &r.root };
};
} // namespace

TEST_F (Steps, FreeRunningStepsFollowTheClock)
{
    EXPECT_EQ (seq->stepParams.size(), 8u);
    EXPECT_FLOAT_EQ (seq->stepLength, 4410.0f);
    struct Case
    {
        float mult;
        int64_t pos;
        float step;
    };
    const Case cases[] = {
        { 1.0f, 0, 0 },         { 1.0f, 4409, 0 },       { 1.0f, 4410, 1 },      { 1.0f, 7 * 4410, 7 },
        { 1.0f, 35279, 7 },     { 1.0f, 35280, 0 },      { 1.0f, 35280 + 4410 * 3 + 5, 3 },
        { 2.0f, 8819, 0 },      { 2.0f, 8820, 1 },       { 2.0f, 8 * 8820, 0 },
        { 0.5f, 2204, 0 },      { 0.5f, 2205, 1 },       { 0.5f, 8 * 2205 + 2205, 1 },
    };
    for (const auto& c : cases)
    {
        seq->clockMult->setVal (c.mult, obsValueChanged);
        seq->updateParams (64);
        EXPECT_EQ (at (c.pos), c.step) << c.mult << " at " << c.pos;
    }

    // After a reset the first step is sent until the next slow update.
    seq->clockMult->setVal (1.0f, obsValueChanged);
    seq->reset();
    EXPECT_EQ (at (4410 * 5), 0.0f);
    seq->updateParams (64);
    EXPECT_EQ (at (4410 * 5), 5.0f);
}

TEST_F (Steps, ATriggerRestartsAtTheFirstStepFromTheNextBlock)
{
    source.mono->connectTo (seq->trig);
    std::vector<float> low (64, 0.1f), high (64, 0.9f), dip (64, 0.9f), late (64, 0.1f);
    dip[10] = 0.5f; // at the level: clears the trigger, and the rise after it does not fire
    late[40] = 0.8f;

    clockAt (100000);
    EXPECT_EQ (at (100000), 6.0f); // free-running until then (22 % 8)
    trig (late);
    EXPECT_EQ (seq->trigger.time, 100040.0);
    EXPECT_EQ (at (100064), 0.0f);
    EXPECT_EQ (at (100040 + 4410), 1.0f);

    // Held above the level: no new trigger.
    clockAt (110000);
    trig (high);
    EXPECT_EQ (seq->trigger.time, 100040.0);
    trig (dip);
    EXPECT_FALSE (seq->trigger.armed);
    EXPECT_EQ (seq->trigger.time, 100040.0);
    trig (low);
    clockAt (120000);
    trig (high);
    EXPECT_EQ (seq->trigger.time, 120000.0);

    // A sample that is not a number counts as above the level.
    trig (low);
    clockAt (130000);
    auto withNan = low;
    withNan[3] = kNan;
    trig (withNan);
    EXPECT_EQ (seq->trigger.time, 130003.0);

    // A clock that jumps back behind the trigger counts from zero again.
    EXPECT_EQ (at (4410 * 2), 2.0f);

    // The probe hands its latency back and reaches nothing.
    sink->calls = 0;
    EXPECT_EQ (ctltest::feed (seq->trig, nullptr, 0, 77), 77u);
    EXPECT_EQ (sink->calls, 0);
}

TEST_F (Steps, TheIndexStaysInRangeOnLongRunsOfShortSteps)
{
    seq->stepTime->setVal (0.0f, obsValueChanged);   // the shortest: 0.1 ms
    seq->clockMult->setVal (0.0f, obsValueChanged);  // times 0.01
    seq->updateParams (64);
    EXPECT_NEAR (seq->stepLength, 0.0441f, 1e-6f);
    for (int64_t pos : { int64_t (1) << 31, int64_t (1) << 40, (int64_t (1) << 40) + 64, int64_t (1) << 62,
                         std::numeric_limits<int64_t>::max() })
    {
        clockAt (pos);
        const int k = seq->currentStep();
        EXPECT_GE (k, 0) << pos;
        EXPECT_LT (k, 8) << pos;
        EXPECT_EQ (at (pos), (float) k);
    }
    EXPECT_EQ (steps::indexAt ((double) (int64_t (1) << 40), 0.0441, 8),
               (int) std::fmod (std::floor ((double) (int64_t (1) << 40) / 0.0441), 8.0));
}

//==============================================================================
namespace
{
struct Melody : ::testing::Test
{
    Melody()
    {
        seq = r.make<MelodySeq> (181);
        seq->seed (12345);
        periodSink = r.sinkOf (seq);
        gateSink = new LastBlock (&r.root);
        r.root.registerModule (gateSink);
        seq->gate->connectTo (gateSink->in);
    }

    void set (ADspParam* p, float v) { p->setVal (v, obsValueChanged); }

    void tickAt (int64_t pos)
    {
        clockAt (pos);
        seq->tick (64);
    }

    ctltest::Root r;
    MelodySeq* seq;
    LastBlock* periodSink;
    LastBlock* gateSink;
};
} // namespace

TEST_F (Melody, TheMainNoteAndTheNotePeriods)
{
    EXPECT_EQ (seq->numSteps, 128);
    EXPECT_EQ (seq->octave, 3);
    EXPECT_EQ (seq->range, 24);
    EXPECT_EQ (seq->scale->entries, ScaleNames);
    EXPECT_EQ (seq->mainNote->getModulatedVal (0), 1.0f);

    set (seq->density, 1.0f);
    set (seq->mainChance, 100.0f);
    set (seq->rangeParam, 12.0f);
    seq->updateParams (64);
    struct Case
    {
        int scale, mainNote, semitone;
    };
    for (const auto& c : { Case { 0, 3, 4 }, Case { 2, 12, 9 }, Case { 2, 5, 9 }, Case { 6, 6, 8 }, Case { 1, 1, 0 } })
    {
        seq->scale->setEnumVal (c.scale, obsValueChanged);
        set (seq->mainNote, (float) c.mainNote);
        seq->generate();
        for (int k = 0; k < 128; ++k)
        {
            ASSERT_TRUE (seq->stepHasNote[(size_t) k]);
            ASSERT_EQ (seq->stepPeriod[(size_t) k], MelodySeq::periodOfNote (36 + c.semitone)) << c.scale << " " << k;
        }
    }
    EXPECT_NEAR (MelodySeq::periodOfNote (36), 15.29f, 0.005f);
    EXPECT_NEAR (MelodySeq::periodOfNote (69), 1000.0f / 440.0f, 1e-5f);

    // A range above an octave lifts the main note by whole octaves.
    set (seq->rangeParam, 36.0f);
    seq->updateParams (64);
    seq->scale->setEnumVal (0, obsValueChanged);
    set (seq->mainNote, 3.0f);
    seq->generate();
    for (float p : seq->stepPeriod)
        EXPECT_TRUE (p == MelodySeq::periodOfNote (40) || p == MelodySeq::periodOfNote (52)
                     || p == MelodySeq::periodOfNote (64));
}

TEST_F (Melody, RestsGatesAndTheSameSeed)
{
    set (seq->density, 0.3f);
    set (seq->gateWidth, 0.5f);
    seq->updateParams (64);
    tickAt (0); // the first tick draws the melody
    EXPECT_FALSE (seq->regenerate);

    // Leading rests send 5 ms, later ones the last note's period.
    float last = 5.0f;
    int rests = 0;
    for (int k = 0; k < 128; ++k)
    {
        if (! seq->stepHasNote[(size_t) k])
        {
            EXPECT_EQ (seq->stepPeriod[(size_t) k], last) << k;
            ++rests;
        }
        else
            last = seq->stepPeriod[(size_t) k];
    }
    EXPECT_GT (rests, 60);
    EXPECT_LT (rests, 128);
    EXPECT_FALSE (seq->stepHasNote[0] && seq->stepHasNote[1] && seq->stepHasNote[2]) << "seed gives a leading rest";

    // Gate: open over the first half of a note step, shut on rests.
    for (int k = 0; k < 20; ++k)
        for (int64_t phase : { 0, 2176, 2240, 4346 })
        {
            tickAt (k * 4410 + phase);
            EXPECT_EQ (periodSink->back(), seq->stepPeriod[(size_t) k]);
            const bool open = seq->stepHasNote[(size_t) k] && phase < 2205;
            EXPECT_EQ (gateSink->back(), open ? 1.0f : 0.0f) << k << " " << phase;
        }

    // The same seed draws the same melody; another seed another one.
    const auto first = seq->stepPeriod;
    seq->seed (12345);
    seq->generate();
    EXPECT_EQ (seq->stepPeriod, first);
    seq->seed (999);
    seq->generate();
    EXPECT_NE (seq->stepPeriod, first);
}

TEST_F (Melody, RandomizeDrawsOnceAtTheWrap)
{
    set (seq->density, 1.0f);
    set (seq->numStepsParam, 4.0f);
    seq->updateParams (64);
    tickAt (0);
    auto melody = seq->stepPeriod;

    set (seq->randomize, 1.0f);
    tickAt (4410 * 3 + 64); // inside the last step: no wrap yet
    EXPECT_EQ (seq->randomize->getModulatedVal (0), 1.0f);
    tickAt (4410 * 4 - 64); // the block that ends on the first step
    EXPECT_EQ (seq->randomize->getModulatedVal (0), 0.0f);
    EXPECT_NE (seq->stepPeriod, melody);
    melody = seq->stepPeriod;
    tickAt (4410 * 8 - 64);
    EXPECT_EQ (seq->stepPeriod, melody);

    // One step (and "NumSteps" 0 reads as one): the pass never wraps from another step.
    set (seq->numStepsParam, 0.0f);
    seq->updateParams (64);
    EXPECT_EQ (seq->numSteps, 1);
    set (seq->randomize, 1.0f);
    for (int64_t pos = 0; pos < 4410 * 3; pos += 64)
        tickAt (pos);
    EXPECT_EQ (seq->randomize->getModulatedVal (0), 1.0f);

    // A change of "MainNote" asks for a new melody at the next tick.
    set (seq->mainNote, 5.0f);
    EXPECT_TRUE (seq->regenerate);
    tickAt (0);
    EXPECT_FALSE (seq->regenerate);
}

TEST_F (Melody, RaisedStepCountsKeepWhatTheyHeld)
{
    set (seq->numStepsParam, 4.0f);
    seq->updateParams (64);
    seq->stepPeriod.fill (5.0f);
    MelodySeq fresh (181, "Melody", 44100.0, &r.root);
    for (float p : fresh.stepPeriod)
        EXPECT_EQ (p, 5.0f); // steps no generation reached send a rest's period
    tickAt (0);
    set (seq->numStepsParam, 8.0f);
    seq->updateParams (64);
    tickAt (4410 * 6);
    EXPECT_EQ (periodSink->back(), 5.0f);
}
