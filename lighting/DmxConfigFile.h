#pragma once

#include "lighting/DmxChannelState.h"
#include "lighting/DmxRecords.h"

#include <juce_core/juce_core.h>

#include <memory>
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

// A fixture of the file that the universe does not patch: it lies on a universe above the count, or
// its channels are not possible (past the last channel of every universe, its end before its start,
// across a universe's end, on channels of a fixture read before it). It is kept as read and written
// back as it stands, so that no count and no fault of the file loses it.
struct KeptFixture
{
    juce::XmlElement element { "DmxFixture" };
    int firstCh = 0;       // its "from": where the writer puts it among the fixtures
    bool hidden = false;   // on a universe above the count, and otherwise possible
};

// Everything the universe configuration "DmxConfig.xml" holds, as plain records. Fixtures carry
// their heads' layout; their owner and channel pointers are not part of the file.
struct DmxConfig
{
    std::vector<DmxChannelPatch> patches;
    std::vector<juce::XmlElement> keptPatches;      // soft patches that reach a universe above the count
    std::vector<DmxFixtureMapping> fixtures;
    std::vector<KeptFixture> keptFixtures;
    std::vector<juce::String> warnings;             // reading: one per kept fixture that is not possible
    std::vector<DmxMidiAssignment> midiAssignments;
    std::vector<juce::XmlElement> assignmentElements;  // reading: each "Param" as it came, beside midiAssignments
    std::vector<juce::XmlElement> keptAssignments;     // assignments no parameter took: written after the root's
    float projectedArea[4] { 0.0f, 0.0f, 1.0f, 1.0f };   // x, y, w, h
    bool projectedAreaRead[4] {};                       // reading: which of them the file gave
    bool hasPerfLayout = false;                         // reading: numButtons was present
    std::vector<std::string> perfLayoutBanks, perfLayoutPresets;
    std::vector<DmxOut> outs;
    bool hasModPresets = false;                         // reading: the profiles section was present
    std::string currentModPreset { "Default" };
    std::vector<DmxChModPreset> modPresets;
};

// The performance page has at most 64 rows of 64 buttons; a file may ask for no more, more are not
// read.
constexpr int maxPerfSide = 64;
constexpr int maxPerfButtons = maxPerfSide * maxPerfSide;

// The element of one fixture with its heads.
std::unique_ptr<juce::XmlElement> fixtureElement (const DmxFixtureMapping& fixture);

// The file text: XML declaration, two-space indent, CR LF line ends, non-ASCII characters as
// character references. Profiles are written with their modified entries only.
juce::String writeDmxConfig (const DmxConfig& config);

struct DmxConfigReadResult
{
    DmxConfig config;
    bool readable = false;   // the text parsed and held the configuration element
};

// Reads the file text for a universe of numChannels channels. Patches that reach channels above
// numChannels (but within 16 universes) and fixtures that are not patched are kept aside (see
// KeptFixture), other patches that do not fit are dropped; heads are clamped to the plot; a stored
// profile path that runs through a folder "LUMOR" is moved below publicDir. Text that does not
// parse reads as an empty configuration.
DmxConfigReadResult readDmxConfig (const juce::String& text, int numChannels, const juce::String& publicDir);
// The same for the tree the text parses to, wrapped (null when it does not parse).
DmxConfigReadResult readDmxConfigTree (const juce::XmlElement* wrapped, int numChannels, const juce::String& publicDir);

// What a text that parses but is no universe configuration lacks, in words.
inline constexpr const char* kNoConfigurationElement = "universe configuration: no DmxUniverse element";

// Why the configuration file at that path is not read, in words (where and why its text is not
// read, or what it lacks); empty when it reads.
juce::String dmxConfigWhyNotRead (const juce::File& file, int numChannels);

// Which root parameter each stored assignment applies to (-1: none). The i-th applies to the i-th
// parameter where their names are equal (every file written at the same universe count); one whose
// position does not match applies to the first parameter of its name that no other assignment took.
std::vector<int> matchMidiAssignments (const std::vector<DmxMidiAssignment>& stored, const std::vector<std::string>& paramNames);

// Whether a parameter name is that of a channel on a universe above numUniverses (up to 16).
bool isHiddenChannelName (const std::string& name, int numUniverses);

// How a fixture's place is named to the user: "U1:510 to U2:2".
juce::String fixtureSpanText (int firstCh, int lastCh);

// What the writer gives for the parts of the file, in bytes (line ends included; framework/text/XmlBytes.h):
// texts as they stand, numbers at their longest texts.
// They keep every file the program writes within what its reader takes (DmxUniverse::configBytesAtMost).
namespace config_bytes
{
// A soft patch.
size_t patchAtMost();
// A fixture with the given number of heads, every number at its longest.
size_t fixtureAtMost (const std::string& profilePath, const std::string& dispName, size_t heads);
// A MIDI assignment of a parameter of that name.
size_t assignmentAtMost (const juce::String& name);
// An output; its serial number at its longest (maxSerialLength characters) or as it is when longer.
size_t outputAtMost (const DmxOut& out);
inline constexpr int maxSerialLength = 64;
// The performance layout of that many buttons, each name at its longest (a file or folder name of
// 255 bytes) or as it is when longer.
size_t perfLayoutAtMost (const std::vector<std::string>& banks, const std::vector<std::string>& presets, size_t buttons);
// A profile that modifies every channel of 16 universes, besides the given number of entries for
// channels outside them (from a file), every number at its longest.
size_t profileAtMost (const std::string& name, size_t entriesOutside);
// The declaration, the root, the section tags, the projected area and the current profile's name.
size_t frameAtMost (const std::string& currentModPreset);
} // namespace config_bytes

// Value texts of the file.
juce::String configRealText (double value);
int configInt (const juce::String& text);      // like C atoi, saturating
double configReal (const juce::String& text);  // a decimal number; anything else (also inf, nan) 0
bool configBool (const juce::String& text);    // first non-blank character 1, t, T, y or Y
