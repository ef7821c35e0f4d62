// Compiled alone: it takes JUCE's X11 declarations, whose Xlib macros (None, Bool, Status) clash with
// names of the other sources.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "gui/HostHidesWindow.h"

#include <cstdlib>
#include <memory>

#if JUCE_LINUX
#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

namespace
{
// The reply, or null where the request failed (its error is dropped).
template <typename Reply>
std::unique_ptr<Reply, decltype (&std::free)> checked (Reply* reply, ::xcb_generic_error_t* error)
{
    std::unique_ptr<Reply, decltype (&std::free)> kept (reply, &std::free);
    if (error != nullptr)
        kept.reset();
    std::free (error);
    return kept;
}

bool viewable (::xcb_connection_t* c, ::xcb_window_t window)
{
    ::xcb_generic_error_t* error = nullptr;
    const auto attributes = checked (::xcb_get_window_attributes_reply (c, ::xcb_get_window_attributes (c, window), &error), error);
    return attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

// Whether a window manager keeps the window's managed window (the first on the way to the root
// with WM_STATE) in the normal or iconic state: put away by it, not withdrawn by its program.
bool putAwayByTheWindowManager (::xcb_connection_t* c, ::xcb_window_t window)
{
    static constexpr char name[] = "WM_STATE";
    ::xcb_generic_error_t* error = nullptr;
    const auto atom = checked (::xcb_intern_atom_reply (c, ::xcb_intern_atom (c, 1, sizeof (name) - 1, name), &error), error);
    if (atom == nullptr || atom->atom == XCB_ATOM_NONE)
        return false; // no window manager ever ran here
    for (int depth = 0; window != 0 && depth < 32; ++depth)
    {
        error = nullptr;
        const auto property = checked (::xcb_get_property_reply (c, ::xcb_get_property (c, 0, window, atom->atom, XCB_GET_PROPERTY_TYPE_ANY, 0, 1), &error), error);
        if (property != nullptr && property->type != XCB_ATOM_NONE)
        {
            if (::xcb_get_property_value_length (property.get()) < 4)
                return false;
            const auto state = *static_cast<const uint32_t*> (::xcb_get_property_value (property.get()));
            constexpr uint32_t normalState = 1, iconicState = 3;
            return state == normalState || state == iconicState;
        }
        error = nullptr;
        const auto tree = checked (::xcb_query_tree_reply (c, ::xcb_query_tree (c, window), &error), error);
        if (tree == nullptr || tree->parent == tree->root)
            return false;
        window = tree->parent;
    }
    return false;
}
} // namespace
#endif

std::optional<bool> hostHidesWindowOf (juce::Component& component)
{
#if JUCE_LINUX
    auto* system = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = system != nullptr ? system->getDisplay() : nullptr;
    auto* peer = component.getPeer();
    if (display == nullptr || peer == nullptr)
        return std::nullopt;
    const auto window = (::xcb_window_t) (juce::pointer_sized_uint) peer->getNativeHandle();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    auto* c = ::XGetXCBConnection (display);
    return ! viewable (c, window) && ! putAwayByTheWindowManager (c, window);
#else
    juce::ignoreUnused (component);
    return std::nullopt;
#endif
}
