#pragma once

#include <cstdint>

class ADspModule;
class CompoundModule;

// Builds the limiters (ids 10 stereo, 46 mono, "Limiter") and the X-Y control (id 11005, "X-Y Control")
// by module id, with their default names, for the module factory's id table; null for any other id.
ADspModule* createControlModule (CompoundModule* parent, int32_t id, uint32_t sampleRate);
