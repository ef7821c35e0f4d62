#include "editor/ParamsList.h"

#include "editor/TweakChannelsPanel.h"
#include "gui/LumorLookAndFeel.h"
#include "lighting/DmxUniverse.h"
#include "services/PluginEngine.h"

ParamsList::ParamsList (TweakChannelsPanel& owner) : juce::ListBox ("paramsList", nullptr), panel (owner)
{
    setModel (this);
    setMultipleSelectionEnabled (true);
    getViewport()->setScrollBarThickness (20);
}

void ParamsList::addParamToList (const juce::String& label, DmxChannelParam* channel, int group)
{
    rows.push_back ({ channel, label, group });
}

int ParamsList::rowOf (const DmxChannelParam* channel) const
{
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].channel == channel)
            return (int) i;
    return -1;
}

void ParamsList::selectedRowsChanged (int)
{
    sendChangeMessage();
    panel.channelSelectionChanged();
}

juce::String ParamsList::channelText (const DmxChannelParam& channel)
{
    if (channel.fixtureName.empty())
        return {};
    // Under its fader a channel shows its function; the name above it is the fixture's, on the
    // fixture's first channel only.
    auto name = channel.functionName.trim();
    if (name.isEmpty())
        name = juce::String::fromUTF8 (channel.chName.c_str());
    return juce::String::fromUTF8 (channel.fixtureName.c_str()) + " : " + name;
}

juce::String ParamsList::summaryOf (const DmxChMod* mod)
{
    if (mod == nullptr)
        return {};
    if (mod->overrideOn)
        return "override " + juce::String (mod->overrideVal);
    const bool curve = mod->range.skew != 1.0;
    const bool range = mod->minVal > 0 || mod->maxVal < 255 || mod->scale != 1.0 || mod->shift != 0.0;
    if (curve)
        return range ? "curve, range" : "curve";
    return range ? "range" : juce::String();
}

void ParamsList::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected)
{
    if (row < 0 || row >= (int) rows.size())
        return;
    const auto& r = rows[(size_t) row];
    g.fillAll (selected ? textColour : ((r.group & 1) != 0 ? mainColour.withMultipliedBrightness (1.2f) : mainColour));
    g.setColour (selected ? textInvColour : textColour);
    g.drawFittedText (r.label, 5, 0, 40, height, juce::Justification::centredLeft, 1);

    if (r.channel == nullptr)
        return;
    g.drawFittedText (channelText (*r.channel), 50, 0, width - 60, height, juce::Justification::centredLeft, 1);
    const DmxChMod* mod = nullptr;
    if (theDU != nullptr)
        if (const auto found = theDU->editingModPreset.chMods.find (r.channel->channel - 1);
            found != theDU->editingModPreset.chMods.end())
            mod = &found->second;
    g.drawFittedText (summaryOf (mod), 5, 0, width - 10, height, juce::Justification::centredRight, 1);
}

void ParamsListMsg::paint (juce::Graphics& g)
{
    g.fillAll (darkestColour);
    g.setColour (complementColour);
    g.setFont (14.0f);
    g.drawFittedText (kText, getLocalBounds(), juce::Justification::centred, 3);
}
