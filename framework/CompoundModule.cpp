/*
 * A compound passes lifecycle calls on to its modules in list order, with ticks going only to
 * those in tickModules. Background work ends with loading pending presets. Construction gives the
 * root its shared objects, and destruction takes the graph down under graphMutex.
 */
#include "framework/CompoundModule.h"

#include "framework/HostInfo.h"
#include "framework/Terminator.h"
#include "framework/TypedParams.h"

#include <algorithm>

CompoundModule::CompoundModule (const juce::String& moduleName, int rate, CompoundModule* p, bool additive)
    : ADspModule (kModuleId, moduleName, (double) rate, p), additiveModulation (additive)
{
    className = "CompoundModule";
    // In a nested compound paramClock and hostInfo stay null.
    if (p == nullptr)
    {
        paramClock = new ParamClock();
        hostInfo = new HostInfo (this);
    }
    errorParam = new StringParam (this, "Error", {}, false);
}

CompoundModule::~CompoundModule()
{
    // Held for the whole teardown, which keeps it apart from a graph run under the same mutex.
    std::lock_guard<std::mutex> lock (graphMutex);
    deletePresetsAndBanks();
    QObject::release (hostInfo);
    QObject::release (errorParam);
    deleteAllModules();
    delete paramClock;
    delete destBus;
    // The own pin and parameter lists hold the modules' published pins, which the modules owned.
    monoInputs.clear();
    stereoInputs.clear();
    monoOutputs.clear();
    stereoOutputs.clear();
    params.clear();
    monoInputsAndParams.clear();
}

void CompoundModule::deleteAllModules()
{
    // Erasing while looping over modules itself would invalidate the iterators. Each module leaves
    // the list before it is deleted, so the list never holds a dead pointer.
    const auto copy = modules;
    for (auto* m : copy)
    {
        modules.erase (std::find (modules.begin(), modules.end(), m));
        delete m;
    }
}

void CompoundModule::createDestBus (bool stereo)
{
    // A later call keeps the first sink, even if it asks for the other layout.
    if (destBus == nullptr)
        destBus = new DestBus (stereo);
}

void CompoundModule::setSampleRate (long rate)
{
    sampleRate = (double) rate;
    for (auto* m : modules)
        m->setSampleRate (rate);
}

void CompoundModule::tick (int n)
{
    for (auto* m : tickModules)
        m->tick (n);
}

void CompoundModule::backgroundTasks()
{
    for (auto* m : modules)
        m->backgroundTasks();
    loadPendingPresets();
}

void CompoundModule::postLoad()
{
    for (auto* m : modules)
        m->postLoad();
}

void CompoundModule::reset()
{
    for (auto* m : modules)
        m->reset();
}

void CompoundModule::resetLatencyCalc()
{
    for (auto* m : modules)
        m->resetLatencyCalc();
}

void CompoundModule::changed (Observable*, ObsReason reason)
{
    notify (reason);
    ++changeCount;
}
