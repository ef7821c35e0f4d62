#include "modules/AllPassComb.h"
#include "modules/delay.h"
#include "support/AllocationCount.h"
#include "tests/modules/DelayRig.h"

#include <cmath>
#include <limits>

using namespace delaytest;

namespace
{
// Every id of the delay, all-pass and comb modules, with the longest line (in seconds) its feedback
// or ring can hold a sample for.
struct DelayKind
{
    DspId id;
    double lineSeconds;
};

const DelayKind kinds[] = {
    { 5, 10 },   { 20, 10 },  { 84, 10 },  { 22, 10 },  { 45, 10 },  { 85, 10 },  { 55, 10 },  { 56, 10 },
    { 18, 0.1 }, { 116, 0.1 }, { 19, 0.1 }, { 117, 0.1 }, { 140, 0.1 }, { 141, 0.1 }, { 142, 0.1 }, { 143, 0.1 },
    { 180, 1 },
};

std::unique_ptr<ADspModule> make (CompoundModule& root, DspId id)
{
    return std::unique_ptr<ADspModule> (DspModuleFactory::createModule (&root, id, 44100));
}

// Feeds one block straight into the module's input (nothing is connected to its output).
void feedBlock (ADspModule& m, float* left, float* right)
{
    if (! m.stereoInputs.empty())
        m.stereoInputs[0]->processSample (left, right, kBlock);
    else
        m.monoInputs[0]->processSample (left, kBlock);
}

// A value of p: its minimum, its maximum or one in between.
float pick (const ADspParam& p, std::mt19937& gen)
{
    const float lo = std::min (p.min, p.max), hi = std::max (p.min, p.max);
    switch (gen() % 3)
    {
        case 0: return lo;
        case 1: return hi;
        default: return std::uniform_real_distribution<float> (lo, hi) (gen);
    }
}

bool allFinite (const std::vector<float>& v)
{
    return std::all_of (v.begin(), v.end(), [] (float x) { return std::isfinite (x); });
}
} // namespace

// Built at 44.1 kHz, prepared at every rate from 22.05 to 192 kHz, every parameter swept to its range
// ends: lines are never read or written outside (the sanitizer build checks that), and neither an
// update nor a block allocates.
TEST (DelayRobustness, RangeEndsAtEveryRateWithoutAllocating)
{
    std::mt19937 gen (2024);
    for (const auto& kind : kinds)
        for (long rate : { 22050L, 44100L, 96000L, 192000L })
        {
            SCOPED_TRACE (std::to_string (kind.id) + " at " + std::to_string (rate));
            CompoundModule root ("Pellaro", 44100, nullptr, true);
            auto m = make (root, kind.id);
            m->setSampleRate (rate);
            auto left = noise (kBlock, 1), right = noise (kBlock, 2);
            int allocations = 0;
            for (int round = 0; round < 40; ++round)
            {
                for (auto* p : m->params)
                    p->setVal (round == 0 ? std::max (p->min, p->max) : pick (*p, gen), obsValueChanged);
                allocation::Counter counter;
                m->updateParams (kBlock);
                for (int b = 0; b < 8; ++b)
                    feedBlock (*m, left.data(), right.data());
                allocations += counter.allocations();
            }
            EXPECT_EQ (allocations, 0);
            EXPECT_TRUE (allFinite (left) && allFinite (right));
        }
}

// NaN and infinite input samples: once the input is finite again, the output is finite again within
// one line length, feedback or not, and stays so.
TEST (DelayRobustness, NonFiniteInputDoesNotStay)
{
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.id);
        Rig rig (kind.id);
        rig.update();
        auto bad = noise (kBlock, 3);
        bad[0] = nan;
        bad[5] = inf;
        bad[63] = -inf;
        rig.run (bad, bad);
        const auto settle = (size_t) (kind.lineSeconds * 44100.0) + kBlock;
        const size_t watch = std::max<size_t> (settle, 2048); // a whole round through every line
        const auto [l, r] = rig.run (noise (settle + watch, 4), noise (settle + watch, 5));
        EXPECT_TRUE (allFinite ({ l.begin() + (long) settle, l.end() }));
        if (rig.stereo())
        {
            EXPECT_TRUE (allFinite ({ r.begin() + (long) settle, r.end() }));
        }
    }
}

// Feedback tails decay toward the line offset instead of into denormal numbers, so a block deep into
// a silent tail costs what a loud one does.
TEST (DelayRobustness, TailsNeverTurnDenormal)
{
    for (DspId id : { 18, 117, 141, 142, 180 })
    {
        SCOPED_TRACE (id);
        Rig rig (id);
        for (const char* feedback : { "Feedback", "Fb L", "Fb R" })
            if (rig.module->getParamByName (feedback) != nullptr)
                rig.set (feedback, 0.5f);
        rig.update();
        rig.run (impulse (kBlock), impulse (kBlock));
        const auto [l, r] = rig.run (std::vector<float> (30 * 44100, 0.0f));
        const auto denormal = [] (float x) { return std::fpclassify (x) == FP_SUBNORMAL; };
        EXPECT_EQ (std::count_if (l.begin(), l.end(), denormal), 0);
        EXPECT_EQ (std::count_if (r.begin(), r.end(), denormal), 0);
    }
}
