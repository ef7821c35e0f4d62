/*
 * Writes the value of a graph parameter into one slot of the shared channel arrays. updateParams
 * compares the parameters with drivenCh and drivenValue and writes the channel's byte only when
 * one of them has changed, each time under engineLock. Separately, a change of "Value" arrives in
 * changed, which either renames "Mapping" at once or leaves that to backgroundTasks.
 */
#include "lighting/DmxChannel.h"

#include "lighting/DmxChannelArrays.h"
#include "lighting/FixtureProfile.h"

#include <algorithm>
#include <cmath>

namespace
{
// A channel number as the module compares it: truncated, limited to the int range.
int truncatedChannel (float v)
{
    // Casting NaN or an infinity to int is undefined, so they are handled first; NaN gives 0,
    // which drives no channel.
    if (! std::isfinite (v))
        return std::isnan (v) ? 0 : (v > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min());
    // The limits are compared as double because float cannot hold 2147483647 exactly.
    return (int) std::clamp ((double) v, (double) std::numeric_limits<int>::min(), (double) std::numeric_limits<int>::max());
}
} // namespace

DmxChannel::DmxChannel (int32_t, const juce::String& moduleName, double rate, CompoundModule* p,
                        DmxChannelArrays* channelArrays)
    : ADspModule (kModuleId, moduleName, rate, p),
      arrays (channelArrays != nullptr ? *channelArrays : DmxChannelArrays::shared())
{
    className = helpKey = "DmxChannel";

    channelParam = new IntegerParam (this, "Channel", 1.0f, (float) arrays.numChannels(), 1.0f, false);
    mappingParam = new StringParam (this, "Mapping", {}, false);
    valueParam = new EnumParam (this, "Value", plainValueLabels());
    valueParam->paramTag = valueTag;
    canDimParam = new IntegerParam (this, "CanDim", 0.0f, 1.0f, 1.0f, false);
    functionParam = new StringParam (this, "Function", "none", false);
    for (ADspParam* q : { (ADspParam*) channelParam, (ADspParam*) mappingParam, (ADspParam*) valueParam,
                          (ADspParam*) canDimParam, (ADspParam*) functionParam })
        addParam (q);

    valueParam->addObs (this);
    if (auto* clock = getParamClock())
        clock->addObserver (this);
}

DmxChannel::~DmxChannel()
{
    // Both registrations made in the constructor are undone, so that neither is left pointing to a
    // destroyed module.
    valueParam->removeObs (this);
    if (auto* clock = getParamClock())
        clock->removeObserver (this);
}

void DmxChannel::postCreate()
{
    if (parent == nullptr)
        return;
    const auto found = parent->paramTweaks.find (mappingParam);
    if (found == parent->paramTweaks.end() || found->second == nullptr)
        return;
    auto* tweaks = found->second;
    tweaks->holdNotifications();
    tweaks->setVisible (true);
    parent->initPinsAndParams();
    tweaks->releaseNotifications();
}

bool DmxChannel::drives (int ch) const noexcept
{
    return ch >= 1 && ch <= arrays.numChannels();
}

void DmxChannel::writeValue (int ch, float v)
{
    if (! drives (ch))
        return;
    const auto i = (size_t) (ch - 1);
    const MeteredLock::ScopedHold sl (arrays.engineLock);
    // 0 - 1 has all bits set, so the XOR turns byte 200 into 55 on an inverted channel; with
    // invert 0 the byte passes unchanged.
    arrays.values[i] = (uint8_t) ((0 - arrays.invert[i]) ^ dmxByteOf (v));
}

void DmxChannel::updateParams (int)
{
    const int ch = truncatedChannel (channelParam->getModulatedVal (0));
    if (ch != drivenCh)
    {
        if (drives (drivenCh))
        {
            const auto i = (size_t) (drivenCh - 1);
            const MeteredLock::ScopedHold sl (arrays.engineLock);
            arrays.values[i] = (uint8_t) (0 - arrays.invert[i]);
        }
        drivenCh = ch;
        // The new channel gets the last value right away, as the test below writes only when the
        // value changes.
        writeValue (drivenCh, drivenValue);
    }

    const float v = valueParam->getModulatedVal (0);
    // NaN differs from itself, so without the second test a NaN value would be written at every
    // update.
    if (v != drivenValue && ! (std::isnan (v) && std::isnan (drivenValue)))
    {
        drivenValue = v;
        writeValue (drivenCh, v);
    }

    if (drives (drivenCh))
    {
        const uint8_t dim = canDimParam->getModulatedVal (0) == 1.0f ? 1 : 0;
        const MeteredLock::ScopedHold sl (arrays.engineLock);
        arrays.dimmable[(size_t) (drivenCh - 1)] = dim;
    }
}

void DmxChannel::changed (Observable* source, ObsReason)
{
    if (source != static_cast<Observable*> (valueParam))
        return;
    if (std::this_thread::get_id() == home.load (std::memory_order_relaxed))
        renameMapping();
    else
        renamePending = true;
}

void DmxChannel::backgroundTasks()
{
    home.store (std::this_thread::get_id(), std::memory_order_relaxed);
    // exchange clears the flag before the rename, so a change that comes in during it is kept for
    // the next pass.
    if (renamePending.exchange (false))
        renameMapping();
}

void DmxChannel::renameMapping()
{
    // A value parameter named "Dimmer" makes this "DimmerMAP".
    mappingParam->name = valueParam->name + "MAP";
    ++mappingParam->changeCount;
    mappingParam->notify (obsGeneric);
}
