// Compiled alone: it takes JUCE's X11 declarations, whose Xlib macros (None, Bool, Status) clash with
// names of the other sources.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "gui/HostHidesWindow.h"

#include "gui/CheckedXRequests.h"
#include "gui/XWindowTree.h"

#include <vector>

#if JUCE_LINUX
namespace
{
// One window on the way from the component's to the root.
struct Step
{
    int mapState = IsUnmapped; // its own map state: IsUnmapped, IsUnviewable (mapped inside an unmapped one), IsViewable
    bool managed = false;      // it carries WM_STATE: a window manager manages it
    long wmState = 0;          // WM_STATE's state where it carries one
};

constexpr int kDeepest = 32;

// The windows from this one to the child of the root holding it; nothing where one is gone.
std::optional<std::vector<Step>> wayToTheRoot (::Display* display, ::Window window)
{
    std::vector<Step> way;
    for (int depth = 0; depth < kDeepest; ++depth)
    {
        XWindowAttributes attributes {};
        if (::XGetWindowAttributes (display, window, &attributes) == 0)
            return std::nullopt;
        const auto state = x_window_tree::windowManagerState (display, window);
        way.push_back ({ attributes.map_state, state.has_value(), state.value_or (x_window_tree::kWithdrawn) });
        const auto parent = x_window_tree::parentBelowRoot (display, window);
        if (! parent.has_value())
            return std::nullopt;
        if (*parent == 0)
            break;
        window = *parent;
    }
    return way;
}

bool hiddenByItsHost (const std::vector<Step>& way)
{
    for (const auto& step : way)
    {
        if (step.managed)
            return step.mapState == IsUnmapped && step.wmState != x_window_tree::kNormal
                   && step.wmState != x_window_tree::kIconic;
        if (step.mapState == IsUnmapped)
            return true; // a window of the host's own, inside the one the manager manages or without one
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
    const auto window = (::Window) (juce::pointer_sized_uint) peer->getNativeHandle();
    const juce::XWindowSystemUtilities::ScopedXLock lock;
    const CheckedXRequests checked (display);
    const auto way = wayToTheRoot (display, window);
    return ! way.has_value() || hiddenByItsHost (*way);
#else
    juce::ignoreUnused (component);
    return std::nullopt;
#endif
}
