// Compiled alone: it takes JUCE's X11 declarations, whose Xlib macros (None, Bool, Status) clash with
// names of the other sources.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "gui/WindowOwner.h"

#include "gui/CheckedXRequests.h"
#include "gui/XWindowTree.h"

#include <algorithm>
#include <optional>
#include <vector>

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
// The requests here are checked (gui/CheckedXRequests.h): an error (a window on the way, a frame
// the window manager drops or a host's window, gone between two requests) comes back to the caller,
// never to Xlib's error handler, which is the process's (the host's, another bundle's).

using x_window_tree::parentBelowRoot;

// The window the window manager manages that holds the window (or is it): the first on the way to
// the root that carries WM_STATE. 0 when none.
::Window managedWindowHolding (::Display* display, ::Window window)
{
    for (int depth = 0; window != 0 && depth < 32; ++depth)
    {
        if (x_window_tree::windowManagerState (display, window).has_value())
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
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    std::vector<::Window> order;
    if (::XQueryTree (display, DefaultRootWindow (display), &root, &parent, &children, &count) != 0 && children != nullptr)
        order.assign (children, children + count);
    if (children != nullptr)
        ::XFree (children);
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
        const CheckedXRequests checked (display);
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
    const CheckedXRequests checked (display);
    const auto ownerWindow = managedWindowHolding (display, windowOf (*ownerPeer));
    if (ownerWindow != 0)
        ::XSetTransientForHint (display, windowOf (*windowPeer), ownerWindow);
#else
    juce::ignoreUnused (window, owner);
#endif
}
