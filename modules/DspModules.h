#pragma once

// Registers every module class of modules/ (mixing and routing, effects and filters, control and
// metering, sampler and recorder) with the module factory. Calling it again changes nothing.
void registerDspModules();
