#include "editor/EditorGlobals.h"

LumorV2View* lumorView = nullptr;
juce::CriticalSection lumorViewCritSect;
bool visOn = true;
bool fxMode = false;
