#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class DmxChannelParam;
struct DmxChMod;
class TweakChannelsPanel;

// One row of the channel list: the channel, its label ("1:5") and its fixture group, whose parity
// shades the row.
struct Tweak
{
    DmxChannelParam* channel = nullptr;
    juce::String label;
    int group = 0;
};

// The channels of the "Modify Channels" window, its own model; several rows can be selected. Each
// row shows the channel, its fixture and function, and a summary of its modification.
class ParamsList : public juce::ListBox, public juce::ListBoxModel, public juce::ChangeBroadcaster
{
public:
    explicit ParamsList (TweakChannelsPanel& owner);

    // Appends a row; the owner refreshes the list once its rows are all added.
    void addParamToList (const juce::String& label, DmxChannelParam* channel, int group);
    void clearRows() { rows.clear(); }
    // The row of the channel, or -1.
    int rowOf (const DmxChannelParam* channel) const;

    int getNumRows() override { return (int) rows.size(); }
    void paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool selected) override;
    void selectedRowsChanged (int) override;

    // "override 200", "curve", "curve, range", "range", or empty (no entry, or nothing shown).
    static juce::String summaryOf (const DmxChMod* mod);
    // The channel's fixture and function as the fader rack shows them ("Par : Red"); empty for a
    // channel of no fixture.
    static juce::String channelText (const DmxChannelParam& channel);

    TweakChannelsPanel& panel;
    std::vector<Tweak> rows;
};

// Shown in place of the list when the filter leaves no channel.
class ParamsListMsg : public juce::Component
{
public:
    static constexpr const char* kText = "No channels\nhave been modified";
    void paint (juce::Graphics& g) override;
};
