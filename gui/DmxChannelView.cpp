/*
 * Turns mouse gestures on a channel's fader into selection actions and value drags. A press
 * settles the selection through the listener before the base class handles it, and a plain drag
 * then moves the fader and has its position copied to the selected channels. While the channel is
 * overridden, presses, drags and releases are ignored.
 */
#include "gui/DmxChannelView.h"

#include "gui/PluginController.h"
#include "lighting/DmxModules.h"

#include <cmath>

DmxChannelView::DmxChannelView (PluginObjectListener* l, DmxChannelParam* p, const juce::String& graphicFile, int x,
                                int y, float value, int count, int w, int h)
    : PluginEnumView (nullptr, l, p, graphicFile, x, y, value, count, drawSlider, w, h, juce::Colour (0xFFFFFF00)),
      channelParam (p)
{
}

std::optional<int> DmxChannelView::overrideByteOf (const DmxChannelParam* p)
{
    if (p == nullptr)
        return std::nullopt;
    // A channel without a universe is looked up in the shared arrays; a number outside the arrays
    // counts as not overridden.
    const auto& arrays = p->owner != nullptr ? *p->owner->arrays : DmxChannelArrays::shared();
    const int i = p->channel - 1;
    if (i < 0 || i >= arrays.numChannels() || ! arrays.chMod (i).overrideOn)
        return std::nullopt;
    return arrays.chMod (i).overrideByte();
}

bool DmxChannelView::overridden() const
{
    return overrideByteOf (channelParam).has_value();
}

void DmxChannelView::mouseDown (const juce::MouseEvent& e)
{
    if (overridden())
        return;
    if (listener != nullptr && channelParam != nullptr)
    {
        // Read before the actions below change it.
        const bool wasSelected = channelParam->selected;
        const bool shift = e.mods.isShiftDown(), command = e.mods.isCommandDown();
        plainClick = ! shift && ! command;

        // A press re-enables a disabled channel.
        if (auto* u = channelParam->owner; u != nullptr && channelParam->channel >= 1
                                           && channelParam->channel <= u->numChannels())
        {
            auto& entry = u->enabled[(size_t) (channelParam->channel - 1)];
            if (entry != 1)
            {
                entry = 1;
                setEnabledNotifying (channelParam, true);
            }
        }

        // A plain press on an unselected channel replaces the selection; on a selected one it
        // keeps the group, so a drag moves them all.
        if (! wasSelected && plainClick)
            listener->actionRequired (this, actDeselectAll);
        if (shift)
            listener->actionRequired (this, actSelectRange);
        else
            listener->actionRequired (this, wasSelected && command ? actDeselect : actSelect);
    }
    PluginEnumView::mouseDown (e);
}

void DmxChannelView::mouseDrag (const juce::MouseEvent& e)
{
    if (overridden() || ! plainClick)
        return;
    // Distance is measured from the press and rounded: 0.4 pixels is ignored, 0.5 counts.
    if (std::lround (e.position.getDistanceFrom (e.mouseDownPosition)) > 0)
    {
        // Goes first, since the copy action reads the view value that the drag sets.
        PluginKnobView::mouseDrag (e);
        if (listener != nullptr)
            listener->actionRequired (this, actCopyToSelected);
    }
}

void DmxChannelView::mouseUp (const juce::MouseEvent& e)
{
    if (overridden())
        return;
    plainClick = false;
    PluginEnumView::mouseUp (e);
}

void DmxChannelView::mouseDoubleClick (const juce::MouseEvent&)
{
    if (listener != nullptr)
        listener->actionRequired (this, actSelectSameLabel);
}
