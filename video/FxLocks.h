#pragma once

#include <juce_core/juce_core.h>

// The effect scene's lock: every render pass holds it while it ticks and draws, and whatever
// changes state the render pass reads (oscillator tables and phases, the scene's lists) takes it
// briefly.
extern juce::CriticalSection loadingCritSect;
