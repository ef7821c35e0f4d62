#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// A JUCE window (a box, a form, a dialog) gets its native window when it is made, and each later
// change of its size reaches the window manager as a request of its own. A busy window manager
// applies those late, after JUCE has read an earlier size back from the server and taken it for the
// window's: the window comes up at a size it had on the way (a form at the size of its title, without
// its fields), or the manager keeps that size. A window given a native window made afresh once its
// content is laid out, just before it shows, has no size but its own on the way.
//
// Message thread.
namespace window_at_its_size
{
// Makes the window's native window afresh at the window's bounds and style, when it has one and
// does not show yet (a window kept off the desktop stays off it).
void renewNativeWindow (juce::Component& window);

// As LaunchOptions::launchAsync: the dialog made, then shown modal, with a native window made once
// it has its size. Returns the dialog.
juce::DialogWindow* launchAsync (juce::DialogWindow::LaunchOptions& options);
} // namespace window_at_its_size
