#pragma once

#include "framework/graph/DeferredChanges.h"
#include "framework/framework.h"

class DmxChannelArrays;
class DmxUniverse;

// The global lighting controls (grand master, preset fade times) and the editing front of the
// per-channel oscillator and sound-to-light settings: a change of a channel setting is written at
// once into every selected channel of each universe module of the same compound. While the editor
// copies a selection's settings into the parameters it sets loadingSelection, and the channel
// settings are then left alone. The grand master applies on any thread; any other change that
// arrives on another thread than the module's own (host automation, MIDI-learned controllers) is
// acted on in the next background pass, as file writes and group edits do not belong on the audio
// thread.
class GlobalDmx : public ADspModule, public Observer
{
public:
    static constexpr DspId kModuleId = 11002;

    // id is not used: the module id is always 11002. arrays: where the grand master goes (null =
    // the process-wide channel arrays).
    GlobalDmx (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent,
               DmxChannelArrays* arrays = nullptr);
    ~GlobalDmx() override;

    void reset() override {}
    void updateParams (int) override {}
    void changed (Observable* source, ObsReason reason) override;
    // Acts on the changes that came from other threads, in the order they came.
    void backgroundTasks() override;

    ADspParam* grandMasterParam;
    ADspParam* fadeUpParam;
    ADspParam* fadeDownParam;
    EnumParam* modTypeParam;
    PercentParam* modAmountParam;
    ADspParam* modPhaseParam;
    EnumParam* modSpeedParam;
    PercentParam* modShapeParam;
    EnumParam* stlFreqParam;
    ADspParam* stlGainParam;
    ADspParam* stlAttackParam;
    ADspParam* stlReleaseParam;
    EnumParam* stlDirParam;
    EnumParam* invertParam;
    EnumParam* autoplayBankParam;
    ADspParam* modTimeParam;
    EnumParam* enabledParam;

    bool loadingSelection = false;

private:
    void react (Observable* source);
    // Stores a fade time in the preset last applied and rewrites its bank file; false when no
    // preset has been applied.
    bool storeInCurrentPreset (const char* entry, float v);
    // Writes the setting of `source` into the selected channels of one universe.
    void applyToSelection (DmxUniverse& u, Observable* source, float v);
    void applyPhase (DmxUniverse& u, float v);

    DmxChannelArrays* arrays;
    DeferredChanges lateChanges;
};
