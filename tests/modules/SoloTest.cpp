#include "ControlFixtures.h"
#include "MixingFixtures.h"

#include "framework/graph/TypedParams.h"
#include "modules/SleepSupport.h"
#include "modules/solo.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

namespace
{
using mixtest::Sink;

// A solo bank of either form with a sink on every output; each sink answers 7 to what it gets.
struct Bank
{
    explicit Bank (bool stereoForm) : stereo (stereoForm)
    {
        solo = r.make<Solo> (stereo ? 12003 : 12002);
        for (int k = 0; k < Solo::kChannels; ++k)
        {
            sinks.push_back (std::make_unique<Sink> (&r.root));
            sinks.back()->answer = 7;
            if (stereo)
                solo->stereoOutputs[(size_t) k]->connectTo (sinks.back()->stereo);
            else
                solo->monoOutputs[(size_t) k]->connectTo (sinks.back()->mono);
        }
    }

    // Channel k (1-based) gets a block of 4 samples with latency 5; returns its answer.
    uint32_t feed (int k)
    {
        float l[4] = { 0.1f, 0.2f, 0.3f, 0.4f }, r2[4] = { -0.1f, -0.2f, -0.3f, -0.4f };
        if (stereo)
            return mixtest::feed (solo->stereoInputs[(size_t) k - 1], l, r2, 4, 5);
        return mixtest::feed (solo->monoInputs[(size_t) k - 1], l, 4, 5);
    }

    bool reached (int k) const { return ! sinks[(size_t) k - 1]->blocks().empty(); }

    void setSwitch (int k, float v) { solo->switches[(size_t) k - 1]->setVal (v, obsValueChanged); }

    void update() { solo->updateParams (64); }

    // What each output was told since the last call: -1 nothing, 0 awake, 1 asleep (the last event).
    std::vector<int> takeEvents()
    {
        std::vector<int> told;
        for (auto& s : sinks)
        {
            told.push_back (s->sleepEvents.empty() ? -1 : (s->sleepEvents.size() > 1 ? 9 : (int) s->sleepEvents.back()));
            s->sleepEvents.clear();
            s->calls.clear();
        }
        return told;
    }

    void sleepInput (int k, bool asleep)
    {
        ADspConnectable* in = stereo ? (ADspConnectable*) solo->stereoInputs[(size_t) k - 1]
                                     : (ADspConnectable*) solo->monoInputs[(size_t) k - 1];
        sleepstate::tell (in, asleep);
    }

    ctltest::Root r;
    bool stereo;
    Solo* solo;
    std::vector<std::unique_ptr<Sink>> sinks;
};

std::vector<int> everyOutput (int state, int exceptChannel = 0, int exceptState = -1)
{
    std::vector<int> v ((size_t) Solo::kChannels, state);
    if (exceptChannel > 0)
        v[(size_t) exceptChannel - 1] = exceptState;
    return v;
}
} // namespace

TEST (Solo, SwitchesDecideWhoPassesAndEveryUpdateThatChangesOneAnnouncesAllTwenty)
{
    for (bool stereo : { false, true })
    {
        SCOPED_TRACE (stereo ? "stereo" : "mono");
        Bank b (stereo);
        EXPECT_EQ (b.solo->params.size(), 20u);
        EXPECT_EQ (b.solo->params[19]->name, "Solo 20");

        // The first update finds every switch off where all started on: twenty awake outputs.
        b.update();
        EXPECT_EQ (b.takeEvents(), everyOutput (0));
        for (int k = 1; k <= Solo::kChannels; ++k)
            EXPECT_EQ (b.feed (k), 7u) << k;
        for (int k = 1; k <= Solo::kChannels; ++k)
            EXPECT_TRUE (b.reached (k)) << k;
        EXPECT_EQ (b.sinks[0]->calls.back().latency, 5u);
        EXPECT_EQ (b.sinks[0]->calls.back().left, (std::vector<float> { 0.1f, 0.2f, 0.3f, 0.4f }));
        b.takeEvents();

        // Each step changes one switch; an update that changes one announces all twenty outputs:
        // the passing ones awake, the rest asleep.
        struct Step
        {
            const char* what;
            int channel;
            float value;
            bool announced;
            std::vector<int> passing; // empty: all pass
        };
        const Step steps[] = {
            { "only switch 3 on", 3, 1.0f, true, { 3 } },
            { "no change, no announcement", 3, 1.0f, false, { 3 } },
            { "switch 7 joins", 7, 1.0f, true, { 3, 7 } },
            { "switch 3 leaves", 3, 0.0f, true, { 7 } },
            { "the last switch off", 7, 0.0f, true, {} },
        };
        for (const auto& s : steps)
        {
            SCOPED_TRACE (s.what);
            b.setSwitch (s.channel, s.value);
            b.update();
            const auto told = b.takeEvents();
            for (int k = 1; k <= Solo::kChannels; ++k)
            {
                const bool passes = s.passing.empty()
                    || std::find (s.passing.begin(), s.passing.end(), k) != s.passing.end();
                EXPECT_EQ (told[(size_t) k - 1], s.announced ? (passes ? 0 : 1) : -1) << k;
                const uint32_t muted = stereo ? 5u : 0u; // a muted stereo channel hands back its latency
                EXPECT_EQ (b.feed (k), passes ? 7u : muted) << k;
                EXPECT_EQ (b.reached (k), passes) << k;
            }
            b.takeEvents();
        }
    }
}

TEST (Solo, SleepOfAnInputIsAnnouncedWithTheMuteOfTheLastUpdate)
{
    for (bool stereo : { false, true })
    {
        SCOPED_TRACE (stereo ? "stereo" : "mono");
        Bank b (stereo);
        b.setSwitch (3, 1.0f);
        b.update();
        b.takeEvents();

        b.sleepInput (5, true);
        EXPECT_EQ (b.takeEvents(), everyOutput (-1, 5, 1));
        b.sleepInput (5, false); // woken, but muted: still asleep
        EXPECT_EQ (b.takeEvents(), everyOutput (-1, 5, 1));
        b.sleepInput (3, true);
        EXPECT_EQ (b.takeEvents(), everyOutput (-1, 3, 1));

        // Releasing the solo wakes every output but the one whose input sleeps.
        b.setSwitch (3, 0.0f);
        b.update();
        EXPECT_EQ (b.takeEvents(), everyOutput (0, 3, 1));
        b.sleepInput (3, false);
        EXPECT_EQ (b.takeEvents(), everyOutput (-1, 3, 0));
    }
}

TEST (Solo, ASwitchCountsOnlyAtExactlyOne)
{
    Bank b (false);
    mixtest::Source source (&b.r.root);
    source.mono->connectTo (b.solo->switches[2]);
    b.update();
    b.takeEvents();

    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        float modulation;
        bool soloed;
    };
    for (const Case c : { Case { 0.999f, false }, Case { 1.0f, true }, Case { 0.5f, false }, Case { 1.0001f, true },
                          Case { nan, false }, Case { -3.0f, false } })
    {
        SCOPED_TRACE (c.modulation);
        float block[64];
        std::fill (std::begin (block), std::end (block), c.modulation);
        source.mono->push (block, 64, 0, false);
        b.update();
        EXPECT_EQ (b.solo->anySolo, c.soloed);
        b.feed (1);
        EXPECT_EQ (b.reached (1), ! c.soloed);
        b.takeEvents();
    }
}

TEST (Solo, AnswersAndAnnouncementsAtTheEdges)
{
    // A passing channel with nothing behind it answers that no path leads on.
    Bank b (false);
    b.solo->monoOutputs[0]->disconnectFrom (b.sinks[0]->mono);
    b.update();
    EXPECT_EQ (b.feed (1), kNoLatency);

    // Every switch already on at the first update: nothing changed, nothing announced.
    Bank all (true);
    for (int k = 1; k <= Solo::kChannels; ++k)
        all.setSwitch (k, 1.0f);
    all.update();
    EXPECT_EQ (all.takeEvents(), everyOutput (-1));
    EXPECT_EQ (all.feed (20), 7u);

    // The probe passes a passing channel and stops at a muted one.
    all.setSwitch (20, 0.0f);
    all.update();
    all.takeEvents();
    float* none = nullptr;
    EXPECT_EQ (mixtest::feed (all.solo->stereoInputs[19], none, none, 0, 9), 9u);
    EXPECT_TRUE (all.sinks[19]->calls.empty());
    EXPECT_EQ (mixtest::feed (all.solo->stereoInputs[0], none, none, 0, 9), 7u);
    EXPECT_EQ (all.sinks[0]->probes(), 1);
}
