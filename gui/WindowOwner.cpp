// Compiled alone: it takes JUCE's X11 declarations, whose Xlib macros (None, Bool, Status) clash with
// names of the other sources.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "gui/WindowOwner.h"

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
// While it lives, X errors of the requests made on the display are ignored: a window on the way
// (a frame the window manager drops, a host's window) may go between two requests, and in a host
// that set no handler of its own Xlib's default one would end the host. Taken under JUCE's X lock.
class IgnoredXErrors
{
public:
    explicit IgnoredXErrors (::Display* d) : display (d)
    {
        juce::X11Symbols::getInstance()->xSync (display, False);
        previous = juce::X11Symbols::getInstance()->xSetErrorHandler ([] (::Display*, ::XErrorEvent*) { return 0; });
    }
    ~IgnoredXErrors()
    {
        juce::X11Symbols::getInstance()->xSync (display, False);
        juce::X11Symbols::getInstance()->xSetErrorHandler (previous);
    }
    IgnoredXErrors (const IgnoredXErrors&) = delete;
    IgnoredXErrors& operator= (const IgnoredXErrors&) = delete;

private:
    ::Display* display;
    ::XErrorHandler previous = nullptr;
};

// The window's parent: 0 for a child of the root, nothing when the window is gone.
std::optional<::Window> parentBelowRoot (::Display* display, ::Window window)
{
    auto* x = juce::X11Symbols::getInstance();
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (x->xQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return std::nullopt;
    if (children != nullptr)
        x->xFree (children);
    return parent == root ? 0 : parent;
}

// The window the window manager manages that holds the window (or is it): the first on the way to
// the root that carries WM_STATE, which the manager sets on the windows it manages. 0 when none.
::Window managedWindowHolding (::Display* display, ::Window window)
{
    auto* x = juce::X11Symbols::getInstance();
    const auto wmState = x->xInternAtom (display, "WM_STATE", True);
    if (wmState == 0)
        return 0; // no window manager ever ran here
    for (int depth = 0; window != 0 && depth < 32; ++depth)
    {
        ::Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        const bool managed = x->xGetWindowProperty (display, window, wmState, 0, 1, False, AnyPropertyType, &type, &format,
                                                    &count, &after, &data) == Success
                             && type != 0;
        if (data != nullptr)
            x->xFree (data);
        if (managed)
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
    auto* x = juce::X11Symbols::getInstance();
    std::vector<::Window> order;
    ::Window root = 0, parent = 0;
    ::Window* children = nullptr;
    unsigned int count = 0;
    if (x->xQueryTree (display, x->xRootWindow (display, x->xDefaultScreen (display)), &root, &parent, &children, &count) != 0
        && children != nullptr)
        order.assign (children, children + count);
    if (children != nullptr)
        x->xFree (children);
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
        const IgnoredXErrors ignored (display);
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
    const IgnoredXErrors ignored (display);
    const auto ownerWindow = managedWindowHolding (display, windowOf (*ownerPeer));
    if (ownerWindow != 0)
        juce::X11Symbols::getInstance()->xChangeProperty (display, windowOf (*windowPeer), XA_WM_TRANSIENT_FOR, XA_WINDOW, 32,
                                                          PropModeReplace, reinterpret_cast<const unsigned char*> (&ownerWindow), 1);
#else
    juce::ignoreUnused (window, owner);
#endif
}
