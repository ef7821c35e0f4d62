// Compiled alone: it takes JUCE's X11 declarations, whose Xlib macros (None, Bool, Status) clash with
// names of the other sources.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "gui/WindowOwner.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#if JUCE_LINUX
#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>
#endif

juce::Component* currentOwnerWindow()
{
    if (auto* modal = juce::Component::getCurrentlyModalComponent(); modal != nullptr && modal->isShowing())
        return modal->getTopLevelComponent();
    if (auto* focused = juce::Component::getCurrentlyFocusedComponent(); focused != nullptr && focused->isShowing())
        return focused->getTopLevelComponent();
    return nullptr;
}

#if JUCE_LINUX
namespace
{
// The requests here go through XCB on JUCE's connection, each checked: an error (a window on the
// way, a frame the window manager drops or a host's window, gone between two requests) comes back
// to the caller, never to Xlib's error handler. That handler is the process's (the host's, another
// bundle's): it is never swapped, and in a host that set none Xlib's default one would end the host.
::xcb_connection_t* connectionOf (::Display* display)
{
    return ::XGetXCBConnection (display);
}

// A reply of the request, or null where it failed (its error is dropped).
template <typename Reply, typename Cookie, typename GetReply>
std::unique_ptr<Reply, decltype (&std::free)> replyOf (::xcb_connection_t* c, Cookie cookie, GetReply getReply)
{
    ::xcb_generic_error_t* error = nullptr;
    std::unique_ptr<Reply, decltype (&std::free)> reply (getReply (c, cookie, &error), &std::free);
    if (error != nullptr)
        reply.reset();
    std::free (error);
    return reply;
}

// The window's parent: 0 for a child of the root, nothing when the window is gone.
std::optional<::Window> parentBelowRoot (::Display* display, ::Window window)
{
    auto* c = connectionOf (display);
    const auto tree = replyOf<::xcb_query_tree_reply_t> (c, ::xcb_query_tree (c, (::xcb_window_t) window), ::xcb_query_tree_reply);
    if (tree == nullptr)
        return std::nullopt;
    return tree->parent == tree->root ? 0 : (::Window) tree->parent;
}

// The window the window manager manages that holds the window (or is it): the first on the way to
// the root that carries WM_STATE, which the manager sets on the windows it manages. 0 when none.
::Window managedWindowHolding (::Display* display, ::Window window)
{
    auto* c = connectionOf (display);
    static constexpr char name[] = "WM_STATE";
    const auto atom = replyOf<::xcb_intern_atom_reply_t> (c, ::xcb_intern_atom (c, 1, sizeof (name) - 1, name),
                                                          ::xcb_intern_atom_reply);
    if (atom == nullptr || atom->atom == XCB_ATOM_NONE)
        return 0; // no window manager ever ran here
    for (int depth = 0; window != 0 && depth < 32; ++depth)
    {
        const auto property = replyOf<::xcb_get_property_reply_t> (
            c, ::xcb_get_property (c, 0, (::xcb_window_t) window, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1),
            ::xcb_get_property_reply);
        if (property != nullptr && property->type != XCB_ATOM_NONE)
            return window;
        window = parentBelowRoot (display, window).value_or (0);
    }
    return 0;
}

::Window windowOf (juce::ComponentPeer& peer)
{
    return (::Window) (juce::pointer_sized_uint) peer.getNativeHandle();
}

// The windows on the root, bottom to top, as the server stacks them (the window manager's frames,
// and windows placed by their programs). A program restacking frames itself (JUCE does, to keep a
// window's drop shadow with it) can leave the server's order other than the window manager's list.
std::vector<::Window> stackingOrder (::Display* display)
{
    auto* c = connectionOf (display);
    auto* x = juce::X11Symbols::getInstance();
    const auto root = (::xcb_window_t) x->xRootWindow (display, x->xDefaultScreen (display));
    std::vector<::Window> order;
    if (const auto tree = replyOf<::xcb_query_tree_reply_t> (c, ::xcb_query_tree (c, root), ::xcb_query_tree_reply))
    {
        const auto* children = ::xcb_query_tree_children (tree.get());
        order.assign (children, children + ::xcb_query_tree_children_length (tree.get()));
    }
    return order;
}

// The child of the root that holds the window (the window manager's frame around it, or itself).
::Window onRoot (::Display* display, ::Window window)
{
    for (int depth = 0; window != 0 && depth < 32; ++depth)
    {
        const auto parent = parentBelowRoot (display, window);
        if (! parent.has_value())
            return 0;
        if (*parent == 0)
            return window;
        window = *parent;
    }
    return 0;
}

::Display* jucesDisplay()
{
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    return system != nullptr ? system->getDisplay() : nullptr;
}
} // namespace
#endif

KeepInFront::KeepInFront (juce::Component& w) : window (&w)
{
    startTimer (250);
}

KeepInFront::~KeepInFront()
{
    stopTimer();
}

bool KeepInFront::bringToFrontIfCovered()
{
#if JUCE_LINUX
    auto* display = jucesDisplay();
    auto* peer = window != nullptr && window->isShowing() ? window->getPeer() : nullptr;
    if (display == nullptr || peer == nullptr)
        return false;
    bool covered = false;
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        const auto order = stackingOrder (display);
        // Where the managed window holding the window stands; -1 for windows the window manager does
        // not manage (menus, tool tips, shadows).
        const auto placeOf = [&order, display] (::Window w) {
            const auto managed = managedWindowHolding (display, w);
            const auto frame = managed != 0 ? onRoot (display, managed) : 0;
            const auto at = std::find (order.begin(), order.end(), frame);
            return frame == 0 || at == order.end() ? -1 : (int) (at - order.begin());
        };
        const int mine = placeOf (windowOf (*peer));
        if (mine < 0)
            return false;
        // While a modal window of ours opened after this one shows (a message its job shows), that
        // one is in front.
        auto& modal = *juce::ModalComponentManager::getInstance();
        for (int i = 0; i < modal.getNumModalComponents(); ++i)
        {
            auto* m = modal.getModalComponent (i);
            if (m == window.getComponent())
                break;
            if (m != nullptr && m->isShowing())
                return false;
        }
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents() && ! covered; ++i)
        {
            auto* other = desktop.getComponent (i);
            auto* otherPeer = other != nullptr && other != window.getComponent() && other->isShowing() ? other->getPeer() : nullptr;
            covered = otherPeer != nullptr && placeOf (windowOf (*otherPeer)) > mine;
        }
    }
    if (covered)
        window->toFront (true);
    return covered;
#else
    return false;
#endif
}

void belongTo (juce::Component& window, juce::Component& owner)
{
#if JUCE_LINUX
    auto* display = jucesDisplay();
    auto* windowPeer = window.getPeer();
    auto* ownerPeer = owner.getPeer();
    if (display == nullptr || windowPeer == nullptr || ownerPeer == nullptr || windowPeer == ownerPeer)
        return;
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const auto ownerWindow = (::xcb_window_t) managedWindowHolding (display, windowOf (*ownerPeer));
    if (ownerWindow == 0)
        return;
    auto* c = connectionOf (display);
    std::free (::xcb_request_check (c, ::xcb_change_property_checked (c, XCB_PROP_MODE_REPLACE, (::xcb_window_t) windowOf (*windowPeer),
                                                                      XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 32, 1, &ownerWindow)));
#else
    juce::ignoreUnused (window, owner);
#endif
}
