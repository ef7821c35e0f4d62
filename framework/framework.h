#pragma once

// The module graph in one include: objects and observers, parameters, pins, modules, the parameter
// clock, end points, the compound module, host information and the process-wide clock.
#include "framework/ADspModule.h"
#include "framework/ADspParam.h"
#include "framework/CompoundModule.h"
#include "framework/GlobalClock.h"
#include "framework/HostInfo.h"
#include "framework/ParamClock.h"
#include "framework/Pins.h"
#include "framework/PublicDir.h"
#include "framework/QObject.h"
#include "framework/Terminator.h"
#include "framework/TypedParams.h"
