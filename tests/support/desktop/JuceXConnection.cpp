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

bool jucesXEventsAllHandled()
{
    auto* display = static_cast<::Display*> (jucesXConnection());
    if (display == nullptr)
        return true;
    auto& x = *juce::X11Symbols::getInstance();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    x.xSync (display, False);
    return x.xEventsQueued (display, QueuedAlready) == 0;
}
