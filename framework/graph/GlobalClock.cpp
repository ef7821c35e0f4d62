#include "framework/graph/GlobalClock.h"

namespace
{
constinit GlobalClock processClock;
}

GlobalClock* const clockInst = &processClock;

constinit OscillatorClock oscillatorClock;
