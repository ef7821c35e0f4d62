// Compiled alone: it takes JUCE's X11 declarations, whose Xlib macros (None, Bool, Status) clash with
// names of the other sources.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "gui/OtherWindowRequests.h"

#include <juce_gui_basics/juce_gui_basics.h>

#if JUCE_LINUX
#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using Symbols = juce::X11Symbols;

// Xlib's own functions, as JUCE's table held them before they were routed here.
struct XlibFunctions
{
    decltype (Symbols::xGetWindowProperty) getWindowProperty = nullptr;
    decltype (Symbols::xDestroyWindow) destroyWindow = nullptr;
    decltype (Symbols::xChangeProperty) changeProperty = nullptr;
    decltype (Symbols::xSendEvent) sendEvent = nullptr;
    decltype (Symbols::xQueryPointer) queryPointer = nullptr;
    decltype (Symbols::xListProperties) listProperties = nullptr;
    decltype (Symbols::xSelectInput) selectInput = nullptr;
};
XlibFunctions xlib; // message thread (under JUCE's display lock), then read only

bool isRoot (::Display* display, ::Window window)
{
    for (auto screen = ::xcb_setup_roots_iterator (::xcb_get_setup (::XGetXCBConnection (display))); screen.rem > 0;
         ::xcb_screen_next (&screen))
        if (screen.data->root == window)
            return true;
    return false;
}

// Whether the window is another client's: not made on this connection (the server gives each
// client a range of ids of its own) and no root window.
bool isOtherClients (::Display* display, ::Window window)
{
    const auto* setup = ::xcb_get_setup (::XGetXCBConnection (display));
    return (window & ~(::Window) setup->resource_id_mask) != setup->resource_id_base && ! isRoot (display, window);
}

// The request checked: whether it failed (its error is dropped).
bool failed (::xcb_connection_t* c, ::xcb_void_cookie_t cookie)
{
    auto* error = ::xcb_request_check (c, cookie);
    std::free (error);
    return error != nullptr;
}

// Xlib's XQueryTree: a window gone meanwhile makes the query fail (0). The children are allocated
// as Xlib does, for its caller's XFree. JUCE asks it of the window manager's frames and the window
// holding the keyboard, so every window takes this way.
Status queryTree (::Display* display, ::Window window, ::Window* root, ::Window* parent, ::Window** children,
                  unsigned int* count)
{
    *children = nullptr;
    *count = 0;
    auto* c = ::XGetXCBConnection (display);
    ::xcb_generic_error_t* error = nullptr;
    auto* reply = ::xcb_query_tree_reply (c, ::xcb_query_tree (c, (::xcb_window_t) window), &error);
    std::free (error);
    if (reply == nullptr)
        return 0;
    *root = reply->root;
    *parent = reply->parent;
    const int length = ::xcb_query_tree_children_length (reply);
    if (length > 0)
    {
        if (auto* list = static_cast<::Window*> (std::malloc ((size_t) length * sizeof (::Window))))
        {
            const auto* ids = ::xcb_query_tree_children (reply);
            for (int i = 0; i < length; ++i)
                list[i] = ids[i];
            *children = list;
            *count = (unsigned int) length;
        }
    }
    std::free (reply);
    return 1;
}

// In place of Xlib's XRestackWindows for JUCE's one use of it: a window put behind another one
// (bringing its modal windows to the front, JUCE puts each window they block behind the one above
// it). JUCE hands over the window to go behind first and the other second, which XRestackWindows
// takes the other way round (it stacks each window below the one before it): the modal window
// went behind the window it blocks. Each window but the last goes just below the one after it, as
// JUCE means; the windows are the window manager's frames, which it may drop at any moment, so each
// request is checked, and a window JUCE could not find (0) is left alone.
void putEachBehindTheNext (::Display* display, ::Window* windows, int count)
{
    auto* c = ::XGetXCBConnection (display);
    for (int i = 0; i + 1 < count; ++i)
    {
        if (windows[i] == 0 || windows[i + 1] == 0 || windows[i] == windows[i + 1])
            continue;
        const uint32_t values[] = { (uint32_t) windows[i + 1], XCB_STACK_MODE_BELOW };
        failed (c, ::xcb_configure_window_checked (c, (::xcb_window_t) windows[i],
                                                   XCB_CONFIG_WINDOW_SIBLING | XCB_CONFIG_WINDOW_STACK_MODE, values));
    }
}

// Xlib's XGetWindowProperty (a drag source's list of types, the settings daemon's settings, and the
// state of JUCE's own windows, which go with the host's window they sit in): Success or the error's
// code, and the value as Xlib gives it (items of 32 bits as longs with their sign, of 16 as shorts,
// a 0 after the last, allocated for XFree; none where the window has no such property). A read
// waits for its answer either way: checked, it costs no more.
int getWindowProperty (::Display* display, ::Window window, ::Atom property, long offset, long length, Bool remove,
                       ::Atom type, ::Atom* actualType, int* actualFormat, unsigned long* count, unsigned long* bytesAfter,
                       unsigned char** data)
{
    if (isRoot (display, window))
        return xlib.getWindowProperty (display, window, property, offset, length, remove, type, actualType, actualFormat,
                                       count, bytesAfter, data);
    *actualType = None;
    *actualFormat = 0;
    *count = 0;
    *bytesAfter = 0;
    *data = nullptr;
    auto* c = ::XGetXCBConnection (display);
    ::xcb_generic_error_t* error = nullptr;
    std::unique_ptr<::xcb_get_property_reply_t, decltype (&std::free)> reply (
        ::xcb_get_property_reply (c, ::xcb_get_property (c, remove != 0, (::xcb_window_t) window, (::xcb_atom_t) property,
                                                         (::xcb_atom_t) type, (uint32_t) offset, (uint32_t) length),
                                  &error),
        &std::free);
    const int code = error != nullptr ? error->error_code : BadImplementation;
    std::free (error);
    if (reply == nullptr)
        return code;
    if (reply->type == XCB_ATOM_NONE)
        return Success;
    const int format = reply->format;
    if (format != 8 && format != 16 && format != 32)
        return BadImplementation;
    const auto bytes = (size_t) ::xcb_get_property_value_length (reply.get());
    const auto items = bytes / (size_t) (format / 8);
    const size_t itemSize = format == 8 ? 1 : format == 16 ? sizeof (short) : sizeof (long);
    auto* value = static_cast<unsigned char*> (std::malloc (items * itemSize + 1));
    if (value == nullptr)
        return BadAlloc;
    const auto* wire = static_cast<const unsigned char*> (::xcb_get_property_value (reply.get()));
    for (size_t i = 0; i < items; ++i)
    {
        if (format == 8)
            value[i] = wire[i];
        else if (format == 16)
        {
            uint16_t item;
            std::memcpy (&item, wire + 2 * i, sizeof item);
            const auto copy = (short) item;
            std::memcpy (value + i * itemSize, &copy, sizeof copy);
        }
        else
        {
            int32_t item; // widened with its sign, as Xlib does
            std::memcpy (&item, wire + 4 * i, sizeof item);
            const auto copy = (long) item;
            std::memcpy (value + i * itemSize, &copy, sizeof copy);
        }
    }
    value[items * itemSize] = 0;
    *actualType = reply->type;
    *actualFormat = format;
    *count = items;
    *bytesAfter = reply->bytes_after;
    *data = value;
    return Success;
}

// Xlib's XGetWMHints (JUCE reads them as it ends a window of its own), on the read above: the hints
// allocated for XFree, none where the window has none or is gone. As Xlib, it takes hints written
// before the window group was one of them.
XWMHints* getWMHints (::Display* display, ::Window window)
{
    constexpr long kFields = 9; // flags, input, state, icon pixmap, icon window, icon x and y, mask, group
    ::Atom type = None;
    int format = 0;
    unsigned long items = 0, left = 0;
    unsigned char* data = nullptr;
    if (getWindowProperty (display, window, XA_WM_HINTS, 0, kFields, False, XA_WM_HINTS, &type, &format, &items, &left, &data)
        != Success)
        return nullptr;
    std::unique_ptr<unsigned char, decltype (&std::free)> held (data, &std::free);
    if (type != XA_WM_HINTS || format != 32 || items < (unsigned long) kFields - 1 || data == nullptr)
        return nullptr;
    const auto* fields = reinterpret_cast<const long*> (data);
    auto* hints = static_cast<XWMHints*> (std::calloc (1, sizeof (XWMHints))); // XFree frees with free
    if (hints == nullptr)
        return nullptr;
    hints->flags = fields[0];
    hints->input = fields[1] != 0 ? True : False;
    hints->initial_state = (int) fields[2];
    hints->icon_pixmap = (::Pixmap) (unsigned long) (uint32_t) fields[3];
    hints->icon_window = (::Window) (unsigned long) (uint32_t) fields[4];
    hints->icon_x = (int) fields[5];
    hints->icon_y = (int) fields[6];
    hints->icon_mask = (::Pixmap) (unsigned long) (uint32_t) fields[7];
    hints->window_group = items >= (unsigned long) kFields ? (::XID) (unsigned long) (uint32_t) fields[8] : 0;
    return hints;
}

// Xlib's XDestroyWindow, checked for every window but the roots: a host may destroy its window
// before it closes the editor, and the editor's windows inside it go with it. A window is destroyed
// once, and JUCE waits for the server right after anyway.
void destroyWindow (::Display* display, ::Window window)
{
    if (isRoot (display, window))
    {
        xlib.destroyWindow (display, window);
        return;
    }
    auto* c = ::XGetXCBConnection (display);
    failed (c, ::xcb_destroy_window_checked (c, (::xcb_window_t) window));
}

// Xlib's XChangeProperty (the answer to another program asking for a selection, put on its window).
void changeProperty (::Display* display, ::Window window, ::Atom property, ::Atom type, int format, int mode,
                     const unsigned char* data, int count)
{
    if (! isOtherClients (display, window))
    {
        xlib.changeProperty (display, window, property, type, format, mode, data, count);
        return;
    }
    if ((format != 8 && format != 16 && format != 32) || count < 0)
        return;
    // Items of 16 and 32 bits come as shorts and longs, as Xlib takes them.
    std::vector<unsigned char> wire ((size_t) count * (size_t) (format / 8));
    for (size_t i = 0; i < (size_t) count; ++i)
    {
        if (format == 8)
            wire[i] = data[i];
        else if (format == 16)
        {
            short item;
            std::memcpy (&item, data + i * sizeof (short), sizeof item);
            const auto copy = (uint16_t) item;
            std::memcpy (wire.data() + 2 * i, &copy, sizeof copy);
        }
        else
        {
            long item;
            std::memcpy (&item, data + i * sizeof (long), sizeof item);
            const auto copy = (uint32_t) item;
            std::memcpy (wire.data() + 4 * i, &copy, sizeof copy);
        }
    }
    auto* c = ::XGetXCBConnection (display);
    failed (c, ::xcb_change_property_checked (c, (uint8_t) mode, (::xcb_window_t) window, (::xcb_atom_t) property,
                                              (::xcb_atom_t) type, (uint8_t) format, (uint32_t) count, wire.data()));
}

// The event as the server takes it (32 bytes), for the kinds JUCE sends to other programs' windows:
// the messages of drag and drop and the answer to a selection request. False for any other kind.
bool toWire (const XEvent& event, char (&wire)[32])
{
    std::memset (wire, 0, sizeof wire);
    if (event.type == ClientMessage)
    {
        const auto& message = event.xclient;
        ::xcb_client_message_event_t out {};
        out.response_type = XCB_CLIENT_MESSAGE;
        out.format = (uint8_t) message.format;
        out.window = (::xcb_window_t) message.window;
        out.type = (::xcb_atom_t) message.message_type;
        if (message.format == 8)
            std::memcpy (out.data.data8, message.data.b, sizeof out.data.data8);
        else if (message.format == 16)
            for (int i = 0; i < 10; ++i)
                out.data.data16[i] = (uint16_t) message.data.s[i];
        else if (message.format == 32)
            for (int i = 0; i < 5; ++i)
                out.data.data32[i] = (uint32_t) message.data.l[i];
        else
            return false;
        static_assert (sizeof out <= sizeof wire);
        std::memcpy (wire, &out, sizeof out);
        return true;
    }
    if (event.type == SelectionNotify)
    {
        const auto& selection = event.xselection;
        ::xcb_selection_notify_event_t out {};
        out.response_type = XCB_SELECTION_NOTIFY;
        out.time = (::xcb_timestamp_t) selection.time;
        out.requestor = (::xcb_window_t) selection.requestor;
        out.selection = (::xcb_atom_t) selection.selection;
        out.target = (::xcb_atom_t) selection.target;
        out.property = (::xcb_atom_t) selection.property;
        static_assert (sizeof out <= sizeof wire);
        std::memcpy (wire, &out, sizeof out);
        return true;
    }
    return false;
}

// Xlib's XSendEvent (a drag-and-drop status or end to the drag source, a message to the window under
// a drag, the answer to a selection request): 0 where the window is gone.
Status sendEvent (::Display* display, ::Window window, Bool propagate, long mask, XEvent* event)
{
    char wire[32];
    if (! isOtherClients (display, window) || ! toWire (*event, wire))
        return xlib.sendEvent (display, window, propagate, mask, event);
    auto* c = ::XGetXCBConnection (display);
    return failed (c, ::xcb_send_event_checked (c, propagate != 0, (::xcb_window_t) window, (uint32_t) mask, wire)) ? 0 : 1;
}

// Xlib's XQueryPointer (JUCE walks down the windows under a drag of its own): False and no windows
// where the window is gone.
Bool queryPointer (::Display* display, ::Window window, ::Window* root, ::Window* child, int* rootX, int* rootY, int* x,
                   int* y, unsigned int* mask)
{
    if (! isOtherClients (display, window))
        return xlib.queryPointer (display, window, root, child, rootX, rootY, x, y, mask);
    *root = None;
    *child = None;
    *rootX = *rootY = *x = *y = 0;
    *mask = 0;
    auto* c = ::XGetXCBConnection (display);
    ::xcb_generic_error_t* error = nullptr;
    std::unique_ptr<::xcb_query_pointer_reply_t, decltype (&std::free)> reply (
        ::xcb_query_pointer_reply (c, ::xcb_query_pointer (c, (::xcb_window_t) window), &error), &std::free);
    std::free (error);
    if (reply == nullptr)
        return False;
    *root = reply->root;
    *child = reply->child;
    *rootX = reply->root_x;
    *rootY = reply->root_y;
    *x = reply->win_x;
    *y = reply->win_y;
    *mask = reply->mask;
    return reply->same_screen != 0 ? True : False;
}
// Xlib's XListProperties (JUCE looks for the windows under a drag of its own that take drops): the
// names allocated for XFree, none where the window is gone.
::Atom* listProperties (::Display* display, ::Window window, int* count)
{
    if (! isOtherClients (display, window))
        return xlib.listProperties (display, window, count);
    *count = 0;
    auto* c = ::XGetXCBConnection (display);
    ::xcb_generic_error_t* error = nullptr;
    std::unique_ptr<::xcb_list_properties_reply_t, decltype (&std::free)> reply (
        ::xcb_list_properties_reply (c, ::xcb_list_properties (c, (::xcb_window_t) window), &error), &std::free);
    std::free (error);
    if (reply == nullptr)
        return nullptr;
    const int length = ::xcb_list_properties_atoms_length (reply.get());
    if (length <= 0)
        return nullptr;
    auto* names = static_cast<::Atom*> (std::malloc ((size_t) length * sizeof (::Atom)));
    if (names == nullptr)
        return nullptr;
    const auto* atoms = ::xcb_list_properties_atoms (reply.get());
    for (int i = 0; i < length; ++i)
        names[i] = atoms[i];
    *count = length;
    return names;
}

// Xlib's XSelectInput (JUCE listens to the settings daemon's window, found again when the daemon
// starts anew).
void selectInput (::Display* display, ::Window window, long mask)
{
    if (! isOtherClients (display, window))
    {
        xlib.selectInput (display, window, mask);
        return;
    }
    auto* c = ::XGetXCBConnection (display);
    const uint32_t values[] = { (uint32_t) mask };
    failed (c, ::xcb_change_window_attributes_checked (c, (::xcb_window_t) window, XCB_CW_EVENT_MASK, values));
}
} // namespace
#endif

void routeJuceRequestsOnOtherWindows()
{
#if JUCE_LINUX
    auto* symbols = Symbols::getInstanceWithoutCreating();
    if (symbols == nullptr)
        return;
    auto& x = *symbols;
    if (x.xGetWindowProperty != getWindowProperty)
        xlib = { x.xGetWindowProperty, x.xDestroyWindow, x.xChangeProperty, x.xSendEvent, x.xQueryPointer,
                 x.xListProperties, x.xSelectInput };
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
