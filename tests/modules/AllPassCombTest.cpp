#include "modules/AllPassComb.h"
#include "tests/modules/DelayRig.h"

#include <map>

using namespace delaytest;

namespace
{
using Spikes = std::map<size_t, float>;

// The impulse response of all-pass lines without feedback in series: each stage turns x into
// x[n - L] - x[n], so the chain multiplies the polynomials (z^-L - 1).
Spikes differenceChain (const std::vector<size_t>& lengths)
{
    Spikes h { { 0, 1.0f } };
    for (size_t len : lengths)
    {
        Spikes next;
        for (auto [at, v] : h)
        {
            next[at] -= v;
            next[at + len] += v;
        }
        h.clear();
        for (auto [at, v] : next)
            if (v != 0.0f)
                h[at] = v;
    }
    return h;
}

struct Setting
{
    const char* name;
    float value;
};
} // namespace

// Responses to a unit impulse, checked sample by sample over `span`: the listed values, zero
// elsewhere. Stereo forms get -2 times the impulse on the right and must answer -2 times the left.
TEST (AllPassComb, ImpulseResponses)
{
    struct Case
    {
        const char* what;
        DspId id;
        unsigned rate; // the module is built at 44100 Hz and then prepared at this rate
        std::vector<Setting> settings;
        size_t span;
        Spikes expected;
    };
    const Case cases[] = {
        { "all-pass, length 1, no feedback: x[n-1] - x[n]", AllPass::monoId, 44100, { { "Length", 1 }, { "Feedback", 0 } }, 100,
          { { 0, -1.0f }, { 1, 1.0f } } },
        { "all-pass, feedback 0.5", AllPass::monoId, 44100, { { "Length", 1 }, { "Feedback", 0.5f } }, 5,
          { { 0, -1.0f }, { 1, 1.0f }, { 2, 0.5f }, { 3, 0.25f }, { 4, 0.125f } } },
        { "all-pass, 500 at 48 kHz is 544", AllPass::stereoId, 48000, { { "Feedback", 0 } }, 2000, { { 0, -1.0f }, { 544, 1.0f } } },
        { "all-pass, 500 at 96 kHz is 1088", AllPass::monoId, 96000, { { "Feedback", 0 } }, 2000, { { 0, -1.0f }, { 1088, 1.0f } } },
        { "all-pass, under one sample is held at one", AllPass::monoId, 22050, { { "Length", 1 }, { "Feedback", 0 } }, 100,
          { { 0, -1.0f }, { 1, 1.0f } } },
        { "all-pass, longest at 192 kHz", AllPass::monoId, 192000, { { "Length", 2000 }, { "Feedback", 0 } }, 9000,
          { { 0, -1.0f }, { 8707, 1.0f } } },
        { "all-pass bank, Scale 2 doubles Length0 1500 to 3000", AllPassBank::stereoId, 44100,
          { { "Scale", 2 }, { "Length0", 1500 }, { "Length1", 1 }, { "Length2", 1 }, { "Length3", 1 }, { "Feedback", 0 } }, 4000,
          differenceChain ({ 3000, 2, 2, 2 }) },
        { "all-pass bank at 48 kHz", AllPassBank::monoId, 48000,
          { { "Length0", 100 }, { "Length1", 200 }, { "Length2", 300 }, { "Length3", 400 }, { "Feedback", 0 } }, 2000,
          differenceChain ({ 108, 217, 326, 435 }) },
        { "comb, Damp 1 is a plain delay", Comb::monoId, 44100, { { "Damp", 1 } }, 2000, { { 500, 1.0f } } },
        { "comb, Damp 0 feeds back undamped", Comb::stereoId, 44100, { { "Length", 100 }, { "Damp", 0 }, { "Feedback", 0.5f } }, 350,
          { { 100, 1.0f }, { 200, 0.5f }, { 300, 0.25f } } },
        { "comb, lengths are samples at any rate", Comb::monoId, 96000, { { "Length", 2000 }, { "Damp", 1 } }, 2100, { { 2000, 1.0f } } },
        { "comb bank, no feedback: the sum of four delays", CombBank::stereoId, 44100,
          { { "Length0", 100 }, { "Length1", 200 }, { "Length2", 300 }, { "Length3", 400 }, { "Feedback", 0 } }, 2000,
          { { 100, 1.0f }, { 200, 1.0f }, { 300, 1.0f }, { 400, 1.0f } } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        Rig rig (c.id);
        rig.module->setSampleRate ((long) c.rate);
        for (const auto& s : c.settings)
            rig.set (s.name, s.value);
        rig.update();
        auto right = impulse (c.span, 0, -2.0f);
        const auto [l, r] = rig.run (impulse (c.span), right);
        ASSERT_EQ (l.size(), c.span);
        for (size_t i = 0; i < c.span; ++i)
        {
            const auto it = c.expected.find (i);
            const float want = it == c.expected.end() ? 0.0f : it->second;
            ASSERT_NEAR (l[i], want, 1e-6f) << "at " << i;
            if (rig.stereo())
            {
                ASSERT_NEAR (r[i], -2.0f * want, 2e-6f) << "right at " << i;
            }
        }
    }
}

// Without feedback an all-pass of one sample is the difference of the delayed and the dry input, for
// any signal and across block borders.
TEST (AllPassComb, AllPassOfOneSampleDifferencesTheSignal)
{
    Rig rig (AllPass::monoId);
    rig.set ("Length", 1);
    rig.set ("Feedback", 0);
    rig.update();
    const auto x = noise (1000, 7);
    const auto y = rig.runMono (x);
    for (size_t n = 1; n < x.size(); ++n)
        ASSERT_NEAR (y[n], x[n - 1] - x[n], 1e-6f) << n;
}

// A ringing line is emptied by a change of a computed all-pass length (in any stage, or through
// "Scale"); a feedback change keeps it ringing, and so does a comb length change, which only moves the
// wrap point.
TEST (AllPassComb, WhatAChangeClears)
{
    struct Case
    {
        DspId id;
        Setting change;
        bool clears;
    };
    const Case cases[] = {
        { AllPassBank::monoId, { "Length1", 600 }, true },   { AllPassBank::stereoId, { "Length3", 700 }, true },
        { AllPassBank::monoId, { "Scale", 1.5f }, true },    { AllPassBank::monoId, { "Feedback", 0.8f }, false },
        { AllPass::monoId, { "Length", 300 }, true },        { AllPass::monoId, { "Feedback", 0.8f }, false },
        { CombBank::monoId, { "Length1", 600 }, false },     { Comb::monoId, { "Length", 300 }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::to_string (c.id) + " " + c.change.name);
        Rig rig (c.id);
        rig.set ("Feedback", 0.9f);
        rig.update();
        rig.run (noise (3000, 3), noise (3000, 4));
        rig.set (c.change.name, c.change.value);
        rig.update();
        const auto [l, r] = rig.run (std::vector<float> (3000, 0.0f));
        EXPECT_EQ (peaks (l, 1e-9f).empty(), c.clears);
        if (rig.stereo())
        {
            EXPECT_EQ (peaks (r, 1e-9f).empty(), c.clears);
        }
    }
}

// A comb shortened below its position reads and writes that slot once more and then wraps to 0.
TEST (AllPassComb, CombShortenedBelowItsPositionWrapsOnce)
{
    Rig rig (Comb::monoId);
    rig.set ("Length", 2000);
    rig.set ("Damp", 1);
    rig.update();
    rig.run (std::vector<float> (1500, 0.0f)); // the position is now 1500
    rig.set ("Length", 100);
    rig.update();
    auto x = impulse (400);
    x[1] = 0.5f; // x[0] lands in slot 1500, which is not visited again; x[1] in slot 0
    const auto y = rig.runMono (x);
    EXPECT_EQ (peaks (y), std::vector<size_t> { 101 });
    EXPECT_NEAR (y[101], 0.5f, 1e-6f);
}
