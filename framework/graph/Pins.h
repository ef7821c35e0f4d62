#pragma once

#include "framework/graph/QObject.h"

#include <cstdint>
#include <vector>

class ADspModule;
class ADspParam;
class OutputPinM;
class OutputPinS;

// Result of a push or process call when no path leads to the destination bus.
constexpr uint32_t kNoLatency = 0xffffffffu;

// Process functions of module inputs. n is 1..64 samples, or 0 for the latency probe; latency is the
// delay accumulated upstream; the result is the smallest latency reported downstream or kNoLatency.
using MonoProcessFn = uint32_t (ADspModule::*) (float* block, int n, uint32_t latency, bool flag);
using StereoProcessFn = uint32_t (ADspModule::*) (float* left, float* right, int n, uint32_t latency,
                                                  bool flag);

// Common part of pins and parameters.
class ADspConnectable : public Observable, public Changeable
{
public:
    ADspConnectable (ADspModule* owner, const juce::String& name, bool visible, const juce::String& helpKey);

    juce::String name;
    juce::String helpKey;
    ADspModule* owner;
    bool visible;
    bool sleeping = false;
};

struct ModuleCallbackM
{
    ADspModule* module;
    MonoProcessFn process;
    bool operator== (const ModuleCallbackM&) const = default;
};

struct ModuleCallbackS
{
    ADspModule* module;
    StereoProcessFn process;
    bool operator== (const ModuleCallbackS&) const = default;
};

// A connected parameter; the output pin calls its processSample.
struct ParamCallback
{
    ADspParam* param;
    bool operator== (const ParamCallback&) const = default;
};

class InputPinM : public QObject, public ADspConnectable
{
public:
    InputPinM (ADspModule* owner, const juce::String& name, MonoProcessFn process, bool visible);

    // Takes a process function of the owner's own class: new InputPinM (this, "In", &Mine::processIn, false).
    template <class M>
    InputPinM (ADspModule* owner, const juce::String& name,
               uint32_t (M::*fn) (float*, int, uint32_t, bool), bool visible)
        : InputPinM (owner, name, static_cast<MonoProcessFn> (fn), visible)
    {
    }

    // An input has at most one source: a new one first disconnects the old one.
    virtual void setSource (OutputPinM* out);
    virtual void disconnectSource();

    // Feeds one block into the owner's process function with latency 0 (the processor's entry into
    // the graph and the latency probe).
    virtual uint32_t processSample (float* block, int n);

    ModuleCallbackM callback() const { return { owner, process }; }

    OutputPinM* source = nullptr;
    MonoProcessFn process;
};

class InputPinS : public QObject, public ADspConnectable
{
public:
    InputPinS (ADspModule* owner, const juce::String& name, StereoProcessFn process, bool visible);

    template <class M>
    InputPinS (ADspModule* owner, const juce::String& name,
               uint32_t (M::*fn) (float*, float*, int, uint32_t, bool), bool visible)
        : InputPinS (owner, name, static_cast<StereoProcessFn> (fn), visible)
    {
    }

    virtual void setSource (OutputPinS* out);
    virtual void disconnectSource();
    virtual uint32_t processSample (float* left, float* right, int n);

    ModuleCallbackS callback() const { return { owner, process }; }

    OutputPinS* source = nullptr;
    StereoProcessFn process;
};

class OutputPinM : public QObject, public ADspConnectable
{
public:
    OutputPinM (ADspModule* owner, const juce::String& name, bool visible);

    // A parameter handed over as a plain input is connected as a parameter.
    void connectTo (InputPinM* in);
    void connectTo (ADspParam* p);
    void disconnectFrom (InputPinM* in);

    // Pushes one block to every connected input in connection order, then to every parameter (with
    // latency 0). Returns the smallest latency below 1000000 that an input reported, else kNoLatency.
    uint32_t push (float* block, int n, uint32_t latency, bool flag);

    std::vector<ModuleCallbackM> moduleCallbacks;
    std::vector<ParamCallback> paramCallbacks;
    std::vector<InputPinM*> inputs;
    std::vector<ADspParam*> params;
};

class OutputPinS : public QObject, public ADspConnectable
{
public:
    OutputPinS (ADspModule* owner, const juce::String& name, bool visible);

    void connectTo (InputPinS* in);
    void disconnectFrom (InputPinS* in);

    uint32_t push (float* left, float* right, int n, uint32_t latency, bool flag);

    std::vector<ModuleCallbackS> moduleCallbacks;
    std::vector<InputPinS*> inputs;
};
