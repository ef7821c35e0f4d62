#pragma once

// JUCE's requests on windows that may be gone, answered to JUCE alone. JUCE asks the server
// about windows other clients made (the window manager's frames, the window holding the keyboard,
// the host's window around the editor, a drag source and the windows under a drag, a program asking
// for a selection, the desktop's settings daemon), which their owners may destroy at any moment.
// JUCE's own windows may go too: a host may destroy its window before it closes the editor, and the
// editor's windows inside it go with it. Xlib hands the error of such a request to the process's
// error handler: the host's, which may end the host at the first error (a GTK host's does). Routed
// here, each of these requests is Xlib's own, made as a checked request (gui/CheckedXRequests.h):
// it fails for its caller as Xlib's function fails (0, or the error's code where Xlib returns a
// code), and no error reaches the handler. A message sent to another program's window waits for the
// server's answer, to say whether the window took it, as Xlib's function cannot. JUCE's other
// requests (its drawing among them) stay with Xlib as they were. The OpenGL driver's requests on a
// context's window never pass through JUCE's table: where the host destroyed that window first,
// their errors still reach the handler.
//
// Call with JUCE's display lock held, once in each life of JUCE's window system: it changes JUCE's
// own table of Xlib's functions (each bundle has its copy) and hooks JUCE's own connection, nothing
// process-wide. Nothing where JUCE has no table or no display.
void routeJuceRequestsOnOtherWindows();
