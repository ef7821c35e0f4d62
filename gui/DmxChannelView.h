#pragma once

#include "gui/PluginEnumView.h"

#include <optional>

class DmxChannelParam;

// A channel fader: the channel's 256 value labels as a vertical bar. Its clicks carry the channel
// selection (Shift a range from the last channel used, Command one channel in or out, a plain
// click on an unselected fader only that one); a drag after a plain press moves every selected
// channel with it. A channel whose output is overridden ignores the mouse.
class DmxChannelView : public PluginEnumView, public juce::SettableTooltipClient
{
public:
    DmxChannelView (PluginObjectListener* listener, DmxChannelParam* param, const juce::String& graphicFile, int x,
                    int y, float value, int count, int w, int h);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;

    // The channel's override byte is on.
    bool overridden() const;
    // The override byte 0..255 of the channel's output modification while it overrides the channel.
    static std::optional<int> overrideByteOf (const DmxChannelParam* p);

    DmxChannelParam* channelParam; // null once the parameter is gone
    bool plainClick = false;       // the press had neither Shift nor Command
};
