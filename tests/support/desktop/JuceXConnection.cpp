// Compiled alone: it takes JUCE's X11 declarations, whose Xlib macros (None, Bool, Status) clash with
// names of the other sources.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "support/desktop/JuceXConnection.h"

#include <juce_gui_basics/juce_gui_basics.h>

void* jucesXConnection()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    return system != nullptr ? system->getDisplay() : nullptr;
}
