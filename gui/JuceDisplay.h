#pragma once

// JUCE's own X display connection, readied for a window: call on the message thread just before a
// window goes on the desktop (the editor, the projector window). The first call that finds a
// display makes the window-manager atoms on JUCE's connection (platform/WindowManagerAtoms.h) and
// has JUCE read its table of them again, which it filled when it opened the display, maybe before
// they existed (an X server without a window manager); later calls return at once. It opens the
// display through JUCE where JUCE has not yet, and opens no connection of its own. Returns whether
// JUCE has a display. Nothing happens where there is no X display.
bool readyJuceDisplayForWindows();
