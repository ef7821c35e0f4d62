#pragma once

#include <cstdint>

namespace juce
{
class String;
}
class ADspModule;
class CompoundModule;

// Creation of the filter, crossover and equaliser modules by module id, for the module factory's
// id table until it holds them itself: the default name of an id (null when the id is not one of
// these modules) and a new module of that id with the given name (null for other ids).
const char* filterModuleDefaultName(int32_t id);
ADspModule* createFilterModule(int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);
