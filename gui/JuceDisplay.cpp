// Compiled alone: it takes JUCE's X11 declarations, whose Xlib macros (None, Bool, Status) clash with
// names of the other sources.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "gui/JuceDisplay.h"

#include "gui/OtherWindowRequests.h"

#include "platform/WindowManagerAtoms.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
#include <atomic>

namespace
{
// Set from the first readying until JUCE's shutdown ends its window system with it (a plug-in's
// JUCE shuts down with its last instance and opens the display anew with the next one). Read on
// any thread; changed under JUCE's lock of the connection.
class ReadiedDisplay : private juce::DeletedAtShutdown
{
public:
    ReadiedDisplay() { readied = true; }
    ~ReadiedDisplay() override { readied = false; }
    static bool exists() { return readied.load(); }

private:
    static inline std::atomic<bool> readied { false };
};

// JUCE listens on the root window to the moves of every window on the screen (for the windows
// holding its own), from the moment it opens its display. Until a window of ours is readied it
// hears none of them: it answers the move of a window not its own by making its desktop, whose
// programs (asking the desktop's theme) it would start on its message thread at an instance's start.
void hearOtherWindowsMove (::Display* display, bool hear)
{
    auto& x = *juce::X11Symbols::getInstance();
    x.xSelectInput (display, x.xRootWindow (display, x.xDefaultScreen (display)), hear ? SubstructureNotifyMask : NoEventMask);
    x.xFlush (display);
}
} // namespace
#endif

void keepJuceDisplayFromOtherWindows()
{
#if JUCE_LINUX
    auto* system = ReadiedDisplay::exists() ? nullptr : juce::XWindowSystem::getInstanceWithoutCreating();
    ::Display* display = system != nullptr ? system->getDisplay() : nullptr;
    if (display == nullptr)
        return;
    const juce::XWindowSystemUtilities::ScopedXLock xLock;
    if (! ReadiedDisplay::exists())
        hearOtherWindowsMove (display, false);
#endif
}

bool readyJuceDisplayForWindows()
{
#if JUCE_LINUX
    JUCE_ASSERT_MESSAGE_THREAD
    auto* system = juce::XWindowSystem::getInstance();
    ::Display* display = system != nullptr ? system->getDisplay() : nullptr;
    if (display == nullptr)
        return false;
    if (! ReadiedDisplay::exists())
    {
        const juce::XWindowSystemUtilities::ScopedXLock xLock; // an OpenGL context's thread shares the connection
        new ReadiedDisplay();
        hearOtherWindowsMove (display, true);
        makeWindowManagerAtoms (display);
        // JUCE keeps the atoms it found when it opened the display, 0 for each one missing then;
        // the table is filled again from the server, where they exist now.
        auto& atoms = const_cast<juce::XWindowSystemUtilities::Atoms&> (system->getAtoms());
        atoms = juce::XWindowSystemUtilities::Atoms (display);
        routeJuceRequestsOnOtherWindows();
    }
    return true;
#else
    return false;
#endif
}
