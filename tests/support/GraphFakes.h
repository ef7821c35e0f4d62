#pragma once

#include "framework/framework.h"

#include <string>
#include <vector>

// Records every notification it receives.
struct RecordingObserver : Observer
{
    struct Call
    {
        Observable* source;
        ObsReason reason;
    };

    void changed (Observable* source, ObsReason reason) override { calls.push_back ({ source, reason }); }

    std::vector<ObsReason> reasons() const
    {
        std::vector<ObsReason> r;
        for (auto& c : calls)
            r.push_back (c.reason);
        return r;
    }

    std::vector<Call> calls;
};

// A module with one pin of each kind. Its mono input reports `reportedLatency` (or, when
// `passThrough` is set, pushes on through its mono output with `ownDelay` added); it logs
// connection events and clock updates.
class FakeModule : public ADspModule
{
public:
    explicit FakeModule (CompoundModule* parent, const juce::String& name = "Fake", int32_t id = 9999)
        : ADspModule (id, name, 44100.0, parent)
    {
        monoIn = new InputPinM (this, "In", &FakeModule::processMono, false);
        addInput (monoIn);
        stereoIn = new InputPinS (this, "St In", &FakeModule::processStereo, false);
        addInputS (stereoIn);
        monoOut = new OutputPinM (this, "Out", false);
        addOutput (monoOut);
        stereoOut = new OutputPinS (this, "St Out", false);
        addOutputS (stereoOut);
    }

    uint32_t processMono (float* block, int n, uint32_t latency, bool flag)
    {
        ++monoCalls;
        lastN = n;
        lastLatency = latency;
        if (passThrough)
            return monoOut->push (block, n, latency + ownDelay, flag);
        return reportedLatency;
    }

    uint32_t processStereo (float* left, float* right, int n, uint32_t latency, bool flag)
    {
        ++stereoCalls;
        lastN = n;
        lastLatency = latency;
        return reportedLatency;
    }

    void monoInputConnected (InputPinM* p) override { events.push_back ("connected " + p->name.toStdString()); }
    void monoInputDisconnected (InputPinM* p) override { events.push_back ("disconnected " + p->name.toStdString()); }
    void stereoInputConnected (InputPinS* p) override { events.push_back ("connected " + p->name.toStdString()); }
    void stereoInputDisconnected (InputPinS* p) override { events.push_back ("disconnected " + p->name.toStdString()); }

    void updateParams (int n) override { updates.push_back (n); }
    void reset() override { ++resets; }

    InputPinM* monoIn;
    InputPinS* stereoIn;
    OutputPinM* monoOut;
    OutputPinS* stereoOut;

    uint32_t reportedLatency = kNoLatency;
    bool passThrough = false;
    uint32_t ownDelay = 0;
    int monoCalls = 0, stereoCalls = 0, lastN = -1, resets = 0;
    uint32_t lastLatency = 0;
    std::vector<std::string> events;
    std::vector<int> updates;
};

// A root compound as the processor makes it: name "Pellaro", 44100 Hz, additive modulation on.
struct RootFixture
{
    CompoundModule root { "Pellaro", 44100, nullptr, true };
};
