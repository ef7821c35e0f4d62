#pragma once

#include "modules/ControlSource.h"
#include "modules/Modulator.h"

#include <memory>

class EnumParam;

// Control oscillators. Each steps through a wavetable and outputs "Min" + ("Max" - "Min") x the
// table value; the wave hangs from the top of the table, "Width" being its depth.

// The shapes of "Type": "Sine", "Square", "Triangle", "Saw Up", "Saw Dn".
EnumParam* addShapeParam (ADspModule* owner);

// The oscillators that read a double-precision table one entry at a time, an entry every
// `samplesPerStep` samples: "Width" sets the depth and "Type" the shape.
class SteppedOscillator : public ControlSource
{
public:
    const Modulator& record() const { return *osc; }

protected:
    SteppedOscillator (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);

    // The record with its first table; `edgeRamp` becomes 1 only after that build.
    void createRecord();
    // "Width" and "Type" into the record (each rebuilds the table when it changed).
    void applyWidthAndShape();
    void render (float* block, int n, float min, float max) override;

    ADspParam* width = nullptr;
    EnumParam* type = nullptr;
    std::unique_ptr<Modulator> osc;
};

// Free-running at "Speed" Hz at the module's sample rate: a cycle of rate / "Speed" samples, over one
// table entry per sample while that is under 8000 entries, else over 8000 entries. "Phase" jumps to
// its place in the cycle when it changes.
class DspModulator : public SteppedOscillator
{
public:
    static constexpr int32_t moduleId = 10000;

    DspModulator (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);

    void reset() override;
    void updateParams (int) override;

private:
    ADspParam* speed;
    ADspParam* phase;
};

// A cycle of "Period" note units ("Unit") at its own "Tempo". The table only ever shrinks: a cycle
// shorter than the table cuts it to the cycle, a longer one steps through it more slowly.
class TempoModulator : public SteppedOscillator
{
public:
    static constexpr int32_t moduleId = 10003;

    TempoModulator (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);

    void reset() override;
    void updateParams (int) override;

private:
    ADspParam* tempo;
    EnumParam* unit;
    ADspParam* period;
    float lastTempo = 1.0f, lastUnit = 1.0f, lastPeriod = 1.0f;
};

// A cycle of "Period" ms (sped up by the lighting engine's oscillator speed), read at a fractional
// position: "Pulsewidth" shapes the wave, "Trig" rising through 0.5 restarts the cycle at "Phase",
// "Sync" puts it in step with the global sample clock at every update, "Interpolate" reads between
// entries and "Bandlimited" plays a band-limited "Saw Up" chosen by the frequency (other shapes keep
// their plain table). Table rebuilds happen in place on the audio thread, without allocating.
class DspModulator2 : public ControlSource
{
public:
    static constexpr int32_t moduleId = 10007;

    DspModulator2 (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);

    void reset() override;
    void updateParams (int) override;

    // "Trig": returns the latency for a probe and 0 for a block; pushes nothing.
    uint32_t process (float* block, int n, uint32_t latency, bool flag);

    const Modulator2& record() const { return *osc; }

protected:
    void render (float* block, int n, float min, float max) override;

private:
    ADspParam* period;
    ADspParam* width;
    ADspParam* phase;
    EnumParam* type;
    ADspParam* pulseWidth;
    EnumParam* sync;
    ADspParam* interpolate;
    ADspParam* bandLimited;
    float lastTrig = 0.0f;
    std::unique_ptr<Modulator2> osc;
};
