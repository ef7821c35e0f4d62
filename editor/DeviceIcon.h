#pragma once

#include "editor/StageLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

class DmxChannelArrays;
class DmxChannelParam;
struct DmxFixtureHead;
struct DmxFixtureMapping;

// getDmxCol (gui/DmxChannelController.h) gives a fixture's icon colour.

// What a head's channels show on the stage plot: the body colour with its alpha, and the beam.
struct LiveColour
{
    int red = 0, green = 0, blue = 0, alpha = 0;
    float level = 1.0f;        // the dimmer's level 0..1 (1 without a dimmer)
    bool hasColour = false;    // colour channels or a colour wheel
};

// The channel readings of one head, taken under one hold of the engine lock for every icon.
struct HeadReading
{
    // 0..1 each, after override and inversion; has* = the head has the channel.
    float dimmer = 0, pan = 0, tilt = 0, red = 0, green = 0, blue = 0, amber = 0, white = 0, wheel = 0;
    bool hasDimmer = false, hasPan = false, hasTilt = false, hasRgb = false, hasAmber = false, hasWhite = false,
         hasWheel = false;
};

// The RGB colour a colour wheel's slot name stands for: the first colour word it contains.
juce::Colour wheelColour (const juce::String& slotName);
// Mixes the head's body colour. plain is the beam colour used without RGB channels; wheelText is the
// name of the colour wheel's current slot.
LiveColour mixLiveColour (const HeadReading& r, juce::Colour plain, const juce::String& wheelText);

// One fixture head on the stage plot: a square in its fixture's icon colour at a stored place,
// with a label, and, drawn live, the colour its channels make and its beam.
class DeviceIcon
{
public:
    static constexpr float baseSize = 0.05f;   // side at scale 1, a fraction of the plot's height
    static constexpr int cornerSize = 12;

    // The icon of head headIndex of the fixture (of headCount heads) on a plot of that size.
    DeviceIcon (DmxFixtureHead& head, const DmxFixtureMapping& fixture, int headIndex, int headCount,
                float panelWidth, float panelHeight);
    virtual ~DeviceIcon() = default;

    // Size as fractions of the plot's height (h) and width (w): square on screen.
    float h() const { return baseSize * scale; }
    float w() const { return h() * panelHeight / std::max (1.0f, panelWidth); }
    stage_layout::IconBox box() const;
    bool contains (float u, float v) const;   // edges included
    int side() const;                          // in pixels

    bool isSelected() const;
    // Sets the head's selected flag and adds the icon to the list, or takes it out.
    void select (bool on, std::vector<DeviceIcon*>& selectedList);

    // Moves the icon and writes position and size to the head.
    void moveTo (float newX, float newY);
    void writePlaceToHead();
    // The icon's beam settings copied whole into the head.
    void writeBeamToHead();
    void setScale (float newScale);   // 0.2 .. 3, also the head's
    void setLabelMode (int mode);     // also the head's

    void setPanelSize (float width, float height);
    // The plain and the selected picture, rendered again only when the scale or size changed.
    void createDeviceIconImages();
    // Static layer: the picture and the label.
    void drawStatic (juce::Graphics& g) const;

    // Live layer: takes the channel readings (the caller holds the engine lock), then draws.
    void readChannels (const DmxChannelArrays* arrays);
    // parts: which of the body, the beam and the orientation cube to draw (the plot draws the soft
    // beams of every icon into a coarser layer first).
    enum LivePart { liveBody = 1, liveBeam = 2, liveCube = 4, liveAll = 7 };
    void renderLive (juce::Graphics& g, bool beamWindowOpen, bool perspective, int parts = liveAll) const;
    LiveColour liveColour() const;
    juce::Colour beamColour() const;   // hue and saturation of the beam at full brightness

    DmxFixtureHead* head;
    float x = 0.1f, y = 0.1f;
    float rotationOriginX = 0, rotationOriginY = 0;
    float labelWidth = 0, labelHeight = 0;
    int firstChannel = 0;
    juce::String name;
    float dragOriginX = 0, dragOriginY = 0;
    float beamHue = 0, beamSat = 0, beamDist = 0, beamWidth = 0, beamDir = 0, panRange = 0, tiltRange = 0,
          orientX = 0, orientY = 0, orientZ = 0;
    bool panRev = false, tiltRev = false, movingYoke = true;
    float scale = 1.0f;
    juce::Colour colour;
    int labelMode = 1;
    juce::Image selectedImage, normalImage;
    float imagesScale = -1.0f, imagesWidth = 0, imagesHeight = 0;
    bool imagesValid = false;
    float panelWidth, panelHeight;
    bool rounded = false;
    float charWidth = 0, fontHeight = 0;
    HeadReading reading;

private:
    void drawMover (juce::Graphics& g, juce::Colour beam, float bx, float by, float length, int pan, int tilt,
                    bool dark, bool beamWindowOpen, bool perspective, int parts) const;
    void drawWash (juce::Graphics& g, juce::Colour beam, float alpha, float bx, float by, float length) const;
};
