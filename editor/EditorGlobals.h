#pragma once

#include <juce_core/juce_core.h>
#include <juce_opengl/juce_opengl.h>

class LumorV2View;

// The working instance's open main view, null while none is open. Message thread.
extern LumorV2View* lumorView;
// Guards the main view's pending status text and parameter.
extern juce::CriticalSection lumorViewCritSect;
// The "visOn" setting, read when the main view opens; used by the stage plot.
extern bool visOn;
// True while the "Effects" settings tab is shown.
extern bool fxMode;
// The one OpenGL context of the process: the main view and its children are drawn through it
// while the view exists (on x86-64, unless viewOglEnabled is false, as in tests that read pixels).
extern juce::OpenGLContext viewOgl;
extern bool viewOglEnabled;
