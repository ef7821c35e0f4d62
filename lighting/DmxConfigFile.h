#pragma once

#include "lighting/DmxChannelState.h"
#include "lighting/DmxRecords.h"

#include <juce_core/juce_core.h>

#include <string>
#include <vector>

// The MIDI assignment of one root parameter as the configuration stores it.
struct DmxMidiAssignment
{
    std::string name;
    int controller = 0;
    int nrpn = 0;
    int channel = 0;
};

// Everything the universe configuration "DmxConfig.xml" holds, as plain records. Fixtures carry
// their heads' layout; their owner and channel pointers are not part of the file.
struct DmxConfig
{
    std::vector<DmxChannelPatch> patches;
    std::vector<DmxFixtureMapping> fixtures;
    std::vector<DmxMidiAssignment> midiAssignments;
    float projectedArea[4] { 0.0f, 0.0f, 1.0f, 1.0f };   // x, y, w, h
    bool projectedAreaRead[4] {};                       // reading: which of them the file gave
    bool hasPerfLayout = false;                         // reading: numButtons was present
    std::vector<std::string> perfLayoutBanks, perfLayoutPresets;
    std::vector<DmxOut> outs;
    bool hasModPresets = false;                         // reading: the profiles section was present
    std::string currentModPreset { "Default" };
    std::vector<DmxChModPreset> modPresets;
};

// The most performance buttons a file may ask for; more are not read.
constexpr int maxPerfButtons = 1024;

// The file text: XML declaration, two-space indent, CR LF line ends, non-ASCII characters as
// character references. Profiles are written with their modified entries only.
juce::String writeDmxConfig (const DmxConfig& config);

struct DmxConfigReadResult
{
    DmxConfig config;
    bool readable = false;   // the text parsed and held the configuration element
};

// Reads the file text for a universe of numChannels channels. Patches and fixtures that do not fit
// are dropped; heads are clamped to the plot; a stored profile path that runs through a folder
// "LUMOR" is moved below publicDir. Text that does not parse reads as an empty configuration.
DmxConfigReadResult readDmxConfig (const juce::String& text, int numChannels, const juce::String& publicDir);

// Value texts of the file.
juce::String configRealText (double value);
int configInt (const juce::String& text);      // like C atoi, saturating
double configReal (const juce::String& text);  // a decimal number; anything else (also inf, nan) 0
bool configBool (const juce::String& text);    // first non-blank character 1, t, T, y or Y
