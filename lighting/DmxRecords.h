#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <string>
#include <vector>

// One configured DMX output: the USB interface or an Art-Net node. A plain value record.
struct DmxOut
{
    bool isArtnet = false;          // Art-Net output; otherwise the USB interface
    bool isOpenBox = false;         // USB: open-DMX box (break and raw bytes), else Pro-widget compatible
    int32_t universeMask = 1;       // bit n set: universe n + 1 is sent on this output
    juce::String hwSerial;          // USB: serial number to open, as decimal text; empty = any
    bool broadcast = true;          // Art-Net: send to the broadcast address instead of ipAddress
    juce::String ipAddress { "192.168.0.100" };
    int32_t net = 0;
    int32_t subnet = 0;
    int32_t universe = 0;           // Art-Net universe number of the first universe sent
};

// One channel's output modification: a fixed override, or the byte confined to a window
// [minVal, maxVal], scaled about the window's middle, bent by the range's skew and shifted.
// A plain value record; whoever changes a field calls updateModified.
struct DmxChMod
{
    bool modified = false;          // derived: the record changes the output
    bool overrideOn = false;
    int32_t overrideVal = 0;
    double scale = 1.0;
    double shift = 0.0;             // fraction of full scale added after the curve
    int32_t minVal = 0;
    int32_t maxVal = 255;
    juce::NormalisableRange<double> range { 0.0, 1.0, (double) 0.001f };   // skew = curve shape

    // Recomputes modified: an override, or any of scale, shift, window or skew off its default.
    void updateModified();

    // The override as a DMX value: overrideVal limited to 0..255, whatever a file or a caller stored.
    int overrideByte() const { return juce::jlimit (0, 255, (int) overrideVal); }

    // The output byte for an input byte 0..255 (an override returns overrideByte).
    int applyMods (int fader) const;
};

class DmxChannelParam;
class DmxUniverse;

// A named profile of channel modifications, keyed by the 0-based global channel index. "Default"
// always exists after the universe configuration has been read.
struct DmxChModPreset
{
    virtual ~DmxChModPreset() = default;

    std::string name;
    std::map<int, DmxChMod> chMods;

    // Stores the channel's modification: a modified record replaces the entry, an unmodified one
    // removes an existing entry, or is stored when the channel has none (the editor then edits it).
    void setChMod (int channel, const DmxChMod& mod);
};

// One light source of a fixture. The channel pointers point into the universe's channels (not
// owned) and stay valid for the universe's lifetime; null = the head has no such channel.
struct DmxFixtureHead
{
    explicit DmxFixtureHead (int fixtureFirstCh = 0) : firstCh (fixtureFirstCh) {}
    virtual ~DmxFixtureHead() = default;

    DmxChannelParam* dimmerCh = nullptr;
    DmxChannelParam* panCh = nullptr;
    DmxChannelParam* tiltCh = nullptr;
    DmxChannelParam* redCh = nullptr;
    DmxChannelParam* greenCh = nullptr;
    DmxChannelParam* blueCh = nullptr;
    DmxChannelParam* amberCh = nullptr;
    DmxChannelParam* whiteCh = nullptr;
    DmxChannelParam* colourCh = nullptr;
    int firstCh;                  // the fixture's first channel
    float xpos = 0.1f;            // icon position, normalised 0..1
    float ypos = 0.1f;
    float sz = 0.03f;             // icon size, normalised
    float scale = 1.0f;
    int showLbl = 1;              // label: 1 below, 2 right, 3 centred
    float beamHue = 0.175f;
    float beamSat = 0.2f;
    float beamDist = 0.4f;
    float beamDir = 180.0f;
    float beamWidth = 30.0f;
    float panRange = 540.0f;
    float tiltRange = 170.0f;
    float orientX = 0.0f;
    float orientY = 0.0f;
    float orientZ = 0.0f;
    bool panRev = false;
    bool tiltRev = false;
    bool movingYoke = true;
    bool selected = false;        // selected on the stage plot
};

// One patched fixture: channels firstCh..lastCh (1-based global, inclusive) of its universe.
struct DmxFixtureMapping
{
    static constexpr int blue = 2;   // icon colour of a fixture created from a profile

    virtual ~DmxFixtureMapping() = default;

    DmxUniverse* owner = nullptr;
    int firstCh = 0;
    int lastCh = 0;
    std::string profilePath;
    std::string dispName;
    int colour = blue;
    std::vector<DmxFixtureHead> heads;   // in creation order

    // A new head of this fixture, appended to heads.
    DmxFixtureHead& addHead();

    // Groups the fixture's channels into heads: creates them when the fixture has none, else binds
    // the existing heads (keeping their layout) to the channels. Needs the owner.
    void calcHeads();
};
