#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What our windows need of the X desktop beyond JUCE (and readyJuceDisplayForWindows, before a
// window goes on the desktop). Nothing happens where there is no X display.

// Asks the desktop's window manager to show a window full screen (or no longer), so no panel or
// dock covers it. JUCE moves a window over the display but leaves the manager's state alone
// when the window draws its own title bar.
void askWindowManagerForFullScreen (juce::ComponentPeer& peer, bool fullScreen);

// Whether the X server draws OpenGL in windows: it has GLX and a frame-buffer configuration for
// the contexts' default pixel format. JUCE's context takes a display without one for granted and
// ends the process on its render thread. Message thread; false without an X display.
bool displayOffersOpenGL();
