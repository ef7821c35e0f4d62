// Compiled alone: it takes JUCE's X11 declarations, whose Xlib macros (None, Bool, Status) clash with
// names of the other sources.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "gui/OtherWindowRequests.h"

#include "gui/CheckedXRequests.h"
#include "gui/XWindowTree.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
namespace
{
using Symbols = juce::X11Symbols;

// Xlib's own functions, as JUCE's table held them before they were routed here.
struct XlibFunctions
{
    decltype (Symbols::xQueryTree) queryTree = nullptr;
    decltype (Symbols::xGetWindowProperty) getWindowProperty = nullptr;
    decltype (Symbols::xGetWMHints) getWMHints = nullptr;
    decltype (Symbols::xDestroyWindow) destroyWindow = nullptr;
    decltype (Symbols::xChangeProperty) changeProperty = nullptr;
    decltype (Symbols::xSendEvent) sendEvent = nullptr;
    decltype (Symbols::xQueryPointer) queryPointer = nullptr;
    decltype (Symbols::xListProperties) listProperties = nullptr;
    decltype (Symbols::xSelectInput) selectInput = nullptr;
};
XlibFunctions xlib; // message thread (under JUCE's display lock), then read only

using x_window_tree::isOtherClients;

// Xlib's XQueryTree: a window gone meanwhile makes the query fail (0). JUCE asks it of the window
// manager's frames and the window holding the keyboard.
Status queryTree (::Display* display, ::Window window, ::Window* root, ::Window* parent, ::Window** children,
                  unsigned int* count)
{
    const CheckedXRequests checked (display);
    return xlib.queryTree (display, window, root, parent, children, count);
}

// In place of Xlib's XRestackWindows for JUCE's one use of it: a window put behind another one
// (bringing its modal windows to the front, JUCE puts each window they block behind the one above
// it). JUCE hands over the window to go behind first and the other second, which XRestackWindows
// takes the other way round (it stacks each window below the one before it): the modal window
// went behind the window it blocks. Each window but the last goes just below the one after it, as
// JUCE means; the windows are the window manager's frames, which it may drop at any moment, and a
// window JUCE could not find (0) is left alone.
void putEachBehindTheNext (::Display* display, ::Window* windows, int count)
{
    const CheckedXRequests checked (display);
    for (int i = 0; i + 1 < count; ++i)
    {
        if (windows[i] == 0 || windows[i + 1] == 0 || windows[i] == windows[i + 1])
            continue;
        XWindowChanges changes {};
        changes.sibling = windows[i + 1];
        changes.stack_mode = Below;
        ::XConfigureWindow (display, windows[i], CWSibling | CWStackMode, &changes);
    }
}

// JUCE takes a window of its own whose window manager keeps it in the iconic state for minimised,
// and ends a modal window (a question, a form, the Remote Control window) once it learns that the
// window is minimised. A window manager keeps in that state windows it merely put out of sight as
// well (openbox those on a desktop it left), and the editor's windows are minimised with the host's
// window they belong to: the user's window would be gone when the user comes back. So JUCE reads
// its own windows as in the normal state (it never minimises a window itself); pop-up menus still
// go at a minimise, which JUCE learns from the window manager's hidden mark.
void readIconicAsNormal (::Display* display, ::Window window, ::Atom property, ::Atom actualType, int actualFormat,
                         unsigned long count, unsigned char* data)
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    const auto wmState = system != nullptr && system->getDisplay() == display ? system->getAtoms().state : None;
    constexpr long kIconicState = 3, kNormalState = 1;
    if (wmState == None || property != wmState || actualType != wmState || actualFormat != 32 || count < 1
        || data == nullptr || isOtherClients (display, window))
        return;
    auto* state = reinterpret_cast<long*> (data);
    if (*state == kIconicState)
        *state = kNormalState;
}

// Xlib's XGetWindowProperty (a drag source's list of types, the settings daemon's settings, and the
// state of JUCE's own windows, which go with the host's window they sit in): Success, or the
// error's code where Xlib's call failed on one.
int getWindowProperty (::Display* display, ::Window window, ::Atom property, long offset, long length, Bool remove,
                       ::Atom type, ::Atom* actualType, int* actualFormat, unsigned long* count, unsigned long* bytesAfter,
                       unsigned char** data)
{
    *actualType = None;
    *actualFormat = 0;
    *count = 0;
    *bytesAfter = 0;
    *data = nullptr;
    const CheckedXRequests checked (display);
    const int result = xlib.getWindowProperty (display, window, property, offset, length, remove, type, actualType,
                                               actualFormat, count, bytesAfter, data);
    if (result != Success)
        return checked.error() != 0 ? checked.error() : result;
    readIconicAsNormal (display, window, property, *actualType, *actualFormat, *count, *data);
    return result;
}

// Xlib's XGetWMHints (JUCE reads them as it ends a window of its own): none where the window is gone.
XWMHints* getWMHints (::Display* display, ::Window window)
{
    const CheckedXRequests checked (display);
    return xlib.getWMHints (display, window);
}

// Xlib's XDestroyWindow: a host may destroy its window before it closes the editor, and the
// editor's windows inside it go with it.
void destroyWindow (::Display* display, ::Window window)
{
    const CheckedXRequests checked (display);
    xlib.destroyWindow (display, window);
}

// Xlib's XChangeProperty (the answer to another program asking for a selection, put on its window).
void changeProperty (::Display* display, ::Window window, ::Atom property, ::Atom type, int format, int mode,
                    const unsigned char* data, int count)
{
    const CheckedXRequests checked (display);
    xlib.changeProperty (display, window, property, type, format, mode, data, count);
}

// Xlib's XSendEvent (a drag-and-drop status or end to the drag source, a message to the window under
// a drag, the answer to a selection request): 0 where another program's window is gone, which
// the answer of a round trip tells.
Status sendEvent (::Display* display, ::Window window, Bool propagate, long mask, XEvent* event)
{
    CheckedXRequests checked (display);
    const auto sent = xlib.sendEvent (display, window, propagate, mask, event);
    if (sent == 0 || ! isOtherClients (display, window))
        return sent;
    return checked.errorAfterRoundTrip() == 0 ? sent : 0;
}

// Xlib's XQueryPointer (JUCE walks down the windows under a drag of its own): False and no windows
// where the window is gone.
Bool queryPointer (::Display* display, ::Window window, ::Window* root, ::Window* child, int* rootX, int* rootY, int* x,
                   int* y, unsigned int* mask)
{
    *root = None;
    *child = None;
    *rootX = *rootY = *x = *y = 0;
    *mask = 0;
    const CheckedXRequests checked (display);
    return xlib.queryPointer (display, window, root, child, rootX, rootY, x, y, mask);
}

// Xlib's XListProperties (JUCE looks for the windows under a drag of its own that take drops): none
// where the window is gone.
::Atom* listProperties (::Display* display, ::Window window, int* count)
{
    *count = 0;
    const CheckedXRequests checked (display);
    return xlib.listProperties (display, window, count);
}

// Xlib's XSelectInput (JUCE listens to the settings daemon's window, found again when the daemon
// starts anew).
void selectInput (::Display* display, ::Window window, long mask)
{
    const CheckedXRequests checked (display);
    xlib.selectInput (display, window, mask);
}
} // namespace
#endif

void routeJuceRequestsOnOtherWindows()
{
#if JUCE_LINUX
    auto* symbols = Symbols::getInstanceWithoutCreating();
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    if (symbols == nullptr || system == nullptr || system->getDisplay() == nullptr)
        return;
    CheckedXRequests::takeErrorsOf (system->getDisplay());
    auto& x = *symbols;
    if (x.xGetWindowProperty != getWindowProperty)
        xlib = { x.xQueryTree, x.xGetWindowProperty, x.xGetWMHints, x.xDestroyWindow,
                 x.xChangeProperty, x.xSendEvent, x.xQueryPointer, x.xListProperties, x.xSelectInput };
    x.xQueryTree = queryTree;
    x.xRestackWindows = putEachBehindTheNext;
    x.xGetWindowProperty = getWindowProperty;
    x.xGetWMHints = getWMHints;
    x.xDestroyWindow = destroyWindow;
    x.xChangeProperty = changeProperty;
    x.xSendEvent = sendEvent;
    x.xQueryPointer = queryPointer;
    x.xListProperties = listProperties;
    x.xSelectInput = selectInput;
#endif
}
