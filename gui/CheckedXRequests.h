#pragma once

// Requests of ours on an X display whose errors come back to us, never to the process's handler.
//
// Xlib hands the error of a request to the process's error handler: the host's, which may end the
// host at the first error (a GTK host's does), or Xlib's default one, which ends it always. The
// windows we ask about may go at any moment: another program's (the host's window around the
// editor, the window manager's frames), and ours inside the host's. While a CheckedXRequests lives,
// the errors of the requests this thread makes on the display are taken by a hook of that display
// (Xlib's table of error converters, one per connection: nothing process-wide) and kept here.
//
// Every request stays Xlib's own. A raw XCB request on the connection of an Xlib display, sent
// while Xlib's display lock is held, waits for good where another thread of the process sends an
// XCB request of its own on that connection (an OpenGL driver does, from the thread that draws):
// that thread waits for the display lock as it hands the socket back to Xlib, and the XCB request
// waits for that hand-over. Xlib's own requests go on under the lock.

struct _XDisplay;

class CheckedXRequests
{
public:
    // Once in each life of the display (JUCE opens its display anew in each life of its window
    // system), with the display's lock held: from then on the display's errors pass the hook, which
    // keeps those of checked requests and hands every other one on as before.
    static void takeErrorsOf (_XDisplay* display);

    // With the display's lock held by this thread (JUCE's ScopedXLock), for as long as it lives.
    explicit CheckedXRequests (_XDisplay* display);
    ~CheckedXRequests();
    CheckedXRequests (const CheckedXRequests&) = delete;
    CheckedXRequests& operator= (const CheckedXRequests&) = delete;

    // The code of the first error among the answers read so far (a request with a reply is answered
    // when its call returns); 0 for none.
    int error() const;
    // Waits until the server has answered every request made so far; the code of the first error
    // among them, 0 for none.
    int errorAfterRoundTrip();

private:
    _XDisplay* display;
    unsigned long range; // its range's id, 0 where the display is not hooked
};
