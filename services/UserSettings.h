#pragma once

#include "services/SettingsFile.h"

#include <juce_data_structures/juce_data_structures.h>

// The per-user settings file: one settings object per loaded bundle, created by the first processor
// of the process and never deleted until the last instance closes. Keys are case-sensitive; every
// value is text in the file and each reader converts it. A change is written 3000 ms after it is
// made, and the last instance of the bundle writes pending changes when it closes. The file is read
// and written by our own reader and writer (services/SettingsFile.h), in JUCE's properties form.
extern SettingsFile* appProperties;

namespace user_settings
{
// Product "Pellaro", suffix "settings", XML, saved 3000 ms after a change, keys case-sensitive. On
// Linux the file is ~/.Pellaro/Pellaro.settings.
juce::PropertiesFile::Options options();

// Creates appProperties on first use (reading the file); returns it.
SettingsFile& open();

// Writes pending changes now; false when there were none to write or the write failed.
bool flush();

// A settings file that cannot be read (larger than kMaxFileBytes, not a plain file, neither UTF-8
// nor UTF-16, holding markup no settings file holds, nested or shaped so that the XML reader would
// not read it in proportion, or not a properties document) is set aside ("Pellaro.settings.bak",
// ".bak.1" ...: framework/files/SetAside.h), so that nothing in it is lost, and the defaults apply. One
// that cannot be set aside stays where it is: the defaults apply and nothing is written to it.
inline constexpr juce::int64 kMaxFileBytes = (juce::int64) SettingsFile::kMaxBytes;
// The status text on the settings file (where it went, or where it stays and why nothing is saved),
// standing until an editor has shown it (fileNoticeShown), also for a set made after the one that
// set the file aside (SettingsFile::standingNotice); empty when there is none.
juce::String fileNotice();
void fileNoticeShown();

// Readers. An integer read takes the leading decimal integer of the text (0 when there is none;
// saturating at the int range), a real read the leading decimal number (0 when there is none; never
// infinite or NaN); an absent key gives the fallback.
int readInt (const char* key, int fallback);
double readReal (const char* key, double fallback);
juce::String readText (const char* key, const juce::String& fallback = {});
// True only when the stored integer is 1; an absent key keeps the fallback.
bool readOnlyOne (const char* key, bool fallback);
// True when the stored integer is not 0; an absent key gives the fallback.
bool readNonZero (const char* key, bool fallback);

// "guiContrast" as a real number and "guiColour" as a decimal ARGB integer; a key that is absent or
// whose text does not start with a number keeps the built-in value.
float readGuiContrast (float builtIn);
juce::uint32 readGuiColour (juce::uint32 builtIn);

// The video-size table of the effects engine's video image, indexed by "fxEngineVideoRes": rows 0
// to 3 are 640 x 480, then 800 x 600, 1024 x 768, 1280 x 800, 1280 x 720 and 1920 x 1080. Rows
// below 3 read as 3 and rows above 8 as 8.
struct VideoSize
{
    int width;
    int height;
};
VideoSize videoSize (int row);

// The same reads on any property set.
int intValue (const juce::PropertySet& settings, const char* key, int fallback);
double realValue (const juce::PropertySet& settings, const char* key, double fallback);
} // namespace user_settings

// MIDI settings read at start-up; the audio callback and the preset controller use them.
struct MidiSettings
{
    bool useMidiClock = false;
    int channel = 0;      // 0..16: 1..16 filters on that channel, 0 lets every channel through
    int bankCh = 15;      // 1..16
    int bankLo = 0;       // 0..127
    int bankHi = 127;     // 0..127
    int presetCh = 16;    // 1..16
    int presetLo = 0;     // 0..127
    int presetHi = 127;   // 0..127
};

// What the processor's start-up reads from the settings, each value inside the range noted. Values
// outside it are brought to its nearest end.
struct StartupSettings
{
    MidiSettings midi;
    int numUniverses = 1;             // 1..16
    juce::String mediaFolder;         // empty: the default media folder
    juce::String currentShow;         // empty: the default show
    int fxEngineRefresh = 20;         // 1..1000 render passes per second; kept when absent
    bool vis3D = true;                // kept when absent; on only when 1
    bool visSmIcons = false;          // kept when absent; on only when 1
    juce::StringArray warnings;       // a text for each value brought into its range
};
StartupSettings readStartupSettings (const juce::PropertySet& settings);

// The keys of the whole system with their defaults. "Kept" keys are read only when present; the
// reader's built-in value (given here) stays otherwise.
namespace settings_keys
{
// Processor start-up and look-and-feel.
inline constexpr const char* guiContrast = "guiContrast";           // kept 1.4
inline constexpr const char* guiColour = "guiColour";               // kept 0xFF303848
inline constexpr const char* mediaFolder = "mediaFolder";           // empty: the default media folder
inline constexpr const char* useMidiClock = "useMidiClock";         // 0
inline constexpr const char* midiCh = "midiCh";                     // 0
inline constexpr const char* midiBankCh = "midiBankCh";             // 15
inline constexpr const char* midiBankLo = "midiBankLo";             // 0
inline constexpr const char* midiBankHi = "midiBankHi";             // 127
inline constexpr const char* midiPresetCh = "midiPresetCh";         // 16
inline constexpr const char* midiPresetLo = "midiPresetLo";         // 0
inline constexpr const char* midiPresetHi = "midiPresetHi";         // 127
inline constexpr const char* currentShow = "currentShow";           // empty: the default show
inline constexpr const char* numUniverses = "numUniverses";         // 1, limited to 1..16; read once per process
inline constexpr const char* fxEngineRefresh = "fxEngineRefresh";   // kept 20
inline constexpr const char* vis3D = "vis3D";                       // kept on, on only when 1
inline constexpr const char* visSmIcons = "visSmIcons";             // kept off, on only when 1
// Editor window.
inline constexpr const char* visOn = "visOn";                       // 1, on when not 0
inline constexpr const char* width = "width";                       // 1200, at least 800
inline constexpr const char* height = "height";                     // 700, at least 600
// Universe module construction (all kept).
inline constexpr const char* perfPanelMidiCh = "perfPanelMidiCh";                   // 14
inline constexpr const char* perfPanelRows = "perfPanelRows";                       // 8
inline constexpr const char* perfPanelCols = "perfPanelCols";                       // 16
inline constexpr const char* perfPanelOrigin = "perfPanelOrigin";                   // 0
inline constexpr const char* perfPanelMidiDelay = "perfPanelMidiDelay";             // 15, truncated
inline constexpr const char* perfPanelVelocityOff = "perfPanelVelocityOff";         // 0, truncated
inline constexpr const char* perfPanelVelocityActive = "perfPanelVelocityActive";   // 2, truncated
inline constexpr const char* syncPlugin = "syncPlugin";                             // on, on only when 1
inline constexpr const char* fxEngineVideoRes = "fxEngineVideoRes";                 // 4
// Pad sampler (read by the sampler itself, from the settings the engine hands it).
inline constexpr const char* samplerSampleRoot = "samplerSampleRoot";   // empty: the public folder's "Samples"
// Remote-control assignments: prefix + "Ch" / "Cc" (integers) or + "Key" (key description text).
inline constexpr const char* remotePrefixesWithMidi[] = { "tapTempo", "midiFade", "midiFadeOn", "audioLevel" };
inline constexpr const char* remoteKeys[] = { "tapTempoKey", "midiFadeOnKey", "prevBankKey", "nextBankKey",
                                              "prevPresetKey", "nextPresetKey" };
// Editor panels.
inline constexpr const char* vsplit = "vsplit";                     // 0.5
inline constexpr const char* hideUnused = "hideUnused";             // 0
inline constexpr const char* cwidth = "cwidth";                     // 480.0
inline constexpr const char* vwidth = "vwidth";                     // 500.0
inline constexpr const char* faderw = "faderw";                     // 34.0, truncated
inline constexpr const char* mediaImportDir = "mediaImportDir";     // empty
inline constexpr const char* mediaWinTip = "mediaWinTip";           // 0
inline constexpr const char* d2xxhelperTip = "d2xxhelperTip";       // 0
} // namespace settings_keys
