// JUCE's VST3 client, compiled for the effect bundle in place of the client's own translation unit
// (kept apart so that the bundle's own additions to its entry points have a place; it has none now:
// the X server's window-manager atoms are made when a window of ours is about to be made,
// gui/DesktopWindows.h).
#include <juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp>
