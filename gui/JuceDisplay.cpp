// Compiled alone: it takes JUCE's X11 declarations, whose Xlib macros (None, Bool, Status) clash with
// names of the other sources.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "gui/JuceDisplay.h"

#include "platform/WindowManagerAtoms.h"

#include <juce_gui_basics/juce_gui_basics.h>

bool readyJuceDisplayForWindows()
{
#if JUCE_LINUX
    JUCE_ASSERT_MESSAGE_THREAD
    static bool ready = false;
    auto* system = juce::XWindowSystem::getInstance();
    ::Display* display = system != nullptr ? system->getDisplay() : nullptr;
    if (display == nullptr)
        return false;
    if (! ready)
    {
        ready = true;
        const juce::XWindowSystemUtilities::ScopedXLock xLock; // an OpenGL context's thread shares the connection
        makeWindowManagerAtoms (display);
        // JUCE keeps the atoms it found when it opened the display, 0 for each one missing then;
        // the table is filled again from the server, where they exist now.
        auto& atoms = const_cast<juce::XWindowSystemUtilities::Atoms&> (system->getAtoms());
        atoms = juce::XWindowSystemUtilities::Atoms (display);
    }
    return true;
#else
    return false;
#endif
}
