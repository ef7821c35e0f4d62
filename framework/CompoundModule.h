#pragma once

#include "framework/ADspModule.h"

#include <mutex>

class DestBus;
class HostInfo;
class StringParam;

// A module that owns a graph of modules. The root compound (no parent) is the engine's hub: it owns
// the parameter clock and the host-information record, the MIDI receivers and MIDI-mapped
// parameters, the "Error" status parameter and the mutex the audio thread holds while it runs the
// graph.
class CompoundModule : public ADspModule, public Observer
{
public:
    static constexpr int32_t kModuleId = 20002;

    CompoundModule (const juce::String& name, int sampleRate, CompoundModule* parent, bool additiveModulation);
    ~CompoundModule() override;

    // Destroys every module (no connection is undone first: the graph goes as a whole).
    void deleteAllModules();
    // Creates the root's sink once (stereo: one input "In"; else "In L" and "In R").
    void createDestBus (bool stereo);
    void addMidiReceiveModule (MidiReceiver* receiver) { midiReceivers.push_back (receiver); }

    void setSampleRate (long rate) override;
    void tick (int n) override;
    bool needsTick() override { return true; }
    void backgroundTasks() override;
    void postLoad() override;
    void reset() override;
    void resetLatencyCalc() override;
    void updateParams (int) override {}
    void changed (Observable* source, ObsReason reason) override;

    std::vector<ADspModule*> modules;
    std::vector<ADspModule*> tickModules;
    StringParam* errorParam = nullptr;
    ParamClock* paramClock = nullptr;
    HostInfo* hostInfo = nullptr;
    DestBus* destBus = nullptr;
    std::vector<MidiReceiver*> midiReceivers;
    std::vector<ADspParam*> ccParams;
    std::vector<ADspParam*> nrpnParams;
    int32_t algorithmVersion = 13;
    bool additiveModulation;
    bool prepared = false;
    std::mutex graphMutex;
};
