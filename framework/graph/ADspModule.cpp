/*
 * Keeps a module's pins and parameters in lists that the add functions fill and the destructor
 * empties by deleting what they point to. Sleep changes travel down the graph through the output
 * pins, each module passing them to the owners of the inputs it feeds. The parameter clock is
 * found the other way, by climbing the parents to the top compound. Custom data is copied by
 * writing it at once into XML held in memory.
 */
#include "framework/graph/ADspModule.h"

#include "framework/graph/ADspParam.h"
#include "framework/graph/CompoundModule.h"

#include <juce_core/juce_core.h>

ADspModule::ADspModule (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* p)
    : parent (p), sampleRate (rate), name (moduleName), id (moduleId)
{
    className = "ADspModule";
}

// Owned pins and parameters go in this order. Nothing is disconnected: a graph is deleted whole.
ADspModule::~ADspModule()
{
    // monoInputsAndParams is left out because its pointers also stand in monoInputs or params;
    // walking it too would delete them twice.
    for (auto* p : monoInputs)
        delete p;
    for (auto* p : stereoInputs)
        delete p;
    for (auto* p : monoOutputs)
        delete p;
    for (auto* p : stereoOutputs)
        delete p;
    for (auto* p : params)
        delete p;
}

void ADspModule::setSampleRate (long rate)
{
    // Stored before reset, so that an override of reset finds the new rate.
    sampleRate = (double) rate;
    reset();
}

std::shared_ptr<const CustomDataCopy> writtenNow (const std::function<void (juce::XmlElement&)>& write)
{
    struct Written final : CustomDataCopy
    {
        void write (juce::XmlElement& parent) const override
        {
            // addChildElement takes ownership, so each call hands over fresh copies; the holder
            // stays whole and can be written again.
            for (const auto* element : holder.getChildIterator())
                parent.addChildElement (new juce::XmlElement (*element));
        }
        juce::XmlElement holder { "CustomData" };
    };
    auto written = std::make_shared<Written>();
    write (written->holder);
    return written;
}

std::shared_ptr<const CustomDataCopy> ADspModule::copyCustomData()
{
    return writtenNow ([this] (juce::XmlElement& holder) { getCustomData (&holder); });
}

// Which input changed is not looked at: with two inputs, a change on either one is passed on for
// the whole module. Each target's flag is set before its owner is called, so an override there
// already sees the new state.
void ADspModule::inputSleeping (ADspConnectable*, bool isSleeping)
{
    for (auto* out : monoOutputs)
    {
        for (size_t i = 0; i < out->inputs.size(); ++i)
        {
            auto* target = out->inputs[i];
            target->sleeping = isSleeping;
            target->owner->inputSleeping (target, isSleeping);
        }
        for (size_t i = 0; i < out->params.size(); ++i)
        {
            auto* target = out->params[i];
            target->sleeping = isSleeping;
            target->owner->inputSleeping (target, isSleeping);
        }
    }
    for (auto* out : stereoOutputs)
    {
        for (size_t i = 0; i < out->inputs.size(); ++i)
        {
            auto* target = out->inputs[i];
            target->sleeping = isSleeping;
            target->owner->inputSleeping (target, isSleeping);
        }
    }
}

void ADspModule::addInput (InputPinM* pin)
{
    monoInputsAndParams.push_back (pin);
    monoInputs.push_back (pin);
    ++changeCount;
}

void ADspModule::addInputS (InputPinS* pin)
{
    stereoInputs.push_back (pin);
    ++changeCount;
}

void ADspModule::addOutput (OutputPinM* pin)
{
    monoOutputs.push_back (pin);
    ++changeCount;
}

void ADspModule::addOutputS (OutputPinS* pin)
{
    stereoOutputs.push_back (pin);
    ++changeCount;
}

void ADspModule::addParam (ADspParam* param)
{
    params.push_back (param);
    // A parameter is also listed among the mono inputs, in the order both kinds were added.
    monoInputsAndParams.push_back (param);
    ++changeCount;
}

ADspParam* ADspModule::getParamByName (const juce::String& paramName) const
{
    for (auto* p : params)
        if (p->name == paramName)
            return p;
    return nullptr;
}

CompoundModule* ADspModule::getRoot()
{
    ADspModule* top = this;
    while (top->parent != nullptr)
        top = top->parent;
    return dynamic_cast<CompoundModule*> (top);
}

ParamClock* ADspModule::getParamClock()
{
    auto* root = getRoot();
    return root != nullptr ? root->paramClock : nullptr;
}
