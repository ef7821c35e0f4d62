#pragma once

#include "modules/DspModuleFactory.h"

#include <vector>

// Which class builds a module id. Each area lists its ids in a file of modules/registry/, one
// line per id; a class that is not built yet has `notBuilt` in its lines.
struct ModuleRegistration
{
    DspId id;
    ModuleMaker make;
};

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

// The registrations of each area.
const std::vector<ModuleRegistration>& frameworkModules();
const std::vector<ModuleRegistration>& lightingModules();
const std::vector<ModuleRegistration>& mixingModules();
const std::vector<ModuleRegistration>& effectModules();
const std::vector<ModuleRegistration>& controlModules();
const std::vector<ModuleRegistration>& samplerModules();
