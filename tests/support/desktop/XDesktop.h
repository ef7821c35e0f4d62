#pragma once

// What a test reads of the X server and sends to it, on a connection of its own: the windows on the
// screen in stacking order, the one the window manager made active and the one holding the
// keyboard, the screen's pixels, and input through the XTest extension: pointer moves, clicks and
// keys exactly as the server delivers them to the focused window (Control+N arrives as the key
// symbol "n" with the Control modifier, as from a keyboard). No Xlib type shows here: Xlib's macros
// clash with names in JUCE and in our sources.
#include <juce_graphics/juce_graphics.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace desktop
{
using WindowId = unsigned long;

struct ShownWindow
{
    WindowId client = 0;           // the program's own window (a JUCE peer's native handle)
    WindowId frame = 0;            // the child of the root that holds it: the manager's frame, or itself
    std::string name;              // _NET_WM_NAME, else WM_NAME
    juce::Rectangle<int> bounds;   // the client's area on the screen
    bool overrideRedirect = false; // placed by the program itself (menus, tool tips), not managed
};

class XDesktop
{
public:
    XDesktop();
    ~XDesktop();
    XDesktop (const XDesktop&) = delete;
    XDesktop& operator= (const XDesktop&) = delete;

    bool connected() const;

    // The mapped windows that are children of the root, bottom to top, each with the client window
    // it holds (override-redirect windows that hold no managed window are their own client).
    std::vector<ShownWindow> windows();
    // The shown window holding the client (or the client itself); nothing when it is not shown.
    std::optional<ShownWindow> find (WindowId client);
    // Where any window (a top-level one or one inside another, as a plug-in's view inside its host's
    // window) is on the screen and how big the server has it; nothing unless it is viewable.
    std::optional<juce::Rectangle<int>> viewableBounds (WindowId window);
    // Place of the client's window in the stacking order, bottom to top; -1 when not shown.
    int stackIndex (WindowId client);
    // The window the manager made active (_NET_ACTIVE_WINDOW on the root); 0 when none.
    WindowId activeWindow();
    // Whether a window manager runs: the root names its check window, and that window names itself.
    bool windowManagerRunning();
    // A small window of the connection's own, shown (asked to be mapped); a window of the
    // connection's own asked to be mapped once more; whether the window manager manages a window (has
    // given it WM_STATE); a window of the connection's own destroyed.
    WindowId showProbeWindow();
    void showWindow (WindowId window);
    bool isManaged (WindowId window);
    void destroyWindow (WindowId window);
    // Shows the desktop's workspace of that number (1 is the first), as the user switches
    // workspaces: asks the window manager (i3 through its command socket, any other through the
    // desktop's _NET_CURRENT_DESKTOP), then waits until it shows that workspace (bounded); whether it
    // does.
    bool switchToWorkspace (int number);

    // The shown window's client that holds the keyboard focus, 0 when none.
    WindowId focusedClient();
    // The window that holds the keyboard focus itself (a window inside a client, say), 0 when none.
    WindowId focusWindow();

    // From now on, notes each window made as a child of the root and every size the server gives it
    // there, until the window manager takes it into a frame of its own: the sizes a top-level window
    // went through, each a request the window manager may apply late, before it was shown.
    void watchNewTopLevelWindows();
    // The bounds the window had as a child of the root, as made and after each change, oldest
    // first; empty when it was not seen made.
    std::vector<juce::Rectangle<int>> boundsBeforeFramed (WindowId window);

    // Where the window's top-left corner is on the screen, as the server has it (JUCE learns where
    // a window inside another one went only now and then).
    juce::Point<int> origin (WindowId window);

    // The screen's pixels in the area, as the server holds them.
    juce::Image screenshot (juce::Rectangle<int> area);
    juce::Point<int> pointerPosition();
    // The innermost viewable window under the pointer (the one a press goes to unless a client holds
    // the pointer); whether a window is the other one or inside it.
    WindowId windowUnderPointer();
    bool isWithin (WindowId window, WindowId outer);
    // Where the pointer is, the innermost window under it and whether another client holds the
    // pointer (an active grab, or events frozen by one), as a text for failures.
    std::string pointerState();
    // The modifier keys (Shift, Control, Alt, Super) and pointer buttons the server has down now, as
    // a text ("Control_L Button1"); empty when none (Caps Lock and Num Lock, which stay on, do not
    // count). A key typed while one is down arrives as a chord.
    std::string heldKeysAndButtons();

    // Input as from the mouse and keyboard. Every call returns once the server has taken the events.
    void moveTo (juce::Point<int> p);
    void press (int button = 1);
    void release (int button = 1);
    void click (juce::Point<int> p, int button = 1);
    void doubleClick (juce::Point<int> p);
    void drag (juce::Point<int> from, juce::Point<int> to);
    // A chord: the keys (key symbol names: "Control_L", "n", "Escape", "Return") pressed in order,
    // then released in reverse order.
    void keys (const std::vector<std::string>& chord);
    // Types the text key by key, with Shift where the keyboard map needs it (ASCII).
    void type (const juce::String& text);

private:
    struct Connection;
    std::unique_ptr<Connection> x;
};
} // namespace desktop
