#pragma once

#include "framework/graph/DspModuleFactory.h"

#include <vector>

// The lighting engine's module classes (channel, universe, global DMX, sequencer, script engine).
const std::vector<ModuleRegistration>& lightingModules();

// Registers every module class of the engine with the module factory: those of modules/ and the
// lighting engine's own. The engine's start-up calls it before the root is built; programs that load
// algorithms without starting the engine (tests, fuzzers, benchmarks) call it first. Calling it again
// changes nothing.
void registerEngineModules();
