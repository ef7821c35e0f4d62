#pragma once

#include "framework/graph/ADspModule.h"
#include "framework/graph/ADspParam.h"

#include <array>
#include <atomic>

class EnumParam;
class HostInfo;

// Whether the "Time" displays of every range display show note values at the host's tempo: the
// state of the last "HostSync" that changed it. Process-wide.
inline std::atomic<bool> rdSyncToHost { false };

// A note value and its length at tempo T: K / T milliseconds.
struct NoteValue
{
    const char* label;
    float k;
};
inline constexpr std::array<NoteValue, 16> noteValues { {
    { "1/32", 7500 }, { "1/16 t", 10000 }, { "3/64", 11250 }, { "1/16", 15000 }, { "1/8 t", 20000 },
    { "3/32", 22500 }, { "1/8", 30000 }, { "1/4 t", 40000 }, { "3/16", 45000 }, { "1/4", 60000 },
    { "1/2 t", 80000 }, { "3/8", 90000 }, { "1/2", 120000 }, { "1/1 t", 160000 }, { "3/4", 180000 },
    { "1 bar", 240000 },
} };

// The row of the shortest note value at least as long as v ms at the tempo; "1 bar" when v is 0 or
// less or longer than a bar.
int noteValueRow (float v, float tempo);

// "Value" of a range display: shown through the display range in the display unit, and read back
// from typed text, so that a shown text typed back gives the value shown: "1.50s" is 1500 ms,
// "10.0 kHz" 10000 Hz and, while "Time" shows note values, "1/4" a quarter note at the host's tempo.
// Numbers are read in the C locale whatever the process's locale says; text without a finite number
// counts as 0.
class RangeDisplayParam : public ADspParam
{
public:
    enum Unit : int32_t
    {
        floatUnit,
        intUnit,
        timeUnit,
        decibelUnit,
        percentUnit,
        hertzUnit
    };

    RangeDisplayParam (ADspModule* owner, const juce::String& name);

    float convertDispValToNormVal (const juce::String& text) override;
    juce::String convertNormValToDispVal (float v, bool flag) override;

    // The note value shown for "Time" while synced (-1: none chosen yet); its label comes from the
    // table, so choosing one on the audio thread allocates nothing.
    std::atomic<int32_t> syncRow { -1 };
    std::atomic<int32_t> unit { percentUnit };
    std::atomic<float> dispMin { 0.0f };
    std::atomic<float> dispMax { 1.0f };
    std::atomic<float> syncTempo { 120.0f };   // the host tempo the note values are measured at
};

// A user value control: "Value" lies in "Out Min".."Out Max" and is shown mapped onto "Disp Min"..
// "Disp Max" in the unit of "Units". Every change of a watched parameter (and of the host tempo)
// sends the value on "out"; with host sync on and the unit "Time" it sends the length of the note
// value the display shows, and a tempo change rescales "Value" so that the same note value stays.
//
// `changed` runs on whichever thread changed a watched parameter. It only works out the value to
// send and leaves it (the latest wins); `tick` sends it on the audio thread at the next sub-block,
// so a change on the message thread never writes modulation blocks or runs modules downstream.
class RangeDisplay : public ADspModule, public Observer
{
public:
    static constexpr int32_t kModuleId = 162;

    RangeDisplay (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);
    ~RangeDisplay() override;

    void postLoad() override;
    void tick (int n) override;
    bool needsTick() override { return true; }
    void reset() override {}
    void updateParams (int) override {}
    void changed (Observable* source, ObsReason reason) override;

    EnumParam* units;
    EnumParam* hostSync;
    ADspParam* dispMinParam;
    ADspParam* dispMaxParam;
    ADspParam* outMinParam;
    ADspParam* outMaxParam;
    RangeDisplayParam* value;
    OutputPinM* out;
    std::atomic<int32_t> unitIndex { -1 };
    std::atomic<float> lastValue { -1.0f };
    std::atomic<float> tempo { 120.0f };
    HostInfo* hostInfo = nullptr;

private:
    bool observesHost = false;
    std::atomic<float> toSend { 0.0f };
    std::atomic<bool> sendPending { false };
};
