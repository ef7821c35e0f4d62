#include "framework/graph/Pins.h"

#include "framework/graph/ADspModule.h"
#include "framework/graph/ADspParam.h"

#include <algorithm>

namespace
{
template <typename T>
void eraseFirst (std::vector<T>& list, const T& item)
{
    auto it = std::find (list.begin(), list.end(), item);
    if (it != list.end())
        list.erase (it);
}

constexpr uint32_t kPushStart = 1000000;

// Results of kPushStart or more count as no path; the shortest path wins.
inline void keepShortest (uint32_t& shortest, uint32_t result)
{
    if (result != kNoLatency && result < shortest)
        shortest = result;
}
} // namespace

ADspConnectable::ADspConnectable (ADspModule* o, const juce::String& n, bool v, const juce::String& key)
    : name (n), helpKey (key), owner (o), visible (v)
{
}

//==============================================================================
InputPinM::InputPinM (ADspModule* o, const juce::String& n, MonoProcessFn fn, bool v)
    : ADspConnectable (o, n, v, "InputPinM"), process (fn)
{
    className = "InputPinM";
}

void InputPinM::setSource (OutputPinM* out)
{
    if (source != nullptr)
        disconnectSource();
    if (out != nullptr)
    {
        source = out;
        owner->monoInputConnected (this);
    }
}

void InputPinM::disconnectSource()
{
    if (source == nullptr)
        return;
    source->disconnectFrom (this);
    source = nullptr;
    owner->monoInputDisconnected (this);
}

uint32_t InputPinM::processSample (float* block, int n)
{
    return (owner->*process) (block, n, 0, false);
}

//==============================================================================
InputPinS::InputPinS (ADspModule* o, const juce::String& n, StereoProcessFn fn, bool v)
    : ADspConnectable (o, n, v, "InputPinS"), process (fn)
{
    className = "InputPinS";
}

void InputPinS::setSource (OutputPinS* out)
{
    if (source != nullptr)
        disconnectSource();
    if (out != nullptr)
    {
        source = out;
        owner->stereoInputConnected (this);
    }
}

void InputPinS::disconnectSource()
{
    if (source == nullptr)
        return;
    source->disconnectFrom (this);
    source = nullptr;
    owner->stereoInputDisconnected (this);
}

uint32_t InputPinS::processSample (float* left, float* right, int n)
{
    return (owner->*process) (left, right, n, 0, false);
}

//==============================================================================
OutputPinM::OutputPinM (ADspModule* o, const juce::String& n, bool v)
    : ADspConnectable (o, n, v, "OutputPinM")
{
    className = "OutputPinM";
}

void OutputPinM::connectTo (InputPinM* in)
{
    if (auto* p = dynamic_cast<ADspParam*> (in))
    {
        connectTo (p);
        return;
    }
    inputs.push_back (in);
    moduleCallbacks.push_back (in->callback());
    in->setSource (this);
}

void OutputPinM::connectTo (ADspParam* p)
{
    params.push_back (p);
    paramCallbacks.push_back (p->selfCallback);
    p->setSource (this);
}

void OutputPinM::disconnectFrom (InputPinM* in)
{
    if (auto* p = dynamic_cast<ADspParam*> (in))
    {
        eraseFirst (params, p);
        eraseFirst (paramCallbacks, p->selfCallback);
        return;
    }
    eraseFirst (inputs, in);
    eraseFirst (moduleCallbacks, in->callback());
}

uint32_t OutputPinM::push (float* block, int n, uint32_t latency, bool flag)
{
    uint32_t shortest = kPushStart;
    for (size_t i = 0; i < moduleCallbacks.size(); ++i)
    {
        const auto& cb = moduleCallbacks[i];
        keepShortest (shortest, (cb.module->*cb.process) (block, n, latency, flag));
    }
    for (size_t i = 0; i < paramCallbacks.size(); ++i)
        paramCallbacks[i].param->processSample (block, n, 0, flag);
    return shortest != kPushStart ? shortest : kNoLatency;
}

//==============================================================================
OutputPinS::OutputPinS (ADspModule* o, const juce::String& n, bool v)
    : ADspConnectable (o, n, v, "OutputPinS")
{
    className = "OutputPinS";
}

void OutputPinS::connectTo (InputPinS* in)
{
    inputs.push_back (in);
    moduleCallbacks.push_back (in->callback());
    in->setSource (this);
}

void OutputPinS::disconnectFrom (InputPinS* in)
{
    eraseFirst (inputs, in);
    eraseFirst (moduleCallbacks, in->callback());
}

uint32_t OutputPinS::push (float* left, float* right, int n, uint32_t latency, bool flag)
{
    uint32_t shortest = kPushStart;
    for (size_t i = 0; i < moduleCallbacks.size(); ++i)
    {
        const auto& cb = moduleCallbacks[i];
        keepShortest (shortest, (cb.module->*cb.process) (left, right, n, latency, flag));
    }
    return shortest != kPushStart ? shortest : kNoLatency;
}
