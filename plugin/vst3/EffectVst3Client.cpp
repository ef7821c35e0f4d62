// JUCE's VST3 client, compiled for the effect bundle in place of the client's own translation unit.
// The build's copy of the client (cmake/PellaroPlugins.cmake) checks a state's trailer before it
// reads it (plugin/vst3/StateTrailerCheck.h) and asks the host to read the parameter values again
// after a state outside the host's call (plugin/vst3/ValuesRestart.h). The X server's
// window-manager atoms are made when a window of ours is about to be made (gui/DesktopWindows.h).
#include "plugin/vst3/StateTrailerCheck.h"
#include "plugin/vst3/ValuesRestart.h"

#include <vst3client/juce_VST3_Wrapper.cpp>
