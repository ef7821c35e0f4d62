#pragma once

#include "framework/graph/DspModuleFactory.h"

#include <vector>

// Helpers for the registration lists of each area of modules (DspModuleFactory::registerModules):
// one line per id; a class that is not built yet has `notBuilt` in its lines.
constexpr ModuleMaker notBuilt = nullptr;

// Makers by constructor shape. T (id, name, sample rate, ...) gets the row's arguments.
template <class T> // (id, name, rate, parent)
ADspModule* makePlain (CompoundModule* p, const ModuleIdRow& r, unsigned rate)
{
    return new T (r.id, r.defaultName, (double) rate, p);
}

template <class T> // (id, name, rate, flag, parent): stereo flag, input end or delay in samples
ADspModule* makeFlag (CompoundModule* p, const ModuleIdRow& r, unsigned rate)
{
    return new T (r.id, r.defaultName, (double) rate, r.args.flag, p);
}

template <class T> // (id, name, rate, parent, stereo)
ADspModule* makeParentFlag (CompoundModule* p, const ModuleIdRow& r, unsigned rate)
{
    return new T (r.id, r.defaultName, (double) rate, p, r.args.flag);
}

template <class T> // (id, name, stereo, rate, parent)
ADspModule* makeFlagFirst (CompoundModule* p, const ModuleIdRow& r, unsigned rate)
{
    return new T (r.id, r.defaultName, r.args.flag, (double) rate, p);
}

template <class T> // (id, name, rate, inputs, parent, per-input volume)
ADspModule* makeMixer (CompoundModule* p, const ModuleIdRow& r, unsigned rate)
{
    return new T (r.id, r.defaultName, (double) rate, r.args.count, p, r.args.perInputVolume);
}

template <class T, class EqKind = int> // (id, name, rate, stereo, EqType, parent)
ADspModule* makeEq (CompoundModule* p, const ModuleIdRow& r, unsigned rate)
{
    return new T (r.id, r.defaultName, (double) rate, r.args.flag, static_cast<EqKind> (r.args.eqType), p);
}

template <class T> // (id, name, rate, stereo, parent, ways)
ADspModule* makeSwitch (CompoundModule* p, const ModuleIdRow& r, unsigned rate)
{
    return new T (r.id, r.defaultName, (double) rate, r.args.flag, p, r.args.count);
}

template <class T> // (id, name, rate, parent, steps)
ADspModule* makeSteps (CompoundModule* p, const ModuleIdRow& r, unsigned rate)
{
    return new T (r.id, r.defaultName, (double) rate, p, r.args.count);
}

template <class T> // (name, rate, parent): classes that stamp their own id
ADspModule* makeWithoutId (CompoundModule* p, const ModuleIdRow& r, unsigned rate)
{
    return new T (r.defaultName, (double) rate, p);
}

// The module graph's own classes (terminators, compounds, the preset controller): the factory
// registers them itself.
const std::vector<ModuleRegistration>& frameworkModules();
