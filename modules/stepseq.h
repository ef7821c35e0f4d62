#pragma once

#include "framework/graph/ADspModule.h"
#include "modules/Random31.h"

#include <array>
#include <atomic>
#include <cstdint>

class EnumParam;
class IntegerParam;
class PercentParam;
class TimeParam;

// A scale: its name and, per semitone above the root, whether the semitone belongs to it.
struct Scale
{
    char name[30];
    uint8_t flags[12];
};

constexpr int kScaleCount = 7;
extern const Scale scales[kScaleCount];
// The names of `scales`, in the same order: the entries of a melody's "Scale".
extern const juce::StringArray ScaleNames;

// Where the global sample position stands in a run of equal steps, shared by the sequencers.
namespace steps
{
// The step (0 .. count - 1) holding position pos; the first while the length is not positive.
// Exact for any position a 64-bit clock reaches, however short the steps.
int indexAt (double pos, double length, int count);

// The trigger of a "Trig" input: it fires at the first sample above the level (or not a number)
// and is armed again only by a later block that comes back to or below the level.
struct Trigger
{
    // Scans a block; true when it fired, with the global position of the firing sample in time.
    bool scan (const float* x, int n, ADspParam* level);

    bool armed = false;
    double time = 0.0;
};

// The global position as the sequencers count it: from the last trigger while "Trig" has a
// source and the clock is not behind the trigger, else absolute.
double position (const InputPinM* trig, double triggerTime);
} // namespace steps

// Sends the value of the current step ("Step 1" .. "Step N") at "Out", constant over each block.
// Steps last "StepTime" x "ClockMult" and follow the global clock; a trigger at "Trig" restarts
// the run at the first step. 8, 16 or 32 steps (ids 136, 137, 138).
class StepSeq : public ADspModule
{
public:
    StepSeq (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent, int steps);
    ~StepSeq() override;

    void tick (int n) override;
    bool needsTick() override { return true; }
    void reset() override;
    void updateParams (int n) override;

    uint32_t process (float* block, int n, uint32_t latency, bool flag);

    // The step sent by the next tick, 0-based.
    int currentStep() const;

    const int numSteps;
    float stepLength = 0.0f;
    steps::Trigger trigger;

    InputPinM* trig;
    OutputPinM* out;
    ADspParam* trigLevel;
    TimeParam* stepTime;
    ADspParam* clockMult;
    std::vector<ADspParam*> stepParams;
};

// A random melody from a scale: per step the period of its note in ms at "Period" and a gate at
// "Gate" (1 for the first "GateWidth" of a note step, 0 on rests). A new melody is drawn after a
// reset, a change of "MainNote", or at the wrap to the first step while "Randomize" is above 0.5.
// Up to 128 steps (ids 172, 173, 174 and 181 differ only in name).
class MelodySeq : public ADspModule, public Observer
{
public:
    static constexpr int kMaxSteps = 128;
    static constexpr float kRestPeriodMs = 5.0f;

    MelodySeq (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);
    ~MelodySeq() override;

    void tick (int n) override;
    bool needsTick() override { return true; }
    void reset() override;
    void updateParams (int n) override;
    void changed (Observable* source, ObsReason reason) override;

    uint32_t process (float* block, int n, uint32_t latency, bool flag);

    // Draws a new melody over the first numSteps steps.
    void generate();
    // Restarts the module's own generator, so a melody can be drawn again.
    void seed (uint64_t s) { random.seed (s); }

    // The period in ms of MIDI note m (note 69 is 440 Hz).
    static float periodOfNote (int m);

    const int maxSteps = kMaxSteps;
    int numSteps = kMaxSteps;
    float stepLength = 0.0f;
    steps::Trigger trigger;
    int octave = -1;
    int range = -1;
    // Written by `changed` on any thread, read by the tick.
    std::atomic<int> lastMainNote { 1 };
    std::atomic<bool> regenerate { true };
    int currentStep = 0;
    std::array<float, kMaxSteps> stepPeriod;
    std::array<bool, kMaxSteps> stepHasNote;

    InputPinM* trig;
    OutputPinM* period;
    OutputPinM* gate;
    ADspParam* trigLevel;
    TimeParam* stepTime;
    EnumParam* scale;
    ADspParam* randomize;
    ADspParam* density;
    IntegerParam* octaveParam;
    IntegerParam* rangeParam;
    ADspParam* clockMult;
    IntegerParam* numStepsParam;
    IntegerParam* mainNote;
    IntegerParam* mainChance;
    PercentParam* gateWidth;

private:
    int mainTone (const Scale& s, int c);
    int randomTone (const Scale& s);

    Random31 random;
};
