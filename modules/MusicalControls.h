#pragma once

#include "framework/graph/ADspModule.h"

class EnumParam;
class IntegerParam;

// Control sources that turn a musical or physical setting into a time in milliseconds (and a
// frequency) and send it at every slow update of the parameter clock as a constant block, usually
// into a time or frequency parameter of another module. They have no inputs.
class MusicalControl : public ADspModule
{
public:
    ~MusicalControl() override;

    void tick (int) override {}
    bool needsTick() override { return true; }
    void reset() override {}

protected:
    MusicalControl (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);
    // Joins the parameter clock's slow list; the constructors call it once pins and parameters stand.
    void joinClock();
};

// The length of "Length" note units ("Unit": 1/16 .. 1/2 of a beat) at "Tempo" or, whenever the
// host gives a tempo above 0, at the host's tempo, which "Tempo" then shows (within its range).
class TempoControl : public MusicalControl
{
public:
    TempoControl (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);
    void updateParams (int n) override;

    float lastTempo = 0.0f;
    float msecValue = 0.0f;
    uint32_t lastUnit = 0;
    uint32_t lastLength = 0;
    OutputPinM* msecOut;
    ADspParam* tempo;
    EnumParam* unit;
    IntegerParam* length;
};

// The period of "Freq" in milliseconds.
class FreqControl : public MusicalControl
{
public:
    FreqControl (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);
    void updateParams (int n) override;

    float lastFreq = 0.0f;
    OutputPinM* msecOut;
    ADspParam* freq;
};

// The period ("msec") and frequency ("Hz") of a note of the equal-tempered scale, "Note" C .. B in
// "Octave" 0 .. 9 (A in octave 3 is 110 Hz).
class NoteControl : public MusicalControl
{
public:
    NoteControl (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);
    void updateParams (int n) override;

    OutputPinM* msecOut;
    OutputPinM* hzOut;
    EnumParam* note;
    IntegerParam* octave;
    float hzValue = 0.0f;
    int32_t lastNote = -1;
    int32_t lastOctave = -1;
};
