/*
 * Checks the parameters of a universe: the fades, overrides, colour tests and storage of its
 * channels, the text of its speed parameter, and the coefficients of the follower. A fade takes
 * three calls in order: armFade() sets its length, setVal() gives the target, and stepFade() moves
 * the value by a number of samples. Time passes only through those steps, so the tests can work
 * out the value after each one. Overrides go through the channel arrays, which the parameter
 * consults on each read.
 */
#include "DmxUniverseFixture.h"

#include "../support/GraphFakes.h"

#include <cmath>
#include <memory>
#include <set>

namespace
{
// Steps a fade from 0 to 1 over `seconds` in 1102-sample steps; returns the value after each step
// until the fade ends (entry k = after step k + 1).
std::vector<float> runFade (DmxChannelParam& p, float seconds)
{
    // Arming comes first: without it setVal() sets the value at once and there is nothing to step.
    p.armFade (seconds);
    p.setVal (1.0f, obsValueChanged);
    std::vector<float> values;
    // The limit of 1000 steps makes a fade that never ends fail the size check rather than hang.
    while (p.fadeActive && values.size() < 1000)
    {
        p.stepFade (1102);
        values.push_back (p.value);
    }
    return values;
}
} // namespace

TEST (DmxChannelParam, FadeRisesToItsTargetAndEndsExactlyThere)
{
    UniverseRig rig;
    auto& p = rig.channel (1);
    const auto values = runFade (p, 2.0f);

    ASSERT_EQ (values.size(), 81u);   // 2 s = 88200 samples; 80 x 1102 = 88160 falls short
    EXPECT_EQ (values.back(), 1.0f);
    // The last entry is left out because it is held at the target: 81 x 1102 = 89262 samples would
    // give about 1.012.
    for (size_t k = 0; k + 1 < values.size(); ++k)
    {
        ASSERT_LT (values[k], 1.0f) << "step " << k + 1;
        ASSERT_NEAR (values[k], (float) ((k + 1) * 1102) / 88200.0f, 1e-6f) << "step " << k + 1;
    }
}

TEST (DmxChannelParam, DiscreteChannelJumpsAtHalfTime)
{
    UniverseRig rig;
    auto& p = rig.channel (2);
    // A discrete channel holds its old value until half the time, 44100 samples, has passed. Step
    // 41 reaches 45182 and jumps, yet the fade stays active for all 81 steps.
    p.discrete = true;
    const auto values = runFade (p, 2.0f);

    ASSERT_EQ (values.size(), 81u);
    for (size_t k = 0; k < 40; ++k)
        ASSERT_EQ (values[k], 0.0f) << "step " << k + 1;   // 40 x 1102 = 44080 < 44100
    for (size_t k = 40; k < values.size(); ++k)
        ASSERT_EQ (values[k], 1.0f) << "step " << k + 1;
}

TEST (DmxChannelParam, SetValDuringAFadeRetargetsOrCancelsIt)
{
    UniverseRig rig;
    auto& p = rig.channel (3);
    p.setVal (0.2f, obsValueChanged);

    // Retarget: the value stays, the fade starts from it.
    p.armFade (1.0f);
    p.setVal (0.8f, obsValueChanged);
    EXPECT_TRUE (p.fadeActive);
    EXPECT_EQ (p.value, 0.2f);
    EXPECT_EQ (p.fadeStart, 0.2f);
    EXPECT_EQ (p.fadeTarget, 0.8f);

    // Half of the 44100 samples: 0.2 + 0.6 * 0.5 = 0.5.
    p.stepFade (22050);
    EXPECT_NEAR (p.value, 0.5f, 1e-6f);
    p.setVal (0.0f, obsValueChanged);   // retargeted mid-way, from where it stands
    EXPECT_NEAR (p.fadeStart, 0.5f, 1e-6f);
    EXPECT_EQ (p.fadeTarget, 0.0f);
    // A new target does not start the second afresh: the counter stays at 22050 of 44100.
    EXPECT_EQ (p.fadeCounter, 22050);

    // The current value cancels the fade and keeps the value.
    p.setVal (p.value, obsValueChanged);
    EXPECT_FALSE (p.fadeActive);
    EXPECT_NEAR (p.value, 0.5f, 1e-6f);

    // Without a fade, the value is set at once, notifying obsValueChanged whatever the caller asked.
    RecordingObserver obs;
    p.addObs (&obs);
    p.setVal (0.9f, obsSilent);
    EXPECT_EQ (p.value, 0.9f);
    EXPECT_EQ (obs.reasons(), std::vector<ObsReason> { obsValueChanged });
    // The observer lives on the stack and goes before the rig does, so it must be taken off the
    // parameter first.
    p.removeObs (&obs);
}

TEST (DmxChannelParam, OverrideWinsEveryRead)
{
    UniverseRig rig;
    auto& p = rig.channel (10);
    p.setVal (0.3f, obsValueChanged);
    // Index 9 is channel 10. Modulation adds to the value: 0.3 + 0.25 = 0.55.
    rig.universe->channelModulation[9] = 0.25f;
    EXPECT_FLOAT_EQ (p.getModulatedVal (0), 0.55f);

    DmxChMod mod;
    mod.overrideOn = true;
    mod.overrideVal = 128;
    mod.updateModified();
    rig.arrays.setChMod (9, mod);

    // Multiplied by the reciprocal rather than divided by 255, since the two may differ in the
    // last bit and the checks below are exact.
    const float expected = 128.0f * (1.0f / 255.0f);
    EXPECT_EQ (p.getUnmodulatedVal(), expected);
    EXPECT_EQ (p.getModulatedVal (0), expected);
    EXPECT_EQ (p.getModulatedNormVal (0), expected);
    EXPECT_FLOAT_EQ (rig.channel (11).getModulatedVal (0), 0.001f);   // a neighbour is not overridden

    // Cut to a byte, 300 would read as 44; it is held at 255 instead.
    mod.overrideVal = 300;          // a stored value beyond a byte reads as full scale
    rig.arrays.setChMod (9, mod);
    EXPECT_EQ (p.getModulatedVal (0), 1.0f);

    mod.overrideOn = false;
    rig.arrays.setChMod (9, mod);
    // The override only masks the value: 0.3 is still there once it is off.
    EXPECT_EQ (p.getUnmodulatedVal(), 0.3f);
}

TEST (DmxChannelParam, ColourTestsReadTheFunctionText)
{
    struct Case
    {
        const char* function;
        bool dimmable, red, green, blue;
    };
    // Without the dimmable flag the whole text must be the colour's name, in upper or lower case.
    // With it, a separate word is enough, either the name or its first letter, split at a space,
    // slash or hyphen. So "Blue/Green" is both colours, while "RGB" and "Rb" are none.
    const Case cases[] = {
        { "Red", false, true, false, false },          { "red 2", false, false, false, false },
        { "Red 2", true, true, false, false },         { "Dimmer R", true, true, false, false },
        { "R", false, false, false, false },           { "Colour G", true, false, true, false },
        { "Blue/Green", true, false, true, true },     { "RGB", true, false, false, false },
        { "b-channel", true, false, false, true },     { "Rb", true, false, false, false },
        { "BLUE", false, false, false, true },         { "Pan", true, false, false, false },
    };
    UniverseRig rig;
    auto& p = rig.channel (1);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.function);
        p.functionName = c.function;
        p.dimmable = c.dimmable;
        EXPECT_EQ (p.isRed(), c.red);
        EXPECT_EQ (p.isGreen(), c.green);
        EXPECT_EQ (p.isBlue(), c.blue);
    }
}

// Channel parameters share a storage pool of their own: universes made and deleted in any order
// never hand one parameter's memory to another that is still alive.
TEST (DmxChannelParam, ParametersOfLiveUniversesStayApartWhileOthersComeAndGo)
{
    auto first = std::make_unique<UniverseRig> (5);   // more than one pool chunk
    UniverseRig kept (2);
    // Frees its storage while kept is alive, so that later may be given some of that memory again.
    first.reset();
    UniverseRig later (3);

    std::set<const DmxChannelParam*> seen;
    for (auto* rig : { &kept, &later })
        for (int i = 0; i < rig->universe->numChannels(); ++i)
        {
            auto* p = rig->universe->channels[(size_t) i];
            // insert() reports false for an address already seen, which would mean that two live
            // parameters share storage.
            ASSERT_TRUE (seen.insert (p).second) << i;
            ASSERT_EQ (p->channel, i + 1);
            // The kept universe is written first, so a later one overlapping it would turn a 0.25
            // into 0.75, which the last loop looks for.
            p->setVal (rig == &kept ? 0.25f : 0.75f, obsValueChanged);
        }
    for (int i = 0; i < kept.universe->numChannels(); ++i)
        ASSERT_EQ (kept.universe->channels[(size_t) i]->value, 0.25f) << i;
}

TEST (DmxSpeedParam, ShowsTheTempoItGives)
{
    UniverseRig rig;
    auto& speed = *rig.universe->speedParam;
    // The speed multiplies a tempo of 120: 1.1 gives 132. From 0.95 to 1.05, both ends included,
    // the tempo itself is shown in brackets. Just outside, 0.9499 * 120 = 113.99 shows as 114.
    const std::pair<float, const char*> cases[] = {
        { 0.95f, "[120 bpm]" }, { 1.0f, "[120 bpm]" }, { 1.05f, "[120 bpm]" }, { 0.9499f, "114 bpm" }, { 1.0501f, "126 bpm" },
        { 1.1f, "132 bpm" },    { 0.5f, "60 bpm" },    { 4.0f, "480 bpm" },
    };
    for (auto [v, text] : cases)
        EXPECT_EQ (speed.convertNormValToDispVal (v, false), text) << v;

    // The text is divided by the tempo, with or without its unit: 132 / 120 = 1.1, and 150 / 100 =
    // 1.5 further down.
    EXPECT_FLOAT_EQ (speed.convertDispValToNormVal ("132"), 1.1f);
    speed.tempo = 100.0f;
    EXPECT_EQ (speed.convertNormValToDispVal (1.0f, false), "[100 bpm]");
    EXPECT_FLOAT_EQ (speed.convertDispValToNormVal ("150 bpm"), 1.5f);
}

TEST (StlFollower, AttackSetsTimeCoefficientAndFloor)
{
    // The tolerance is relative, one millionth of the expected value, because the floors are as
    // small as 10^-4.8.
    const auto near = [] (float a, double b) { EXPECT_NEAR (a, b, std::abs (b) * 1e-6); };
    StlFollower f;
    near (f.floor, std::pow (10.0, -4.32));
    // Attack starts at 1, a time of 0.01 s: 1000 / 0.01 = 100000. Release starts at 0.06665 s:
    // 1000 / 0.06665 is about 15003.75.
    EXPECT_FLOAT_EQ (f.attackCoef, std::exp (-100000.0f / 44100.0f));
    EXPECT_FLOAT_EQ (f.releaseCoef, std::exp (-15003.75f / 44100.0f));

    // The present value changes nothing, not even a disturbed floor.
    f.floor = 0.5f;
    // Setting the attack it already has returns without recomputing, so the disturbed floor stays
    // until a different attack is set.
    f.setAttack (1.0f);
    EXPECT_EQ (f.floor, 0.5f);

    f.setAttack (0.0f);
    EXPECT_FLOAT_EQ (f.attackTime, 0.001f);
    // The floors checked here fit an exponent of -4.8 + 0.48 * attack: -4.8 at 0, -4.32 at 1, and
    // 0 at 10, where the floor is 1.
    near (f.floor, std::pow (10.0, -4.8));
    EXPECT_FLOAT_EQ (f.attackCoef, std::exp (-1000.0f / (44100.0f * 0.001f)));

    f.setAttack (10.0f);
    EXPECT_FLOAT_EQ (f.floor, 1.0f);
    EXPECT_FLOAT_EQ (f.attackTime, 0.1f);

    f.setAttack (1.0f);
    near (f.floor, std::pow (10.0, -4.32));

    // Zero still gives a time above zero, which keeps the division in the coefficient finite.
    f.setRelease (0.0f);
    EXPECT_FLOAT_EQ (f.releaseTime, 0.0001333f);
    f.setRelease (100.0f);
    EXPECT_FLOAT_EQ (f.releaseTime, 0.1333f);
    EXPECT_FLOAT_EQ (f.releaseCoef, std::exp (-1000.0f / (44100.0f * 0.1333f)));
}
