/*
 * Defines the editor's shared view state; OpenGL starts enabled where __x86_64__ is defined.
 */
#include "editor/EditorGlobals.h"


LumorV2View* lumorView = nullptr;
juce::CriticalSection lumorViewCritSect;
bool visOn = true;
bool fxMode = false;
juce::OpenGLContext viewOgl;
#if defined(__x86_64__)
bool viewOglEnabled = true;
#else
bool viewOglEnabled = false;
#endif
