#pragma once

#include "framework/algorithms/AlgorithmLoading.h"
#include "support/GraphFakes.h"

// Module ids of the small modules below, outside the module id table.
constexpr DspId kKnobsId = 9001;    // parameters "A" (-10..10), "B" (0..100), text "S"; two mono inputs
constexpr DspId kUniverseId = 9002; // class name "DmxUniverse": parameters "U1".."U3"
constexpr DspId kChannelsId = 9003; // two parameters of class "DmxChannelParam"

// A FakeModule (pins "In", "St In", "Out", "St Out") with a second mono input "In 2" and parameters.
class KnobsModule : public FakeModule
{
public:
    KnobsModule (CompoundModule* parent, DspId id) : FakeModule (parent, "Knobs", id)
    {
        addInput (new InputPinM (this, "In 2", &FakeModule::processMono, false));
        if (id == kUniverseId)
        {
            className = "DmxUniverse";
            for (auto* n : { "U1", "U2", "U3" })
                addParam (new ADspParam (this, n, 0.0f, 1.0f, 0.0f, false, false));
        }
        else if (id == kChannelsId)
        {
            for (auto* n : { "C1", "C2" })
            {
                auto* p = new ADspParam (this, n, 0.0f, 1.0f, 0.0f, false, false);
                p->className = "DmxChannelParam";
                addParam (p);
            }
        }
        else
        {
            addParam (new ADspParam (this, "A", -10.0f, 10.0f, 0.0f, false, false));
            addParam (new ADspParam (this, "B", 0.0f, 100.0f, 50.0f, false, true));
            addParam (new StringParam (this, "S", "initial", false));
        }
    }
};

// A module above for its id, else null.
inline ADspModule* makeFakeModule (CompoundModule& parent, DspId id)
{
    if (id == kKnobsId || id == kUniverseId || id == kChannelsId)
        return new KnobsModule (&parent, id);
    return nullptr;
}

// Lets the loaders build the modules above while it lives.
struct FakeModuleIds
{
    FakeModuleIds() { algorithm_loading::setExtraModuleMaker (makeFakeModule); }
    ~FakeModuleIds() { algorithm_loading::setExtraModuleMaker (nullptr); }
};

inline KnobsModule* knobsAt (CompoundModule& c, size_t index)
{
    return index < c.modules.size() ? dynamic_cast<KnobsModule*> (c.modules[index]) : nullptr;
}

inline std::vector<juce::String> namesOf (const std::vector<ADspParam*>& params)
{
    std::vector<juce::String> names;
    for (auto* p : params)
        names.push_back (p->name);
    return names;
}
