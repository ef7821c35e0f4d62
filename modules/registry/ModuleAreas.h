#pragma once

#include "framework/graph/DspModuleFactory.h"

#include <vector>

// The registration lists of the areas of modules/, one file of this folder each.
const std::vector<ModuleRegistration>& mixingModules();
const std::vector<ModuleRegistration>& effectModules();
const std::vector<ModuleRegistration>& controlModules();
const std::vector<ModuleRegistration>& samplerModules();
