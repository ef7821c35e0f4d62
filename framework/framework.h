#pragma once

// The module graph in one include: objects and observers, parameters, pins, modules, the parameter
// clock, end points, the compound module, host information and the process-wide clock.
// framework/ holds one sub-folder per job, each using only those below it (scripts/check-layers.py):
// threads < files < text < graph < presets < algorithms.
#include "framework/graph/ADspModule.h"
#include "framework/graph/ADspParam.h"
#include "framework/graph/CompoundModule.h"
#include "framework/graph/GlobalClock.h"
#include "framework/graph/HostInfo.h"
#include "framework/graph/ParamClock.h"
#include "framework/graph/Pins.h"
#include "framework/files/PublicDir.h"
#include "framework/graph/QObject.h"
#include "framework/graph/Terminator.h"
#include "framework/graph/TypedParams.h"
