/*
 * Exercises one modulated property at a time: setters or direct tree writes change its attributes,
 * tickMs moves its oscillator, and getValueWithMods combines stored value, trigger and oscillator
 * into a result held to the range. Two ends are checked, the attribute as given and the running
 * state in mod, because they may differ: a speed of infinity stays in the attribute while
 * mod.speedIndex stops at 20. The oscillator also depends on the shared oscillatorClock and
 * clockInst, so tests whose result hangs on syncing set that flag before ticking. The last test
 * evaluates on one thread while another edits.
 */
#include "tests/video/EffectFixtures.h"
#include "video/FxLocks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

namespace
{
constexpr float kTable = (float) FxMod::tableLength;
}

TEST (FxProperty, EvaluationAddsTriggerAndOscillatorWithinTheRange)
{
    EffectClock clock;
    struct Case
    {
        const char* what;
        std::function<void (TestTracker&, FxProperty&)> setUp;
        float expected;
    };
    // Builds a set-up step for one trigger type and direction, with the stored value halfway so
    // that a push either way shows. Direction 0 takes 0.5 up to the limit 1.0, direction 1 takes
    // it down to 0.0.
    auto trigger = [] (int band, int dir) {
        return [band, dir] (TestTracker& t, FxProperty& p) {
            p.setValue (0.5f);
            t.tree.setProperty (p.attributeName (FxProperty::saType), band, nullptr);
            t.tree.setProperty (p.attributeName (FxProperty::saLevel), 0.5, nullptr);
            t.tree.setProperty (p.attributeName (FxProperty::saDir), dir, nullptr);
            t.levels[1] = 1.0f;
        };
    };
    // The default depth of 0.1 swings the value by 0.05 to each side, so 0.5 becomes 0.55 or 0.45.
    // The position is written straight into mod, which needs no tick and lets the square be probed
    // on both sides of its edge at 4000.
    auto oscillator = [] (int type, float position) {
        return [type, position] (TestTracker&, FxProperty& p) {
            p.setValue (0.5f);
            p.setOscType (type);
            p.mod.position = position;
        };
    };
    const Case cases[] = {
        { "stored above the range", [] (TestTracker&, FxProperty& p) { p.setValue (1.5f); }, 1.0f },
        { "stored below the range", [] (TestTracker&, FxProperty& p) { p.setValue (-3.0f); }, 0.0f },
        { "LO trigger up", trigger (2, 0), 1.0f },
        { "LO trigger down", trigger (2, 1), 0.0f },
        { "trigger type 5 adds nothing", trigger (5, 0), 0.5f },
        { "sine of depth 0.1 at its start", oscillator (1, 0.0f), 0.55f },
        { "square, first half", oscillator (2, 3999.0f), 0.55f },
        { "square, second half", oscillator (2, 4000.0f), 0.45f },
        { "text without a number", [] (TestTracker& t, FxProperty& p) { t.tree.setProperty (p.id, "abc", nullptr); }, 0.0f },
        { "text that overflows counts as the default",
          [] (TestTracker& t, FxProperty& p) { t.tree.setProperty (p.id, "1e999", nullptr); }, 0.25f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case gets a fresh tracker, so attributes and levels set by one case cannot leak
        // into the next.
        TestTracker t;
        // The default 0.25 differs from the stored 0.5 and from both limits, so a fall back to the
        // default can be told from the other results.
        auto* p = t.add ("v", 0.25f);
        c.setUp (t, *p);
        EXPECT_NEAR (p->getValueWithMods(), c.expected, 1e-6f);
    }
}

TEST (FxProperty, SpeedFollowsTempoAndSpeedTable)
{
    EffectClock clock;
    oscillatorClock.useSyncToClock = false;
    TestTracker t;
    auto* p = t.add ("v");
    // A new property runs as its attributes say: depth 0.1, one bar.
    EXPECT_FLOAT_EQ (p->mod.depth, 0.1f);
    EXPECT_EQ (p->mod.speedIndex, 7.0f);
    // One bar of four beats at 120 beats a minute lasts 2 s, which is 0.5 Hz. At 44100 samples a
    // second that gives a period of 88200 samples, and about 8000 table steps / 88200 = 0.0907
    // steps per sample.
    EXPECT_FLOAT_EQ (p->mod.frequency, 0.5f);
    EXPECT_FLOAT_EQ (p->mod.period, 88200.0f);
    EXPECT_NEAR (p->mod.increment, 0.0907f, 1e-4f);

    p->setOscSpeed (15);
    EXPECT_FLOAT_EQ (p->mod.frequency, 120.0f / (15.0f * 384.0f));

    struct Case
    {
        float speed;
        float index;
    };
    // The index is held to 0..20 and loses its fraction: 99 gives 20, -3 gives 0, 2.7 gives 2. NaN
    // falls back to the default 7, while infinity is treated as a large number and gives 20.
    for (const auto& c : { Case { 99.0f, 20.0f }, Case { -3.0f, 0.0f }, Case { 2.7f, 2.0f }, Case { NAN, 7.0f },
                           Case { INFINITY, 20.0f } })
    {
        p->setOscSpeed (c.speed);
        EXPECT_EQ (p->mod.speedIndex, c.index) << c.speed;
    }
    // The attribute still holds the last speed given, infinity, although the index in use is 20.
    EXPECT_EQ ((double) t.tree.getProperty (p->attributeName (FxProperty::oscSpeed)), (double) INFINITY);

    // A tempo change retunes at the next tick; a tempo not above 0 keeps the frequency.
    p->setOscSpeed (7);
    clock.setTempo (60.0);
    // A tick of no length is enough to pick up the new tempo. At 60 beats a minute the bar takes 4
    // s, hence 0.25 Hz.
    p->tickMs (0.0f);
    EXPECT_FLOAT_EQ (p->mod.frequency, 0.25f);
    for (double bad : { 0.0, -10.0, (double) NAN })
    {
        clock.setTempo (bad);
        p->tickMs (10.0f);
        EXPECT_FLOAT_EQ (p->mod.frequency, 0.25f) << bad;
        EXPECT_TRUE (p->mod.position >= 0.0f && p->mod.position < kTable);
    }
}

TEST (FxProperty, MasterSpeedScalesTheAdvance)
{
    EffectClock clock;
    oscillatorClock.useSyncToClock = false;
    TestTracker t;
    auto* p = t.add ("v");
    // Starts from position 0, so the returned position is the distance travelled. That holds only
    // while the table does not wrap, as in the first two checks: one tick of 250 ms at speed 1
    // covers an eighth of the 2 s cycle, about 1000 steps.
    auto advance = [p] (float speed, int ticks) {
        oscillatorClock.modClockSpeed = speed;
        p->mod.position = 0.0f;
        for (int i = 0; i < ticks; ++i)
            p->tickMs (250.0f);
        return p->mod.position;
    };
    EXPECT_NEAR (advance (2.0f, 1), advance (1.0f, 2), 1e-2f);
    // 250 ms at 44100 samples a second is 11025 samples.
    EXPECT_NEAR (advance (1.0f, 1), 11025 * p->mod.increment, 1e-2f);
    // Speeds that are not numbers, or zero, never leave the table.
    for (float s : { 0.0f, NAN, INFINITY, -INFINITY, -2.0f, 1e30f })
    {
        advance (s, 3);
        EXPECT_TRUE (p->mod.position >= 0.0f && p->mod.position < kTable) << s;
        EXPECT_TRUE (std::isfinite (p->getValueWithMods()));
    }
}

TEST (FxProperty, ClockSyncAndPhase)
{
    EffectClock clock;
    oscillatorClock.useSyncToClock = true;
    clockInst->samplePosition = 0;
    TestTracker t;
    auto* p = t.add ("v");
    for (float phase : { 0.0f, 0.3f, 0.75f })
    {
        p->setOscPhase (phase);
        p->tickMs (0.0f);
        EXPECT_NEAR (p->mod.position, 7999.0f * phase, 1e-2f) << phase;
    }
    // Only the fraction of the absolute value counts; the attribute keeps what was given.
    for (float given : { 1.25f, -0.25f })
    {
        // Both given phases reduce to 0.25, so without this reset the second pass would succeed
        // even if the setter did nothing.
        p->setOscPhase (0.0f);
        p->setOscPhase (given);
        EXPECT_FLOAT_EQ (p->mod.phase, 0.25f);
        EXPECT_FLOAT_EQ ((float) (double) t.tree.getProperty (p->attributeName (FxProperty::oscPhase)), given);
    }
    // Two properties of one speed and phase run in step whatever their history.
    TestTracker other;
    auto* q = other.add ("v");
    q->setOscPhase (0.25f);
    // Gives q a history that p lacks. Both have phase 0.25 by now, p from the loop above, so with
    // sync on their positions must come out exactly equal.
    q->tickMs (1234.0f);
    clockInst->samplePosition = 987654321;
    p->tickMs (40.0f);
    q->tickMs (40.0f);
    EXPECT_EQ (p->mod.position, q->mod.position);
    // A resync restarts the cycle at the phase, with sync on or off.
    oscillatorClock.useSyncToClock = false;
    q->tickMs (333.0f);
    q->resync();
    EXPECT_NEAR (q->mod.position, 7999.0f * 0.25f, 1e-2f);
}

TEST (FxProperty, OscillatorTypeSelectsTheTable)
{
    EffectClock clock;
    TestTracker t;
    auto* p = t.add ("v");
    p->setOscLevel (1.0f);
    // At depth 1 the sine table starts at its peak of 1 and is down to 0 half a cycle later, at
    // entry 4000.
    const auto sine = p->mod.table;
    EXPECT_FLOAT_EQ (sine[0], 1.0f);
    EXPECT_NEAR (sine[4000], 0.0f, 1e-6f);
    // Type 0 leaves the table as it was. The other types sit one above the wave shape they select,
    // so type 3 gives wave shape 2.
    p->setOscType (0);
    EXPECT_EQ (p->mod.table, sine);
    p->setOscType (3);
    EXPECT_EQ (p->mod.waveShape, 2);
    EXPECT_FLOAT_EQ (p->mod.table[0], 0.0f);
    EXPECT_NEAR (p->mod.table[3999], 1.0f, 1e-3f);
    EXPECT_NEAR (p->mod.table[7999], 0.0f, 1e-3f);
    // "-oscshape" is stored only.
    const auto triangle = p->mod.table;
    p->setOscShape (0.9f);
    EXPECT_EQ (p->mod.table, triangle);
    // A level that is not finite builds the default depth's table.
    p->setOscLevel (NAN);
    EXPECT_FLOAT_EQ (p->mod.depth, 0.1f);
}

// The render thread ticks and evaluates under the scene lock while the message thread edits the
// attributes, through the setters, straight into the tree and by loading.
TEST (FxProperty, EvaluationDuringEditsAndLoadsOnAnotherThread)
{
    EffectClock clock;
    TestTracker t;
    auto* p = t.add ("v");
    std::atomic<bool> done { false };
    std::atomic<bool> outside { false };
    std::thread render ([&] {
        while (! done.load())
        {
            const juce::ScopedLock sl (loadingCritSect);
            p->tickMs (16.0f);
            const float v = p->getValueWithMods();
            // Written as a negated range test so that NaN, for which both comparisons are false,
            // also counts as outside.
            if (! (v >= 0.0f && v <= 1.0f))
                outside = true;
        }
    });
    // The moduli differ, so the combinations of type, level, phase and speed keep changing. Some
    // input is out of range on purpose: levels reach 1.8, phases pass 1, and every third stored
    // value is text.
    for (int i = 0; i < 2000; ++i)
    {
        p->setOscType (1 + i % 5);
        p->setOscLevel ((float) (i % 7) * 0.3f);
        p->setOscPhase ((float) i * 0.37f);
        p->setOscSpeed ((float) (i % 21));
        t.tree.setProperty (p->id, i % 3 == 0 ? juce::var ("abc") : juce::var (i * 0.001), nullptr);
        juce::XmlElement saved ("TestTracker");
        saved.setAttribute ("v-osctype", juce::String (i % 6));
        saved.setAttribute ("v-oscphase", juce::String (i * 0.01));
        saved.setAttribute ("v-satype", juce::String (i % 5));
        p->loadFromXml (&saved);
    }
    // The thread refers to p, done and outside by reference, so it must be joined before they go
    // out of scope; destroying a joinable std::thread would also end the program.
    done = true;
    render.join();
    EXPECT_FALSE (outside.load());
}
