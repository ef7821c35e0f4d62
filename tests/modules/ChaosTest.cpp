/*
 * Checks a trigger-fired module that draws new values for parameters its compound publishes,
 * including parameters of other modules. The fixture puts the module in a root compound and adds
 * knob modules as targets. A test sets the amount, feeds trigger blocks and reads the knob values
 * back. Results are compared as positions along each parameter's curve, since the draws are even
 * there and not in the raw values. Seeding the generator makes the statistical checks repeatable.
 */
#include "ControlFixtures.h"

#include "modules/chaos.h"
#include "support/GraphFakes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace ctltest;

namespace
{
// A module with parameters of the given ranges and curves.
class Knobs : public ADspModule
{
public:
    struct Spec
    {
        float lo, hi;
        int32_t curve;
    };

    // Each knob starts at its minimum, so a value still equal to lo later means that no firing has
    // moved it.
    Knobs (CompoundModule* parent, std::vector<Spec> specs) : ADspModule (9995, "Knobs", kRate, parent)
    {
        for (size_t i = 0; i < specs.size(); ++i)
        {
            auto* p = new ADspParam (this, "k" + juce::String ((int) i), specs[i].lo, specs[i].hi, specs[i].lo, false,
                                     false);
            p->curve = specs[i].curve;
            addParam (p);
        }
    }
    void reset() override {}
    void updateParams (int) override {}
};

struct ChaosTest : ::testing::Test
{
    using Block = std::vector<float>;

    Root r;
    // Made through r, so r has to stay declared above it: members are initialised in declaration
    // order.
    Chaos* chaos = r.make<Chaos> (144);

    Knobs* knobs (std::vector<Knobs::Spec> specs, bool publish = true)
    {
        auto* k = new Knobs (&r.root, std::move (specs));
        r.root.registerModule (k);
        for (auto* p : k->params)
            r.root.paramTweaks[p]->setVisible (publish);
        return k;
    }

    void setAmount (float a)
    {
        chaos->amount->setVal (a, obsValueChanged);
        chaos->updateParams (kBlock);
    }

    // A block at or below the trigger level, then one above it: one firing.
    void fire()
    {
        // The low block is needed every time. A trigger that stays high does not fire again, so a
        // second call without it would do nothing.
        feed (chaos->trig, Block ((size_t) kBlock, 0.0f));
        feed (chaos->trig, Block ((size_t) kBlock, 1.0f));
    }
};

// Where a parameter's value sits in the position space of its curve.
double position (const ADspParam& p)
{
    // Undoes the curve after normalising to 0..1. For 20 to 20000 with curve 1, the value 2517.5
    // gives n = 0.125 and its cube root 0.5, the middle position.
    const double n = ((double) p.value - p.min) / ((double) p.max - p.min);
    return p.curve == 1 ? std::cbrt (n) : p.curve == 2 ? n * n * n : n;
}
} // namespace

TEST_F (ChaosTest, FullAmountSpreadsEvenlyOverEachCurvesPositions)
{
    ASSERT_NE (chaos, nullptr);
    auto* k = knobs ({ { 0, 1, 0 }, { 20, 20000, 1 }, { -5, 5, 2 } });
    chaos->random.seed (17);
    setAmount (1.0f);
    constexpr int kFirings = 10000, kBins = 10;
    std::vector<std::array<int, kBins>> hist (3);
    for (int i = 0; i < kFirings; ++i)
    {
        fire();
        // A position of exactly 1 would give index 10, one past the last bin, so it is counted in
        // bin 9.
        for (size_t j = 0; j < 3; ++j)
            ++hist[j][(size_t) std::min (kBins - 1, (int) (position (*k->params[j]) * kBins))];
    }
    // Each bin expects 1000 of the 10000 draws with a standard deviation of about 30, so 150
    // leaves five deviations of room.
    for (size_t j = 0; j < 3; ++j)
        for (int b = 0; b < kBins; ++b)
            EXPECT_NEAR (hist[j][(size_t) b], kFirings / kBins, 150) << "curve " << j << " bin " << b;
}

TEST_F (ChaosTest, WindowAroundThePosition)
{
    auto* k = knobs ({ { 0, 1, 0 }, { 20, 20000, 1 }, { -5, 5, 2 } });
    chaos->random.seed (5);
    struct Case
    {
        float amount;
        double startPosition;
        double lo, hi; // the new position lies in [lo, hi)
    };
    // The window is as wide as the amount and centred on the start, but shifted to stay within
    // 0..1: 0.2 around 0.95 would be 0.85 to 1.05 and becomes 0.8 to 1.0. With amount 0 the
    // position must stay put, give or take float rounding.
    const Case cases[] = {
        { 0.0f, 0.3, 0.3 - 1e-5, 0.3 + 1e-5 },
        { 0.0f, 1.0, 1.0 - 1e-5, 1.0 + 1e-5 },
        { 0.5f, 0.0, 0.0, 0.5 },
        { 0.5f, 1.0, 0.5, 1.0 },
        { 0.5f, 0.5, 0.25, 0.75 },
        { 0.2f, 0.95, 0.8, 1.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "amount " << c.amount << " from " << c.startPosition);
        setAmount (c.amount);
        double seenLo = 2, seenHi = -1;
        for (int i = 0; i < 500; ++i)
        {
            for (auto* p : k->params)
            {
                const double n = p->curve == 1 ? std::pow (c.startPosition, 3.0)
                                 : p->curve == 2 ? std::cbrt (c.startPosition) : c.startPosition;
                // The start is restored before every firing; otherwise each draw would be centred
                // on the previous result and wander out of the expected window.
                p->setVal ((float) (p->min + n * ((double) p->max - p->min)), obsValueChanged);
            }
            fire();
            for (auto* p : k->params)
            {
                const double pos = position (*p);
                EXPECT_GE (pos, c.lo - 1e-6) << p->name;
                EXPECT_LT (pos, std::max (c.hi, c.lo + 2e-6)) << p->name;
                seenLo = std::min (seenLo, pos);
                seenHi = std::max (seenHi, pos);
            }
            if (HasFailure())
                return;
        }
        if (c.amount > 0) // the draws fill the window
            EXPECT_GT (seenHi - seenLo, 0.9 * (c.hi - c.lo));
    }
}

// Only the flagged parameters the compound publishes move; its own parameters count like any other.
TEST_F (ChaosTest, TouchesOnlyFlaggedPublishedParameters)
{
    auto* shown = knobs ({ { 0, 1, 0 }, { 0, 1, 0 } });
    auto* hidden = knobs ({ { 0, 1, 0 } }, false);
    shown->params[1]->chaos = false;
    r.root.paramTweaks[chaos->trigLevel]->setVisible (true);
    chaos->trigLevel->setVal (0.25f, obsValueChanged);
    chaos->random.seed (3);
    for (int i = 0; i < 20; ++i)
        fire();
    EXPECT_NE (shown->params[0]->value, 0.0f);
    EXPECT_EQ (shown->params[1]->value, 0.0f);
    EXPECT_EQ (hidden->params[0]->value, 0.0f);
    EXPECT_NE (chaos->trigLevel->value, 0.25f);
    // The amount is not made visible here and must keep its value, unlike the trigger level
    // published above.
    EXPECT_EQ (chaos->amount->value, 1.0f);
}

TEST_F (ChaosTest, FiresOncePerRiseAndRearmsInALaterBlockAtOrBelowTheLevel)
{
    auto* k = knobs ({ { 0, 1, 0 } });
    RecordingObserver fired;
    k->params[0]->addObs (&fired);
    chaos->random.seed (11);

    auto block = [] (std::initializer_list<float> head, float rest) {
        std::vector<float> b ((size_t) kBlock, rest);
        std::copy (head.begin(), head.end(), b.begin());
        return b;
    };
    struct Step
    {
        const char* what;
        std::vector<float> trig;
        bool fires;
    };
    // One block changes the state at most once. An unarmed trigger is armed by a sample at or
    // below the level, but a rise later in that block does not fire; an armed one fires on a rise,
    // and a fall after it in the same block does not rearm it.
    const Step steps[] = {
        { "high from the start: not armed", block ({}, 1.0f), false },
        { "still high", block ({}, 1.0f), false },
        { "at the level arms", block ({ 1.0f, 0.5f }, 1.0f), false },
        { "rise and fall in one block", block ({ 0.0f, 0.9f, 0.0f }, 0.0f), true },
        { "the fall was not seen", block ({}, 1.0f), false },
        { "low arms", block ({}, 0.0f), false },
        { "rises", block ({ 0.2f }, 0.8f), true },
        { "stays high", block ({}, 0.8f), false },
        { "stays high", block ({}, 0.8f), false },
    };
    for (const auto& s : steps)
    {
        const auto before = fired.calls.size();
        EXPECT_EQ (feed (chaos->trig, s.trig), 0u) << s.what;
        EXPECT_EQ (fired.calls.size() - before, s.fires ? 1u : 0u) << s.what;
    }
    EXPECT_EQ (feed (chaos->trig, nullptr, 0, 77), 77u); // a probe passes its latency back
    // The observer is a local while the knob belongs to a module that outlives the test body, so
    // it must be detached before it goes out of scope.
    k->params[0]->removeObs (&fired);
}

// The message thread publishes and withdraws parameters while the audio thread fires every other
// block: a walk never meets a rebuild of the compound's list (ThreadSanitizer).
TEST_F (ChaosTest, PublishingWhileFiringIsSafe)
{
    auto* k = knobs ({ { 0, 1, 0 }, { 0, 1, 2 }, { 0, 1, 1 } });
    std::atomic<bool> done { false };
    std::thread editor ([&] {
        // Three knobs against an even/odd flag make each knob alternate: the first is shown at 0,
        // hidden at 3 and shown again at 6.
        for (int i = 0; i < 500; ++i)
            r.root.paramTweaks[k->params[(size_t) i % 3]]->setVisible (i % 2 == 0);
        done = true;
    });
    std::vector<float> trig ((size_t) kBlock, 0.0f);
    // One high sample followed by low ones: the first block only arms on its tail, the second
    // fires on its first sample, the third arms again.
    trig[0] = 1.0f;
    int blocks = 0;
    // Runs until the editor has finished, and for at least 100 blocks even if it finishes early.
    while (! done || blocks < 100)
    {
        feed (chaos->trig, trig);
        ++blocks;
    }
    editor.join();
    for (auto* p : k->params)
        EXPECT_TRUE (p->value >= 0.0f && p->value <= 1.0f);
}
