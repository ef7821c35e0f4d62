#pragma once

#include <juce_core/juce_core.h>

class LumorV2View;

// The working instance's open main view, null while none is open. Message thread.
extern LumorV2View* lumorView;
// Guards the main view's pending status text and parameter.
extern juce::CriticalSection lumorViewCritSect;
// The "visOn" setting, read when the main view opens; used by the stage plot.
extern bool visOn;
// True while the "Effects" settings tab is shown.
extern bool fxMode;
