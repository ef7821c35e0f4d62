/*
 * Runs two step sequencers off the global sample position. In both, process only watches the
 * trigger input and records when it fired, updateParams turns the time parameters into a step
 * length in samples, and tick derives the current step from the clock and sends one constant value
 * per block. No step counter is advanced, so a jump of the clock moves the sequence with it.
 * StepSeq sends parameter values, while MelodySeq plays from arrays that generate fills inside the
 * tick.
 */
#include "modules/stepseq.h"

#include "framework/graph/GlobalClock.h"
#include "framework/graph/TypedParams.h"
#include "modules/ControlSupport.h"
#include "modules/FilterSupport.h"

#include <cmath>
#include <limits>

// The first flag of each row must stay 1: randomTone draws until it hits a member of the scale,
// and with a range of 1 the root is all it can draw. The table needs kScaleCount full rows for the
// same reason, since a missing one would be filled with zeros.
const Scale scales[kScaleCount] = {
    { "Major", { 1, 0, 1, 0, 1, 1, 0, 1, 0, 1, 0, 1 } },
    { "Minor", { 1, 0, 1, 1, 0, 1, 0, 1, 1, 0, 1, 0 } },
    { "MajPent", { 1, 0, 1, 0, 1, 0, 0, 1, 0, 1, 0, 0 } },
    { "MinPent", { 1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 0 } },
    { "Sen", { 1, 1, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0 } },
    { "Hirajoshi", { 1, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0 } },
    { "Spanish", { 1, 1, 0, 0, 1, 1, 0, 1, 1, 0, 1, 0 } },
};

const juce::StringArray ScaleNames = []
{
    juce::StringArray names;
    for (const auto& s : scales)
        names.add (s.name);
    return names;
}();

namespace steps
{
int indexAt (double pos, double length, int count)
{
    // Written as a negation so that a length that is not a number also gives step 0.
    if (! (length > 0.0) || count <= 0)
        return 0;
    // In double the quotient never wraps as a 32-bit one would on long runs of short steps.
    const double k = std::fmod (std::floor (pos / length), (double) count);
    // With 8 steps of 4800 samples, position 43200 is step 9 of the run and so index 1. The clamp
    // turns the negative remainder of a negative position into 0.
    return std::clamp ((int) k, 0, count - 1);
}

// The flag armed is set by firing and blocks further firing until a sample at or below the level
// clears it.
bool Trigger::scan (const float* x, int n, ADspParam* level)
{
    if (armed)
    {
        for (int i = 0; i < n; ++i)
            if (level->getModulatedVal (i) >= x[i])
                armed = false;
        // The block that clears the flag never fires itself: at level 0.5, a block of 0.2, 0.9
        // only clears it, and a next block starting at 0.9 fires at its first sample.
        return false;
    }
    for (int i = 0; i < n; ++i)
        if (! (level->getModulatedVal (i) >= x[i]))
        {
            armed = true;
            time = (double) (uint64_t) clockInst->samplePosition.load() + i;
            return true;
        }
    return false;
}

double position (const InputPinM* trig, double triggerTime)
{
    const double pos = (double) (uint64_t) clockInst->samplePosition.load();
    // With a trigger at 48000, clock 48512 gives 512; a clock set back to 100 gives 100 instead of
    // a negative position.
    if (trig->source != nullptr && pos >= triggerTime)
        return pos - triggerTime;
    return pos;
}
} // namespace steps

namespace
{
// ms x 0.001 x rate x multiplier, in double.
float stepLengthOf (ADspParam* ms, double rate, ADspParam* mult)
{
    // 100 ms at 48000 Hz with a multiplier of 0.5 gives 2400 samples.
    return (float) ((double) ms->getModulatedVal (0) * 0.001 * rate * (double) mult->getModulatedVal (0));
}

TimeParam* makeStepTime (ADspModule* m)
{
    auto* p = new TimeParam (m, "StepTime", 0.1f, std::numeric_limits<float>::max(), 100.0f, true);
    p->helpKey = "StepSeqE";
    return p;
}
} // namespace

//==============================================================================
StepSeq::StepSeq (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* p, int count)
    : ADspModule (moduleId, moduleName, rate, p), numSteps (std::max (count, 1))
{
    className = "StepSeq";
    addInput (trig = new InputPinM (this, "Trig", &StepSeq::process, false));
    addOutput (out = new OutputPinM (this, "Out", false));
    addParam (trigLevel = new ADspParam (this, "TrigLvl", 0.0f, 1.0f, 0.5f, false, true));
    addParam (stepTime = makeStepTime (this));
    stepTime->setRange (0.0f, 10000.0f);
    constexpr float whole = std::numeric_limits<float>::max();
    // Step k starts with the value k - 1, so an untouched sequencer sends 0, 1, 2 and so on.
    // numSteps is at least 1, which keeps index 0 valid for currentStep.
    for (int k = 1; k <= numSteps; ++k)
    {
        auto* s = new ADspParam (this, "Step " + juce::String (k), -whole, whole, (float) (k - 1), false, true);
        s->setRange (-1000.0f, 1000.0f);
        s->helpKey = "StepSeqA";
        stepParams.push_back (s);
        addParam (s);
    }
    addParam (clockMult = new ADspParam (this, "ClockMult", 0.01f, 100000.0f, 1.0f, false, true));

    helpKey = "StepSeq";
    trig->helpKey = "StepSeqB";
    out->helpKey = "StepSeqC";
    trigLevel->helpKey = "StepSeqD";
    filtermodules::joinSlowClock (this);
    reset();
}

StepSeq::~StepSeq()
{
    filtermodules::leaveClock (this);
}

// The step length stays 0 until the next updateParams, and indexAt answers the first step for it.
void StepSeq::reset()
{
    trigger = {};
    stepLength = 0.0f;
}

void StepSeq::updateParams (int)
{
    stepLength = stepLengthOf (stepTime, sampleRate, clockMult);
}

int StepSeq::currentStep() const
{
    return steps::indexAt (steps::position (trig, trigger.time), stepLength, numSteps);
}

// Step and value are read once at the start of the block, so a step boundary inside a block is
// heard from the next block on.
void StepSeq::tick (int n)
{
    control::sendConstant (out, stepParams[(size_t) currentStep()]->getModulatedVal (0), n);
}

uint32_t StepSeq::process (float* block, int n, uint32_t latency, bool)
{
    if (n <= 0)
        return latency;
    trigger.scan (block, n, trigLevel);
    return 0;
}

//==============================================================================
MelodySeq::MelodySeq (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* p)
    : ADspModule (moduleId, moduleName, rate, p)
{
    className = "MelodySeq";
    // Steps that no generation reached yet send the period of a rest.
    stepPeriod.fill (kRestPeriodMs);
    stepHasNote.fill (true);
    addInput (trig = new InputPinM (this, "Trig", &MelodySeq::process, false));
    addOutput (period = new OutputPinM (this, "Period", false));
    addOutput (gate = new OutputPinM (this, "Gate", false));

    addParam (trigLevel = new ADspParam (this, "TrigLvl", 0.0f, 1.0f, 0.5f, false, true));
    addParam (stepTime = makeStepTime (this));
    addParam (scale = new EnumParam (this, "Scale", ScaleNames));
    addParam (randomize = new ADspParam (this, "Randomize", 0.0f, 1.0f, 0.0f, false, true));
    addParam (density = new ADspParam (this, "Density", 0.0f, 1.0f, 0.0f, false, true));
    addParam (octaveParam = new IntegerParam (this, "Octave", 0.0f, 9.0f, 3.0f, false));
    addParam (rangeParam = new IntegerParam (this, "Range", 0.0f, 120.0f, 24.0f, false));
    stepTime->setRange (0.0f, 10000.0f);
    addParam (clockMult = new ADspParam (this, "ClockMult", 0.01f, 100000.0f, 1.0f, false, true));
    addParam (numStepsParam = new IntegerParam (this, "NumSteps", 0.0f, (float) kMaxSteps, (float) kMaxSteps, false));
    addParam (mainNote = new IntegerParam (this, "MainNote", 1.0f, 12.0f, 0.0f, false));
    // From here on a new main note reaches changed; the destructor takes the observer off again
    // before the module goes.
    mainNote->addObs (this);
    addParam (mainChance = new IntegerParam (this, "MainChance", 0.0f, 100.0f, 0.0f, false));
    addParam (gateWidth = new PercentParam (this, "GateWidth", 1.0f));

    helpKey = "StepSeq";
    trig->helpKey = "StepSeqB";
    period->helpKey = "StepSeqC";
    trigLevel->helpKey = "StepSeqD";
    filtermodules::joinSlowClock (this);
    reset();
}

MelodySeq::~MelodySeq()
{
    mainNote->removeObs (this);
    filtermodules::leaveClock (this);
}

// Only asks for a new melody, which the next tick draws. The closing updateParams replaces the
// zero step length and refreshes octave, range and numSteps, which generate depends on, so the
// parameters must exist before this is called.
void MelodySeq::reset()
{
    regenerate = true;
    stepHasNote.fill (true);
    trigger = {};
    stepLength = 0.0f;
    updateParams (0);
}

void MelodySeq::updateParams (int)
{
    octave = (int) octaveParam->getModulatedVal (0);
    range = (int) rangeParam->getModulatedVal (0);
    // The parameter can be 0. At least one step is kept, and no more than the per-step arrays
    // hold.
    numSteps = std::clamp ((int) numStepsParam->getModulatedVal (0), 1, kMaxSteps);
    stepLength = stepLengthOf (stepTime, sampleRate, clockMult);
}

void MelodySeq::changed (Observable* source, ObsReason)
{
    if (source != mainNote)
        return;
    const int note = (int) mainNote->getModulatedVal (0);
    // A notification that leaves the whole-number note unchanged must not replace the melody. The
    // draw itself is left to the tick, because this can run on another thread.
    if (note != lastMainNote.load())
    {
        lastMainNote = note;
        regenerate = true;
    }
}

uint32_t MelodySeq::process (float* block, int n, uint32_t latency, bool)
{
    if (n <= 0)
        return latency;
    trigger.scan (block, n, trigLevel);
    return 0;
}

void MelodySeq::tick (int n)
{
    const double pos = steps::position (trig, trigger.time);
    currentStep = steps::indexAt (pos, stepLength, numSteps);
    const float width = gateWidth->getModulatedVal (0);
    // Samples elapsed within the current step; the test keeps fmod from dividing by zero.
    const double phase = stepLength > 0.0f ? std::fmod (pos, (double) stepLength) : 0.0;

    // Looks one block ahead for the return to step 0. With 8 steps of 4800 and blocks of 512,
    // position 38000 is in step 7 and 38512 is in step 0 again, so the draw happens in this tick.
    // A run of one step never wraps, as currentStep is then 0 throughout.
    const bool wraps = steps::indexAt (pos + n, stepLength, numSteps) == 0 && currentStep != 0
        && randomize->getModulatedVal (0) > 0.5f;
    if (regenerate.load() || wraps)
        generate();

    const auto k = (size_t) currentStep;
    control::sendConstant (period, stepPeriod[k], n);
    // With a width of 0.5 and a step of 4800 samples, a block starting 1200 samples in sends 1 and
    // one starting at 2400 sends 0.
    const bool open = stepHasNote[k] && stepLength > 0.0f && (float) (phase / (double) stepLength) < width;
    control::sendConstant (gate, open ? 1.0f : 0.0f, n);
}

float MelodySeq::periodOfNote (int m)
{
    const float k = 1.0f / 12.0f;
    const float exponent = (float) (m - 9) * k;
    // 13.75 Hz is note 9, hence the offset: note 69 is 5 octaves up, 13.75 x 32 = 440 Hz, about
    // 2.27 ms.
    return (float) (1000.0 / (std::exp2 ((double) exponent) * 13.75));
}

// Finds the c-th member of the scale, counting from 1: in Major, c = 3 gives semitone 4. When the
// scale has fewer members the last one is used, so MajPent with c = 12 gives 9.
int MelodySeq::mainTone (const Scale& s, int c)
{
    int tone = 0;
    int found = 0;
    for (int semitone = 0; semitone < 12 && found < c; ++semitone)
        if (s.flags[semitone] != 0)
        {
            tone = semitone;
            ++found;
        }
    // Whole octaves only: a range of 24 chooses between two, while 18 leaves just the lowest.
    if (range > 12)
        tone += 12 * (random.next() % (range / 12));
    return tone;
}

int MelodySeq::randomTone (const Scale& s)
{
    // A range of 0 would make the remainder below a division by zero.
    if (range <= 0)
        return 0;
    for (;;) // every scale holds its root, so a draw lands in it soon
    {
        const int r = random.next() % range;
        if (s.flags[r % 12] != 0)
            return r;
    }
}

void MelodySeq::generate()
{
    // Cleared before the draw, so that a main note changed meanwhile sets it again and the next
    // tick draws once more.
    regenerate = false;
    randomize->setVal (0.0f, obsValueChanged);
    const auto& s = scales[std::clamp (scale->indexOfValue (scale->getModulatedVal (0)), 0, kScaleCount - 1)];
    const int d = (int) (density->getModulatedVal (0) * 100.0f);
    const int chance = (int) mainChance->getModulatedVal (0);
    const int c = (int) mainNote->getModulatedVal (0);

    // A rest repeats the period of the note before it, so the pitch output holds still while the
    // gate is closed; rests ahead of the first note get the rest period.
    float lastPeriod = kRestPeriodMs;
    for (int i = 0; i < numSteps; ++i)
    {
        const auto k = (size_t) i;
        // Draws of 0 .. d keep the step a note: 51 of 100 values at a density of 0.5. From 99 up
        // every step is a note, and at 100 no number is drawn. The melody a seed gives depends on
        // the number and order of these draws.
        if (d <= 99 && random.next() % 100 > d)
        {
            stepHasNote[k] = false;
            stepPeriod[k] = lastPeriod;
            continue;
        }
        int tone;
        // The test for 0 is needed because a draw of 0 would otherwise still pass.
        if (chance > 0 && random.next() % 100 <= chance)
            tone = mainTone (s, c);
        else
            tone = randomTone (s);
        // Octave 3 with tone 9 is note 45, 110 Hz, a period of about 9.09 ms.
        lastPeriod = stepPeriod[k] = periodOfNote (octave * 12 + tone);
        stepHasNote[k] = true;
    }
}
