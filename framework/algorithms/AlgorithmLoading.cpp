/*
 * Supports the loaders that turn an algorithm text into a compound's modules, pins and presets.
 * One AlgorithmLoad goes through a load and the loads nested in it, carrying the chain of names,
 * the remaining object budget and the caller's error text. Entered guards the chain, while
 * addModule, newCompound and newFactoryPreset draw on the budget through charge and return null on
 * failure. The free functions then name, publish and connect what was created; connecting goes by
 * module index, so both modules must already be in the compound's list.
 */
#include "framework/algorithms/AlgorithmLoading.h"

#include "framework/graph/DspModuleFactory.h"

#include <algorithm>

namespace
{
// The maker lives in a function-local static, so it is constructed by the first call, even one
// made during static initialisation. It stays empty, and tests false in addModule, until one is
// set.
algorithm_loading::ModuleMaker& extraMaker()
{
    static algorithm_loading::ModuleMaker maker;
    return maker;
}

// Climbs the parent links starting at the module itself, so a compound counts as within itself. A
// null module gives false, which discardCompound relies on.
bool isWithin (const ADspModule* module, const CompoundModule* compound)
{
    for (auto* m = module; m != nullptr; m = m->parent)
        if (m == compound)
            return true;
    return false;
}

template <class Pin>
Pin* lastNamed (const std::vector<Pin*>& pins, const juce::String& wanted)
{
    for (auto it = pins.rbegin(); it != pins.rend(); ++it)
        if ((*it)->name == wanted)
            return *it;
    return nullptr;
}
} // namespace

// The caller must test the object: a refused name is not added to the chain. With 32 names in the
// chain, the next one fails.
AlgorithmLoad::Entered::Entered (AlgorithmLoad& l, const juce::String& algorithmName) : load (l), entered (false)
{
    auto& chain = load.chain;
    if (std::find (chain.begin(), chain.end(), algorithmName) != chain.end())
        load.fail ("Algorithm [" + algorithmName + "] contains itself");
    else if (chain.size() >= kMaxNesting)
        load.fail ("Algorithm [" + algorithmName + "] is nested too deeply");
    else
    {
        chain.push_back (algorithmName);
        entered = true;
    }
}

AlgorithmLoad::Entered::~Entered()
{
    // pop_back removes whichever name is last, so a refused entry must not pop, and entries have
    // to end in reverse order of their creation.
    if (entered)
        load.chain.pop_back();
}

bool AlgorithmLoad::charge (int64_t objects)
{
    // The amount is deducted even when it is too much, so later charges fail as well. Reaching
    // exactly 0 is still accepted.
    objectsLeft -= objects;
    if (objectsLeft >= 0)
        return true;
    fail ("The algorithm creates more than " + juce::String (kMaxObjects) + " modules, parameters and preset entries");
    return false;
}

ADspModule* AlgorithmLoad::addModule (CompoundModule& compound, DspId id)
{
    ADspModule* module = nullptr;
    // The extra maker is asked first and can therefore replace a module class for an id that the
    // compound could build too.
    if (auto& maker = extraMaker())
        module = maker (compound, id);
    if (module != nullptr)
    {
        compound.registerModule (module);
    }
    else
    {
        juce::String text;
        module = compound.addModule (id, &text);
        if (module == nullptr)
        {
            fail (text);
            return nullptr;
        }
    }
    // A module with 7 parameters costs 8. The parameters can be counted only once the module
    // exists, so by the time a charge fails the compound already has it, and it is not deleted
    // here.
    return charge (1 + (int64_t) module->params.size()) ? module : nullptr;
}

CompoundModule* AlgorithmLoad::newCompound (CompoundModule& compound)
{
    // Charging before creation leaves nothing to free on failure.
    if (! charge (1))
        return nullptr;
    DspModuleFactory::instance();
    auto* module = DspModuleFactory::createModule (&compound, CompoundModule::kModuleId, (unsigned) compound.sampleRate);
    // The cast gives null both for a missing module and for one of another class; delete accepts
    // null, so one branch handles both.
    auto* nested = dynamic_cast<CompoundModule*> (module);
    if (nested == nullptr)
    {
        delete module;
        fail ("Nested compound modules are not available in this build");
    }
    return nested;
}

std::unique_ptr<CmPreset> AlgorithmLoad::newFactoryPreset (CompoundModule& compound, const juce::String& presetName)
{
    // The unique_ptr takes the snapshot at once, so the early return below frees it.
    std::unique_ptr<CmPreset> preset (compound.getCurrentPreset());
    if (! charge (1 + (int64_t) preset->presetParams.size() + (int64_t) preset->textParams.size()))
        return nullptr;
    preset->name = presetName.toStdString();
    return preset;
}

void AlgorithmLoad::discardCompound (CompoundModule* nested)
{
    // The root's lists hold plain pointers, so entries from the nested compound, at whatever
    // depth, must go before the delete. The parent links that isWithin follows are still intact at
    // this point.
    if (auto* root = nested->getRoot(); root != nullptr && root != nested)
    {
        const auto inside = [nested] (ADspParam* p) { return isWithin (p->owner, nested); };
        root->ccParams.removeIf (inside);
        root->nrpnParams.removeIf (inside);
        // A receiver that is not a module casts to null, is not within the compound, and stays in
        // the list.
        root->midiReceivers.removeIf ([nested] (MidiReceiver* r)
                       { return isWithin (dynamic_cast<ADspModule*> (r), nested); });
    }
    delete nested;
}

namespace algorithm_loading
{
void setExtraModuleMaker (ModuleMaker maker)
{
    extraMaker() = std::move (maker);
}

void rename (ADspConnectable& item, const juce::String& newName)
{
    item.name = newName;
    ++item.changeCount;
    // Notifying last lets observers see the new name and count.
    item.notify (obsGeneric);
}

void publish (CompoundModule& compound, ADspParam* param, bool on)
{
    // Using find instead of operator[] avoids inserting an empty record for an unknown parameter.
    auto it = compound.paramTweaks.find (param);
    if (it != compound.paramTweaks.end() && it->second != nullptr)
        it->second->setVisible (on);
}

// The index is a snapshot: parameters renamed or added later are not found under their new names.
ParamsByName::ParamsByName (const std::vector<ADspParam*>& params)
{
    for (auto* p : params)
        byName[p->name].push_back (p);
}

const std::vector<ADspParam*>& ParamsByName::named (const juce::String& wanted) const
{
    // A shared empty list lets the function return a reference for unknown names too.
    static const std::vector<ADspParam*> none;
    const auto it = byName.find (wanted);
    return it != byName.end() ? it->second : none;
}

namespace
{
// The connection of connectMono and connectStereo: outs and ins select the pin lists.
template <class Out, class In>
void connect (CompoundModule& c, int src, const juce::String& srcName, int dest, const juce::String& destName,
              std::string& error, std::vector<Out*> ADspModule::*outs, std::vector<In*> ADspModule::*ins,
              const char* kind)
{
    const auto count = (int64_t) c.modules.size();
    if (src < 0 || dest < 0 || src >= count || dest >= count)
        return;
    auto* out = lastNamed (c.modules[(size_t) src]->*outs, srcName);
    if (out == nullptr)
    {
        error = ("Could not find " + juce::String (kind) + " output pin [" + srcName + "]").toStdString();
        return;
    }
    auto* in = lastNamed (c.modules[(size_t) dest]->*ins, destName);
    if (in == nullptr)
    {
        error = ("Could not find " + juce::String (kind) + " input pin [" + destName + "]").toStdString();
        return;
    }
    // Parameters sit in the mono input list as InputPinM pointers. Without the cast, the static
    // type would select the plain pin overload of connectTo.
    if constexpr (std::is_same_v<In, InputPinM>)
        if (auto* param = dynamic_cast<ADspParam*> (in))
            return out->connectTo (param);
    out->connectTo (in);
}
} // namespace

void connectMono (CompoundModule& c, int src, const juce::String& srcName, int dest, const juce::String& destName,
                  std::string& error)
{
    connect (c, src, srcName, dest, destName, error, &ADspModule::monoOutputs, &ADspModule::monoInputsAndParams,
             "mono");
}

void connectStereo (CompoundModule& c, int src, const juce::String& srcName, int dest,
                    const juce::String& destName, std::string& error)
{
    connect (c, src, srcName, dest, destName, error, &ADspModule::stereoOutputs, &ADspModule::stereoInputs,
             "stereo");
}
} // namespace algorithm_loading
