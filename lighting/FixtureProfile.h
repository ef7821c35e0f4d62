#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <string>
#include <vector>

// What a fixture profile (".dmx" text) says about one channel of the fixture.
struct FixtureProfileChannel
{
    std::string functionName;        // the block's function line, untrimmed
    juce::StringArray labels;        // 256 value labels
    bool discrete = false;
    std::optional<bool> dimmable;    // set by the block's last range line; none = left as it is
    std::optional<int> blackout;     // set by its last "B" line (-1 = none); none = left as it is
};

// A profile read as channel blocks, in channel order.
struct FixtureProfile
{
    std::vector<FixtureProfileChannel> channels;
    std::vector<std::string> problems;   // range lines skipped or clamped, one text each
};

// Reads the text of a fixture profile. Each channel block is a function line (the first non-blank
// line) followed by range lines "marker,from,to[,label]" (or "DC,from,to,number,label") up to the
// one whose to is 255. At most maxChannels blocks are read. Range values outside 0..255 write no
// labels there; nothing is written out of bounds.
FixtureProfile parseFixtureProfileText (const std::string& text, int maxChannels);

// The labels of a channel no profile describes: "0".."255".
const juce::StringArray& plainValueLabels();

// One head's channels as offsets from the fixture's first channel; -1 = none.
struct HeadChannelSet
{
    int dimmer = -1, pan = -1, tilt = -1, red = -1, green = -1, blue = -1, amber = -1, white = -1,
        colour = -1;
};

// The profile-side facts about one channel that decide how it is grouped into heads.
struct HeadChannelInfo
{
    std::string functionName;
    bool dimmable = false;
};

// Groups a fixture's channels (in channel order) into heads: RGB triples, dimmer packs, amber,
// white, dimmer, pan, tilt and colour-wheel channels. Always at least one head.
std::vector<HeadChannelSet> groupChannelsIntoHeads (const std::vector<HeadChannelInfo>& channels);

// Colour tests on a channel's function name: a dimmable channel matches "red" anywhere or the word
// "r"; any other channel only the exact name "red" (case ignored). Likewise green/g and blue/b.
bool isRedFunction (const juce::String& functionName, bool dimmable);
bool isGreenFunction (const juce::String& functionName, bool dimmable);
bool isBlueFunction (const juce::String& functionName, bool dimmable);
