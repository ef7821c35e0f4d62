#pragma once

#include "framework/graph/ADspModule.h"
#include "modules/OnePole.h"

class EnumParam;
class IntegerParam;

// Modules that turn incoming MIDI into control signals. They take MIDI as receivers of the root
// compound (on the audio thread, from the MIDI stage) and send their outputs in `tick`, once per
// 64-sample sub-block. Data bytes are masked to 7 bits.
class MidiModule : public ADspModule, public MidiReceiver
{
public:
    ~MidiModule() override;

    bool needsTick() override { return true; }
    bool canDoProgramChange() override { return false; }

    // "Channel": "Any", "1" .. "16".
    EnumParam* channel = nullptr;

protected:
    MidiModule (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);
    // Whether the status byte's channel passes "Channel".
    bool channelPasses (uint8_t status);
    // Joins the parameter clock's slow list once the parameters stand.
    void joinClock();

private:
    CompoundModule* root;
};

// Follows one controller number: "Out" is the controller's value mapped onto "Min".."Max" and
// smoothed with the time constant "Smooth" (0: no smoothing).
class MidiController : public MidiModule
{
public:
    MidiController (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);

    bool canDoNotes() override { return false; }
    bool canDoControllers() override { return true; }
    bool processMidiMessage (uint8_t status, uint8_t data1, uint8_t data2, uint32_t position, bool force) override;

    void tick (int n) override;
    void reset() override {}
    void updateParams (int) override;

    OutputPinM* out;
    IntegerParam* controller;
    ADspParam* minParam;
    ADspParam* maxParam;
    ADspParam* smooth;
    float current = 0.0f;
    float target = 0.0f;
    float smoothCoef = 1.0f;
    float lastSmooth = -1.0f;
};

// Monophonic notes: "Gate" carries the velocity of the note being played (0 when none is), "Freq"
// its frequency after the glide ("Legato") and the smoothed pitch bend ("Pitchbend" semitones,
// "Smooth"), "Period" that frequency's period in ms. The newest note wins; the gate closes when
// the count of held notes returns to 0.
class MidiNote : public MidiModule
{
public:
    MidiNote (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);

    bool canDoNotes() override { return true; }
    bool canDoControllers() override { return false; }
    bool processMidiMessage (uint8_t status, uint8_t data1, uint8_t data2, uint32_t position, bool force) override;

    void tick (int n) override;
    void reset() override;
    void updateParams (int) override;

    OutputPinM* gateOut;
    OutputPinM* freqOut;
    OutputPinM* periodOut;
    ADspParam* legato;
    IntegerParam* pitchbend;
    ADspParam* smooth;
    float gate = 0.0f;
    float glideFreq = 440.0f;
    float noteFreq = 440.0f;
    int32_t heldNotes = 0;
    float bend = 1.0f;
    float bendTarget = 1.0f;
    float smoothCoef = 1.0f;
    float lastSmooth = -1.0f;
    float legatoCoef = 1.0f;
    float lastLegato = -1.0f;
};
