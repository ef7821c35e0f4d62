#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// Asks the desktop's window manager to show a window full screen (or no longer), so no panel or
// dock covers it. JUCE moves a window over the display but leaves the manager's state alone
// when the window draws its own title bar. Does nothing where there is no X display.
void askWindowManagerForFullScreen (juce::ComponentPeer& peer, bool fullScreen);
