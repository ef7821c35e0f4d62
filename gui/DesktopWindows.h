#pragma once

// Readies the desktop for a window of ours. Call on the message thread just before a window goes
// there (the editor, the projector window, a notification window): JUCE's display gets the
// window-manager atoms (gui/JuceDisplay.h), JUCE's desktop is made (its settings from the desktop's
// settings daemon alone: a bundle starts no program) and the installed look-and-feel becomes JUCE's
// default. Nothing of this happens before: a processor without an editor touches no desktop.
// Returns whether JUCE has a display.
bool readyDesktopForWindows();
