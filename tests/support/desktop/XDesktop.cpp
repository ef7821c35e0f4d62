// Compiled alone: Xlib's macros (None, Bool, Status) clash with names of the other sources.
#include "support/desktop/XDesktop.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>
#include <X11/extensions/XTest.h>

#include "support/Eventually.h"

#include <cstdio>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>
#include <utility>

// Handed to posix_spawnp in switchToWorkspace, so that i3-msg runs with this program's
// environment.
extern char** environ;

namespace desktop
{
namespace
{
// A text property of the window, empty when it has none.
std::string textProperty (Display* d, Window w, const char* name)
{
    // False makes the atom when no client has named it yet; the query below then just finds no
    // such property.
    const Atom property = XInternAtom (d, name, False);
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::string text;
    // The length is in 32-bit units: 1024 of them read at most 4096 bytes, and a longer text is
    // cut there. Only 8-bit data is taken as text.
    if (XGetWindowProperty (d, w, property, 0, 1024, False, AnyPropertyType, &actual, &format, &count, &after, &data)
            == Success
        && data != nullptr && format == 8)
        text.assign (reinterpret_cast<const char*> (data), count);
    // Xlib allocates a buffer even for a property of zero length, so the pointer decides whether
    // to free, not the count.
    if (data != nullptr)
        XFree (data);
    return text;
}

// Reads zero bytes of the property, since only its type matters: the call succeeds for a missing
// property too, but then gives the type 0.
bool hasProperty (Display* d, Window w, Atom property)
{
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    const bool found = XGetWindowProperty (d, w, property, 0, 0, False, AnyPropertyType, &actual, &format, &count, &after,
                                           &data) == Success
                       && actual != 0;
    if (data != nullptr)
        XFree (data);
    return found;
}

// A window property of the window (a window id), 0 when it has none.
Window windowProperty (Display* d, Window w, const char* name)
{
    const Atom property = XInternAtom (d, name, False);
    Atom actual = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    Window found = 0;
    // Xlib hands out 32-bit items as an array of longs, whatever the size of a long, so the item
    // is read as a Window and not as a 32-bit integer.
    if (XGetWindowProperty (d, w, property, 0, 1, False, XA_WINDOW, &actual, &format, &count, &after, &data) == Success
        && data != nullptr && count == 1 && format == 32)
        found = *reinterpret_cast<Window*> (data);
    if (data != nullptr)
        XFree (data);
    return found;
}

// The children come in stacking order, the lowest first. windows() and stackIndex() rely on that
// order. Empty when the window has none or is gone.
std::vector<Window> childrenOf (Display* d, Window w)
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<Window> found;
    if (XQueryTree (d, w, &root, &parent, &children, &count) != 0 && children != nullptr)
        found.assign (children, children + count);
    if (children != nullptr)
        XFree (children);
    return found;
}
} // namespace

// The Xlib display behind an XDesktop, with the record of windows made under the root. The methods
// here use d unchecked: each XDesktop method tests it for null before calling them. XDesktop's
// destructor closes it.
struct XDesktop::Connection
{
    // A null name means the display that DISPLAY names at this moment, so DISPLAY has to be set
    // before an XDesktop is made. Null when the connection fails.
    Display* d = XOpenDisplay (nullptr);

    Window root() const { return DefaultRootWindow (d); }

    // The window with WM_STATE inside w (w itself first), 0 when none: the client a frame holds.
    Window clientIn (Window w, Atom wmState) const
    {
        if (hasProperty (d, w, wmState))
            return w;
        // Depth first, because a window manager may put several windows of its own between the
        // frame and the client.
        for (auto child : childrenOf (d, w))
            if (auto found = clientIn (child, wmState))
                return found;
        return 0;
    }

    // Sends what Xlib has buffered and waits until the server has processed it. False keeps the
    // events that arrive meanwhile in the queue, where takeRootEvents finds them.
    void sync() const { XSync (d, False); }

    // The windows made under the root since watching began, with the bounds each had there.
    std::map<Window, std::vector<juce::Rectangle<int>>> madeUnderRoot;
    // Moves the queued events into madeUnderRoot. Nothing reads the queue in between, so the
    // record is only as fresh as the last call.
    void takeRootEvents()
    {
        // After the round trip, the events for all that the server did before it are in the queue,
        // so the loop does not stop short of them.
        sync();
        while (XPending (d) > 0)
        {
            XEvent e {};
            XNextEvent (d, &e);
            if (e.type == CreateNotify && e.xcreatewindow.parent == root())
                madeUnderRoot[e.xcreatewindow.window].push_back (
                    { e.xcreatewindow.x, e.xcreatewindow.y, e.xcreatewindow.width, e.xcreatewindow.height });
            else if (e.type == ConfigureNotify && e.xconfigure.event == root())
            {
                // Windows that were there before watching began have no entry, and their changes
                // are dropped.
                if (auto found = madeUnderRoot.find (e.xconfigure.window); found != madeUnderRoot.end())
                    found->second.push_back ({ e.xconfigure.x, e.xconfigure.y, e.xconfigure.width, e.xconfigure.height });
            }
        }
    }

    // Where the pointer is on the screen, and the modifier keys and buttons down.
    struct Pointer
    {
        int x = 0, y = 0;
        unsigned int mask = 0;
    };
    Pointer pointer() const
    {
        // The call needs a place for each of its results. The position relative to the window
        // asked about (wx, wy) repeats the screen position here, as that window is the root.
        Window rootReturned = 0, child = 0;
        Pointer p;
        int wx = 0, wy = 0;
        XQueryPointer (d, root(), &rootReturned, &child, &p.x, &p.y, &wx, &wy, &p.mask);
        return p;
    }
};

// X errors (a window closing while it is looked at) go to the program's handler (letXErrorsPass).
XDesktop::XDesktop() : x (std::make_unique<Connection>()) {}

XDesktop::~XDesktop()
{
    // The server destroys the windows made on this connection when it closes, a leftover probe
    // window among them.
    if (x->d != nullptr)
        XCloseDisplay (x->d);
}

bool XDesktop::connected() const
{
    return x->d != nullptr;
}

// Lists the viewable top-level windows from the lowest to the topmost, each with its frame, its
// client, its name and the client's bounds on the screen. Windows that are neither managed nor
// override-redirect are left out.
std::vector<ShownWindow> XDesktop::windows()
{
    std::vector<ShownWindow> shown;
    if (x->d == nullptr)
        return shown;
    XGrabServer (x->d); // one consistent picture of the tree
    const Atom wmState = XInternAtom (x->d, "WM_STATE", False);
    for (auto top : childrenOf (x->d, x->root()))
    {
        XWindowAttributes a {};
        // A window may be unmapped or, as i3 does with the frames of a workspace it leaves, hidden
        // by its manager: neither is shown.
        if (XGetWindowAttributes (x->d, top, &a) == 0 || a.map_state != IsViewable)
            continue;
        ShownWindow w;
        w.frame = top;
        // A frame may be override-redirect itself (i3's are): what counts is the managed client in it.
        w.client = x->clientIn (top, wmState);
        // Only a window without a managed client counts as override-redirect, such as a menu or a
        // tooltip. It then stands for its own client.
        w.overrideRedirect = w.client == 0 && a.override_redirect != 0;
        if (w.overrideRedirect)
            w.client = top;
        if (w.client == 0)
            continue;
        w.name = textProperty (x->d, w.client, "_NET_WM_NAME");
        // _NET_WM_NAME is UTF-8 and comes first; WM_NAME is the older property, which a client may
        // set alone.
        if (w.name.empty())
            w.name = textProperty (x->d, w.client, "WM_NAME");
        XWindowAttributes c {};
        XGetWindowAttributes (x->d, w.client, &c);
        int sx = 0, sy = 0;
        Window ignored = 0;
        // The client's own x and y are relative to its parent, the frame. Translating its corner
        // gives screen coordinates: a client at 1,20 in a borderless frame at 100,50 is at 101,70.
        XTranslateCoordinates (x->d, w.client, x->root(), 0, 0, &sx, &sy, &ignored);
        w.bounds = { sx, sy, c.width, c.height };
        shown.push_back (w);
    }
    XUngrabServer (x->d);
    // The ungrab has to reach the server at once: until it does, the requests of all other clients
    // wait.
    x->sync();
    return shown;
}

// Takes the id of a client or of its frame. A window that is not shown now gives nullopt, even if
// it exists.
std::optional<ShownWindow> XDesktop::find (WindowId client)
{
    for (auto& w : windows())
        if (w.client == client || w.frame == client)
            return w;
    return std::nullopt;
}

// Asks about the window itself, so unlike find() it also works for a window deep inside another
// and for one no manager has taken. IsViewable requires all its ancestors to be mapped as well: a
// mapped client in an unmapped frame gives nullopt.
std::optional<juce::Rectangle<int>> XDesktop::viewableBounds (WindowId window)
{
    if (x->d == nullptr || window == 0)
        return std::nullopt;
    XWindowAttributes a {};
    if (XGetWindowAttributes (x->d, window, &a) == 0 || a.map_state != IsViewable)
        return std::nullopt;
    int sx = 0, sy = 0;
    Window ignored = 0;
    XTranslateCoordinates (x->d, window, x->root(), 0, 0, &sx, &sy, &ignored);
    return juce::Rectangle<int> (sx, sy, a.width, a.height);
}

// A higher index is nearer the top: of three shown windows the topmost has 2. Indices compare only
// while no window opens, closes or is restacked between the calls. -1 when the window is not
// shown.
int XDesktop::stackIndex (WindowId client)
{
    const auto all = windows();
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].client == client || all[i].frame == client)
            return (int) i;
    return -1;
}

// What the window manager announces on the root, which may differ for a moment from the input
// focus that focusWindow() reads.
WindowId XDesktop::activeWindow()
{
    return x->d != nullptr ? windowProperty (x->d, x->root(), "_NET_ACTIVE_WINDOW") : 0;
}

bool XDesktop::windowManagerRunning()
{
    if (x->d == nullptr)
        return false;
    // A manager names a window of its own on the root, and that window names itself in the same
    // property. The second look rules out a property left on the root by a manager that has ended,
    // whose window is gone.
    const Window check = windowProperty (x->d, x->root(), "_NET_SUPPORTING_WM_CHECK");
    return check != 0 && windowProperty (x->d, check, "_NET_SUPPORTING_WM_CHECK") == check;
}

WindowId XDesktop::showProbeWindow()
{
    if (x->d == nullptr)
        return 0;
    // Not override-redirect, so the window manager is asked to take it. It stays until
    // destroyWindow() or the end of the connection.
    const Window w = XCreateSimpleWindow (x->d, x->root(), 0, 0, 16, 16, 0, 0, 0);
    showWindow (w);
    return w;
}

void XDesktop::showWindow (WindowId window)
{
    if (x->d == nullptr || window == 0)
        return;
    // While a manager runs, the server passes this on to it as a request instead of mapping the
    // window. For a window already mapped it does nothing, so it may be repeated.
    XMapWindow (x->d, window);
    x->sync();
}

// WM_STATE is put on a client by its window manager, so it tells a managed window from one that is
// merely mapped.
bool XDesktop::isManaged (WindowId window)
{
    return x->d != nullptr && window != 0 && hasProperty (x->d, window, XInternAtom (x->d, "WM_STATE", False));
}

void XDesktop::destroyWindow (WindowId window)
{
    if (x->d == nullptr || window == 0)
        return;
    XDestroyWindow (x->d, window);
    // The window is gone from the server when this returns.
    x->sync();
}

// number counts from 1 but _NET_CURRENT_DESKTOP from 0: workspace 3 is awaited as 2. Returns true
// only once the root property shows the new workspace.
bool XDesktop::switchToWorkspace (int number)
{
    if (x->d == nullptr || number < 1)
        return false;
    if (const char* i3 = std::getenv ("PELLARO_DESKTOP_I3_SOCKET"))
    {
        // i3 makes a workspace when it is first asked to show it.
        const std::string socket = i3, workspace = std::to_string (number);
        const char* argv[] = { "i3-msg", "-s", socket.c_str(), "workspace", "number", workspace.c_str(), nullptr };
        pid_t pid = 0;
        int status = 0;
        // False unless i3-msg was started, ended by itself and returned 0.
        if (posix_spawnp (&pid, "i3-msg", nullptr, nullptr, const_cast<char* const*> (argv), environ) != 0
            || waitpid (pid, &status, 0) != pid || ! WIFEXITED (status) || WEXITSTATUS (status) != 0)
            return false;
    }
    else
    {
        // The standard request to a window manager: a client message about the root, sent with the
        // substructure masks so that it reaches the client that redirects the root's children,
        // which is the manager.
        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = x->root();
        event.xclient.message_type = XInternAtom (x->d, "_NET_CURRENT_DESKTOP", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = number - 1;
        event.xclient.data.l[1] = CurrentTime;
        XSendEvent (x->d, x->root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &event);
        x->sync();
    }
    // Either way above only asks for the switch. The manager updates this property on its own
    // time, so it is polled.
    const Atom current = XInternAtom (x->d, "_NET_CURRENT_DESKTOP", False);
    return test_wait::eventually ([&] {
        Atom actual = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // A 32-bit item arrives as a long here too.
        const bool shown = XGetWindowProperty (x->d, x->root(), current, 0, 1, False, XA_CARDINAL, &actual, &format, &count,
                                               &after, &data)
                               == Success
                           && data != nullptr && count == 1 && *reinterpret_cast<long*> (data) == number - 1;
        if (data != nullptr)
            XFree (data);
        return shown;
    });
}

WindowId XDesktop::focusWindow()
{
    if (x->d == nullptr)
        return 0;
    Window focus = 0;
    int revert = 0;
    XGetInputFocus (x->d, &focus, &revert);
    // PointerRoot means that the keyboard follows the pointer and names no window; it reads as no
    // focus, like None, which is 0 already.
    return focus == PointerRoot ? 0 : focus;
}

WindowId XDesktop::focusedClient()
{
    const Window focus = focusWindow();
    if (focus == 0)
        return 0;
    // The focus may sit on a window inside the client (JUCE's own windows do not) or on the frame.
    for (auto& w : windows())
    {
        // Climbs from the focus towards the root until it meets this window's client or frame.
        // Focus on a field inside a client therefore gives the client, and so does focus on its
        // frame.
        for (Window v = focus; v != 0 && v != x->root();)
        {
            if (v == w.client || v == w.frame)
                return w.client;
            Window root = 0, parent = 0, *children = nullptr;
            unsigned int count = 0;
            // The window closed during the climb: the next shown window starts again from the
            // focus.
            if (XQueryTree (x->d, v, &root, &parent, &children, &count) == 0)
                break;
            if (children != nullptr)
                XFree (children);
            v = parent;
        }
    }
    return 0;
}

// Call this before the windows of interest are made. Events already queued are taken in and then
// thrown away, so the record starts empty, also when watching starts anew.
void XDesktop::watchNewTopLevelWindows()
{
    if (x->d == nullptr)
        return;
    XSelectInput (x->d, x->root(), SubstructureNotifyMask);
    x->takeRootEvents();
    x->madeUnderRoot.clear();
}

// The bounds at creation come first, then each change in order. The root hears only of its own
// children, so the list stops growing once a manager moves the window into a frame. Empty for a
// window not seen being made.
std::vector<juce::Rectangle<int>> XDesktop::boundsBeforeFramed (WindowId window)
{
    if (x->d == nullptr)
        return {};
    x->takeRootEvents();
    const auto found = x->madeUnderRoot.find (window);
    return found != x->madeUnderRoot.end() ? found->second : std::vector<juce::Rectangle<int>>();
}

// The top left corner of the window's content in screen coordinates, wherever it sits in the tree;
// 0,0 without a connection or a window.
juce::Point<int> XDesktop::origin (WindowId window)
{
    if (x->d == nullptr || window == 0)
        return {};
    int sx = 0, sy = 0;
    Window ignored = 0;
    XTranslateCoordinates (x->d, window, x->root(), 0, 0, &sx, &sy, &ignored);
    return { sx, sy };
}

juce::Image XDesktop::screenshot (juce::Rectangle<int> area)
{
    // At least 1 by 1 and cleared, so that a caller gets a valid black image even for an empty
    // area or a failed capture.
    juce::Image image (juce::Image::RGB, std::max (1, area.getWidth()), std::max (1, area.getHeight()), true);
    if (x->d == nullptr || area.isEmpty())
        return image;
    // Reading from the root takes in the windows shown on it. The server refuses an area that
    // reaches past the screen, and the result is then null.
    XImage* shot = XGetImage (x->d, x->root(), area.getX(), area.getY(), (unsigned) area.getWidth(),
                              (unsigned) area.getHeight(), AllPlanes, ZPixmap);
    if (shot == nullptr)
        return image;
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
    for (int py = 0; py < area.getHeight(); ++py)
        for (int px = 0; px < area.getWidth(); ++px)
        {
            // Takes the pixel as 0xRRGGBB: 0x336699 gives red 51, green 102, blue 153.
            const auto v = XGetPixel (shot, px, py);
            pixels.setPixelColour (px, py, juce::Colour ((juce::uint8) ((v >> 16) & 0xff), (juce::uint8) ((v >> 8) & 0xff),
                                                         (juce::uint8) (v & 0xff)));
        }
    XDestroyImage (shot);
    return image;
}

juce::Point<int> XDesktop::pointerPosition()
{
    if (x->d == nullptr)
        return {};
    const auto p = x->pointer();
    return { p.x, p.y };
}

// Goes down the tree one child at a time and returns the deepest window that contains the pointer,
// or the root when it is over no other.
WindowId XDesktop::windowUnderPointer()
{
    if (x->d == nullptr)
        return 0;
    Window root = 0, child = 0, under = x->root();
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    XQueryPointer (x->d, x->root(), &root, &child, &rx, &ry, &wx, &wy, &mask);
    for (Window w = child; w != 0;)
    {
        under = w;
        // A query that fails, because the window has just closed, leaves child untouched. Zeroed,
        // it ends the descent; otherwise the loop would ask about the same window again.
        child = 0;
        XQueryPointer (x->d, w, &root, &child, &rx, &ry, &wx, &wy, &mask);
        w = child;
    }
    return under;
}

// Climbs from window to the root. A window is within itself; the root never counts as outer, since
// the climb stops before comparing it.
bool XDesktop::isWithin (WindowId window, WindowId outer)
{
    if (x->d == nullptr || outer == 0)
        return false;
    for (Window w = window; w != 0 && w != x->root();)
    {
        if (w == outer)
            return true;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        if (XQueryTree (x->d, w, &root, &parent, &children, &count) == 0)
            return false;
        if (children != nullptr)
            XFree (children);
        w = parent;
    }
    return false;
}

// Describes the pointer for a message, such as "pointer at 40,60 over window 0x1a00003, a button
// down".
std::string XDesktop::pointerState()
{
    if (x->d == nullptr)
        return "no connection";
    const Window under = windowUnderPointer();
    const auto p = x->pointer();
    // X has no request that tells whether a client holds the pointer, so this tries to take it and
    // reads the refusal. A grab that succeeds is given back at once, and the sync below makes sure
    // of that before returning.
    const int grab = XGrabPointer (x->d, x->root(), False, ButtonPressMask, GrabModeAsync, GrabModeAsync, 0, 0, CurrentTime);
    if (grab == GrabSuccess)
        XUngrabPointer (x->d, CurrentTime);
    x->sync();
    char window[32];
    std::snprintf (window, sizeof window, "0x%lx", (unsigned long) under);
    return "pointer at " + std::to_string (p.x) + "," + std::to_string (p.y) + " over window " + window
           + (p.mask & (Button1Mask | Button2Mask | Button3Mask) ? ", a button down" : "")
           + (grab == AlreadyGrabbed ? ", another client holds the pointer"
              : grab == GrabFrozen   ? ", pointer events frozen by another client's grab"
                                     : "");
}

std::string XDesktop::heldKeysAndButtons()
{
    if (x->d == nullptr)
        return {};
    // One snapshot for keys and buttons alike. The names follow the table's order, not the order
    // of pressing: "Control Button1".
    const auto mask = x->pointer().mask;
    const std::pair<unsigned int, const char*> named[] = { { ShiftMask, "Shift" },     { ControlMask, "Control" },
                                                           { Mod1Mask, "Alt" },         { Mod4Mask, "Super" },
                                                           { Button1Mask, "Button1" }, { Button2Mask, "Button2" },
                                                           { Button3Mask, "Button3" } };
    std::string held;
    for (auto [bit, name] : named)
        if ((mask & bit) != 0)
            held += (held.empty() ? "" : " ") + std::string (name);
    return held;
}

void XDesktop::moveTo (juce::Point<int> p)
{
    if (x->d == nullptr)
        return;
    // -1 is the screen the pointer is on. After the sync the server has processed the motion, but
    // the window's program may not have handled it yet; the same holds for the buttons and keys
    // below.
    XTestFakeMotionEvent (x->d, -1, p.x, p.y, CurrentTime);
    x->sync();
}

// The button stays down, for every client of the server, until release() is called with the same
// number.
void XDesktop::press (int button)
{
    if (x->d == nullptr)
        return;
    XTestFakeButtonEvent (x->d, (unsigned) button, True, CurrentTime);
    x->sync();
}

void XDesktop::release (int button)
{
    if (x->d == nullptr)
        return;
    XTestFakeButtonEvent (x->d, (unsigned) button, False, CurrentTime);
    x->sync();
}

void XDesktop::click (juce::Point<int> p, int button)
{
    if (x->d == nullptr)
        return;
    moveTo (p);
    // The pointer is in place before the press, so the button events go to the window at p.
    XTestFakeButtonEvent (x->d, (unsigned) button, True, CurrentTime);
    XTestFakeButtonEvent (x->d, (unsigned) button, False, CurrentTime);
    x->sync();
}

void XDesktop::doubleClick (juce::Point<int> p)
{
    // Nothing waits between the two clicks, which keeps them close enough together to count as a
    // double one.
    click (p);
    click (p);
}

void XDesktop::drag (juce::Point<int> from, juce::Point<int> to)
{
    if (x->d == nullptr)
        return;
    moveTo (from);
    XTestFakeButtonEvent (x->d, 1, True, CurrentTime);
    // Several motions with the button down, since a program commonly starts a drag only after some
    // movement. From x 100 to 180 they go to 110, 120 and so on up to 180; multiplying before
    // dividing makes the last one land exactly on the target.
    constexpr int steps = 8;
    for (int i = 1; i <= steps; ++i)
        XTestFakeMotionEvent (x->d, -1, from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps,
                              CurrentTime);
    XTestFakeButtonEvent (x->d, 1, False, CurrentTime);
    x->sync();
}

void XDesktop::keys (const std::vector<std::string>& chord)
{
    if (x->d == nullptr)
        return;
    std::vector<KeyCode> codes;
    // The names are X keysym names, such as "Control_L" or "Return". The modifiers go first in the
    // chord, as the keys are pressed in order and released in reverse, which holds them down
    // around the last key.
    for (const auto& name : chord)
        codes.push_back (XKeysymToKeycode (x->d, XStringToKeysym (name.c_str())));
    for (auto c : codes)
        XTestFakeKeyEvent (x->d, c, True, CurrentTime);
    for (auto c = codes.rbegin(); c != codes.rend(); ++c)
        XTestFakeKeyEvent (x->d, *c, False, CurrentTime);
    x->sync();
}

void XDesktop::type (const juce::String& text)
{
    if (x->d == nullptr)
        return;
    const KeyCode shift = XKeysymToKeycode (x->d, XK_Shift_L);
    for (auto c : text)
    {
        // For Latin-1 characters the keysym equals the character code, so 'a' is 0x61 as it
        // stands. The line break is a control character without such a keysym and becomes the
        // Return key.
        const KeySym symbol = c == '\n' ? XK_Return : c == ' ' ? XK_space : (KeySym) c;
        const KeyCode code = XKeysymToKeycode (x->d, symbol);
        // No key of the current layout gives this character: it is left out and the rest is still
        // typed.
        if (code == 0)
            continue;
        // Compares with what the key gives unshifted. For 'A' that is 'a', so Shift is held around
        // the key; for 'a' it matches and Shift is left alone.
        const bool shifted = XkbKeycodeToKeysym (x->d, code, 0, 0) != symbol;
        if (shifted)
            XTestFakeKeyEvent (x->d, shift, True, CurrentTime);
        XTestFakeKeyEvent (x->d, code, True, CurrentTime);
        XTestFakeKeyEvent (x->d, code, False, CurrentTime);
        if (shifted)
            XTestFakeKeyEvent (x->d, shift, False, CurrentTime);
    }
    // One round trip for the whole text: the server has processed every key when this returns.
    x->sync();
}
} // namespace desktop
