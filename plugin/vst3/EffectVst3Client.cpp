// JUCE's VST3 client, compiled for the effect bundle in place of the client's own translation unit.
// A host reaches the bundle through the factory first; JUCE opens the X display when it makes the
// first instance (its plug-in message thread) and looks the window-manager atoms up then, only if
// they exist. On an X server without a window manager they do not, and the first window the bundle
// puts on the desktop ends the host (an X error, with Xlib's default handler). So the factory here
// makes the atoms first, on a connection of the bundle's own, then hands over to JUCE's factory.
#include "platform/WindowManagerAtoms.h"

#define GetPluginFactory juceGetPluginFactory
#include <juce_audio_plugin_client/juce_audio_plugin_client_VST3.cpp>
#undef GetPluginFactory

extern "C" SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory();

extern "C" SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
{
    makeWindowManagerAtoms();
    return juceGetPluginFactory();
}
