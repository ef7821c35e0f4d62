#pragma once

#include <deque>
#include <optional>
#include <string>

// The engine side of the _DmxApi functions: plain C++ over the lighting engine, run on the thread
// that waits for the script. Each looks the engine up afresh: the universe module constructed last
// (dmxu), its root, the root's last preset controller and that controller's current bank. Without
// an engine, or for a channel (0-based global index) or an index outside its list, a function does
// nothing and gives 0, 0.0 or nothing.
namespace dmx_api
{
// Texts scripts write with LumorWrite, oldest first; at most kPythonBufferSize.
extern std::deque<std::string> pythonBuffer;
constexpr size_t kPythonBufferSize = 100;

using Text = std::optional<std::string>;

//==== Fixture warnings ==============================================================================
// Both macros are gone: a warning says where fixtures are made and removed now.
void repeatLastFixture();
void removeFixture (int unused);

//==== Output ========================================================================================
// Appends text to pythonBuffer, dropping the oldest entry when it is full. Returns 0.
int lumorWrite (const std::string& text);
// Sets the root's status text (the same text again: nothing happens).
void message (const std::string& text);

//==== Count and selection ===========================================================================
// Universes x 512 (also without an engine).
int getMaxNumCh();
// Rebuilds the selection list and gives its length.
int getNumSelCh();
// Entry i of the selection list as last rebuilt; -1 past its end.
int getSelCh (unsigned int i);
// Selects or deselects the channel; notifies only a change.
void selectCh (int ch, int on);

//==== Value, invert, enable =========================================================================
// The channel's function name, as a fixture profile gave it (" " for none).
Text getChName (int ch);
// Selects value entry 0..255 (clamped) unless the channel is there already.
void setChVal (int ch, int value);
int getChVal (int ch);
void setChInvert (int ch, int invert);
int getChInvert (int ch);
// A non-negative channel past the universes still notifies the universe.
void setChEnabled (int ch, int enabled);
int getChEnabled (int ch);

//==== Oscillator ====================================================================================
void setOscAmount (int ch, float amount);
float getOscAmount (int ch);
// The phase is the fractional part of the chase's magnitude.
void setOscChase (int ch, float chase);
float getOscChase (int ch);
// Step 0..20 (clamped) of the tempo-synced speeds.
void setOscSpeed (int ch, int step);
int getOscSpeed (int ch);
// Stored as given; the oscillator takes it clamped to 0..1.
void setOscShape (int ch, float shape);
float getOscShape (int ch);
// 0 (off) ..20, clamped.
void setOscType (int ch, int type);
int getOscType (int ch);

//==== Sound-to-light ================================================================================
void setStLevel (int ch, float level);        // 0..5
float getStLevel (int ch);
void setStBand (int ch, int band);            // 0..3
int getStBand (int ch);
void setStAttack (int ch, float attack);      // 0..10
float getStAttack (int ch);
void setStRelease (int ch, float release);    // 0..250
float getStRelease (int ch);
void setStDir (int ch, int direction);        // 0..1
int getStDir (int ch);

//==== Banks and presets =============================================================================
int getNumBanks();
Text getBankName (int i);
void loadBank (int i);
// The last bank of that exact name.
void loadBankNamed (const std::string& name);
int getNumPresets();
Text getPresetName (int i);
// Applies preset i of the current bank before it returns, without a crossfade.
void loadPreset (int i);
// The last preset of the current bank with that exact name, the usual way (queued, with the
// current crossfade time).
void loadPresetNamed (const std::string& name);
// Overwrites the loaded preset of the current bank with the live state; a failed write keeps the
// old file.
void saveCurrentPreset();

//==== Effects =======================================================================================
// Create the effects engine when there is none, then switch it on or off.
void enableEffects();
void disableEffects();
} // namespace dmx_api
