// The fader panel's secondary controls: the global-fade settings and the X-Y pad's targets follow
// the channel selection.

#include "gui/PluginController.h"
#include "gui/PluginViewContainer.h"

#include "lighting/DmxChannelParam.h"
#include "lighting/DmxModules.h"
#include "lighting/GlobalDmx.h"
#include "modules/XYControl.h"

#include <array>

namespace
{
constexpr float kNoValue = -1.0f;

// The twelve settings of a channel (1-based) in the order of the global fade's parameters; no
// values for channel 0.
std::array<float, 12> settingsOf (const DmxUniverse& u, int channel)
{
    std::array<float, 12> v;
    v.fill (kNoValue);
    if (channel < 1 || channel > u.numChannels())
        return v;
    const auto k = (size_t) (channel - 1);
    const auto& f = u.follower ((int) k);
    v = { (float) u.oscType[k], u.oscAmount[k], u.oscPhase[k], (float) u.oscSpeed[k], u.oscShape[k],
          (float) f.band, f.gain, f.attack, f.release, (float) f.direction, (float) u.invert[k],
          (float) u.enabled[k] };
    return v;
}

void loadSettings (GlobalDmx& gd, const DmxUniverse& u, const std::vector<ADspParam*>& selection)
{
    int channel = 0;
    if (! selection.empty())
        if (auto* last = dynamic_cast<DmxChannelParam*> (selection.back()))
            channel = last->channel;

    ADspParam* const params[] = { gd.modTypeParam, gd.modAmountParam, gd.modPhaseParam, gd.modSpeedParam,
                                  gd.modShapeParam, gd.stlFreqParam, gd.stlGainParam, gd.stlAttackParam,
                                  gd.stlReleaseParam, gd.stlDirParam, gd.invertParam, gd.enabledParam };
    const auto values = settingsOf (u, channel);
    for (size_t i = 0; i < values.size(); ++i)
    {
        auto* p = params[i];
        gd.loadingSelection = true;
        if (values[i] == kNoValue)
            setEnabledNotifying (p, false);
        else
        {
            setEnabledNotifying (p, true);
            if (auto* list = dynamic_cast<EnumParam*> (p))
                list->setEnumVal ((int) values[i], obsValueChanged);
            else
                p->setVal (values[i], obsValueChanged);
        }
        gd.loadingSelection = false;
    }

    // The chase spreads over the selected channels; 0..1 for one or none (equal bounds would read
    // as 0..1 anyway, after losing the value on the way).
    const auto count = selection.size();
    gd.modPhaseParam->setRange (0.0f, count <= 1 ? 1.0f : (float) count);
}

// Pan and tilt channels of every fixture with a selected channel, in fixture and channel order.
void collectMoverTargets (const DmxUniverse& u, std::vector<ADspParam*>& xs, std::vector<ADspParam*>& ys)
{
    for (const auto& f : u.fixtures)
    {
        const int first = std::max (f.firstCh, 1), last = std::min (f.lastCh, u.numChannels());
        if (first > last)
            continue;
        bool anySelected = false;
        for (int ch = first; ch <= last && ! anySelected; ++ch)
            anySelected = u.channels[(size_t) (ch - 1)] != nullptr && u.channels[(size_t) (ch - 1)]->selected;
        if (! anySelected)
            continue;
        for (int ch = first; ch <= last; ++ch)
            if (auto* p = u.channels[(size_t) (ch - 1)])
            {
                if (p->functionName == "Pan")
                    xs.push_back (p);
                else if (p->functionName == "Tilt")
                    ys.push_back (p);
            }
    }
}
} // namespace

void PluginViewContainer::updateSecondaryControls()
{
    if (universe == nullptr)
        return;
    if (globalFade != nullptr)
        loadSettings (*globalFade, *universe,
                      compound != nullptr ? compound->getSelectedDmxChannels() : std::vector<ADspParam*> {});
    if (secondaryXY != nullptr)
    {
        std::vector<ADspParam*> xs, ys;
        collectMoverTargets (*universe, xs, ys);
        secondaryXY->setTargets (xs, ys);
    }
}
