#pragma once

// The lighting engine in one include: the universe module, its channel parameters and per-channel
// state, the lighting records and the link to the effects engine.
#include "lighting/DmxChannelArrays.h"
#include "lighting/DmxChannelParam.h"
#include "lighting/DmxChannelState.h"
#include "lighting/DmxRecords.h"
#include "lighting/DmxUniverse.h"
#include "lighting/FxEngineLink.h"
