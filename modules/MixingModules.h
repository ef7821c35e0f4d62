#pragma once

#include <cstdint>

class ADspModule;
class CompoundModule;

// Builds the mixing or routing module of a module id with its default name, or returns null when
// the id is not one of them. The module factory's table calls this for the ids of this family.
ADspModule* createMixingModule (int32_t id, CompoundModule* parent, unsigned int sampleRate);
