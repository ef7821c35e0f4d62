/*
 * Supplies what stands behind the two panel interfaces: an installed notices object or else an
 * alert box, and the running DMX driver's flags. The status object keeps no driver pointer but
 * looks the driver up at each call, so it can outlive one.
 */
#include "gui/PanelServices.h"

#include "gui/PluginWindows.h"
#include "lighting/DmxHandler.h"

namespace
{
struct AlertNotices : UserNotices
{
    void inform (const juce::String& title, const juce::String& text) override
    {
        plugin_windows::showBox (juce::MessageBoxIconType::InfoIcon, title, text, { "OK" }, nullptr, {});
    }
};

// Not owned: install null before the object is destroyed, or current() returns a dangling
// reference.
UserNotices* installedNotices = nullptr;

struct RunningDriverStatus : DmxOutputStatus
{
    bool writeFailed() const override
    {
        auto* d = DmxHandler::running();
        return d != nullptr && d->writeFailed.load() && ! d->artnetSent.load();
    }
    bool outputHeld() const override
    {
        auto* d = DmxHandler::running();
        return d != nullptr && (d->outputHeld.load() || d->outputFrozen.load());
    }
};
} // namespace

UserNotices& UserNotices::current()
{
    static AlertNotices alerts;
    return installedNotices != nullptr ? *installedNotices : alerts;
}

void UserNotices::install (UserNotices* notices)
{
    installedNotices = notices;
}

std::unique_ptr<DmxOutputStatus> DmxOutputStatus::ofRunningDriver()
{
    return std::make_unique<RunningDriverStatus>();
}
