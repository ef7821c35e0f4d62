/*
 * Replaces a still hidden window's peer with a new one, for dialogs between creation and modal
 * display.
 */
#include "gui/WindowAtItsSize.h"

namespace window_at_its_size
{
void renewNativeWindow (juce::Component& window)
{
    auto* peer = window.getPeer();
    if (peer == nullptr || window.isVisible())
        return;
    // Read first, as removeFromDesktop deletes the peer.
    const int style = peer->getStyleFlags();
    window.removeFromDesktop();
    window.addToDesktop (style);
}

juce::DialogWindow* launchAsync (juce::DialogWindow::LaunchOptions& options)
{
    auto* dialog = options.create();
    renewNativeWindow (*dialog);
    // The last argument has the dialog deleted once dismissed, so callers must not delete it.
    dialog->enterModalState (true, nullptr, true);
    return dialog;
}
} // namespace window_at_its_size
