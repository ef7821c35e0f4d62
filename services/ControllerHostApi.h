#pragma once

#include <string>
#include <vector>

// The functions a controlling host application drives the instrument build through. The bundle's
// entry points hand it the table below in the effect record's `user` field; every instance gets
// the same table, and every call acts on the process-wide engine of the working instance, the show
// manager and the DMX driver.
//
// Each function runs its body on the message thread (at once when called there, else it waits
// for the message thread to run it, at most about two seconds: a call the message thread does not
// come to by then returns 0 or null, and a setter takes effect when it does), so the show manager
// and the name lists never meet the processor's timer or the editor, and a host whose message
// thread waits for the calling thread is not deadlocked. Texts passed in may be null (matches nothing); texts returned
// belong to this side and stay valid until the next call of the same group (shows: until the next
// attach; banks; presets; the loaded show). Without a working instance the functions do nothing
// and return 0 or null.
extern "C"
{
// Attach: marks a controlling host as present for good, keeps its opaque pointer, lists the
// visible folders of "Shows" (case-insensitive order) as the shows and switches clock sync off.
void lumorSetLumorCtrlApi (void* controller);
// Host tempo in bpm; 0, the current tempo, non-finite values and values outside 20..999 are ignored.
void lumorSetTempo (float bpm);
// The root's "Volume" parameter, clamped to its range; NaN is ignored.
void lumorSetVolume (float value);
// The serial number of the USB DMX interface the driver found; 0 for none.
int lumorGetHwSerial();
int lumorGetNumShows();
// The current show; "Default Show" when it has no name.
const char* lumorGetLoadedShow();
const char* lumorGetShowName (int index);
// Switches to a listed show or "Default Show" (exact name); anything else is ignored.
void lumorLoadShow (const char* name);
int lumorGetNumBanks();
const char* lumorGetBankName (int index);
int lumorGetNumPresets (const char* bank);
const char* lumorGetPresetName (const char* bank, int index);
// Sets the preset crossfade time (NaN or negative counts as 0, above 3600 s as 3600), then selects
// the bank and queues the preset of those names.
void lumorLoadPreset (const char* bank, const char* preset, float seconds);
// Holds and releases every DMX output; the engine keeps computing meanwhile.
void lumorFreezeOutput();
void lumorUnfreezeOutput();
}

// The table in slot order: fifteen function pointers and nothing else.
struct VstApiTable
{
    void (*setLumorCtrlApi) (void*);
    void (*setTempo) (float);
    void (*setVolume) (float);
    int (*getHwSerial)();
    int (*getNumShows)();
    const char* (*getLoadedShow)();
    const char* (*getShowName) (int);
    void (*loadShow) (const char*);
    int (*getNumBanks)();
    const char* (*getBankName) (int);
    int (*getNumPresets) (const char*);
    const char* (*getPresetName) (const char*, int);
    void (*loadPreset) (const char*, const char*, float);
    void (*freezeOutput)();
    void (*unfreezeOutput)();
};
static_assert (sizeof (VstApiTable) == 15 * sizeof (void*), "the host reads fifteen consecutive pointers");

// The process-wide table, for the effect record's `user` field.
VstApiTable* controllerHostTable();

// What the functions keep between calls.
struct ControllerHostState
{
    void* controller = nullptr;          // the host's opaque pointer, never dereferenced
    std::vector<std::string> shows;      // from the last attach
    std::vector<std::string> banks;      // rebuilt by every bank call
    std::vector<std::string> presets;    // rebuilt by every preset call
    std::string currentShow;             // rewritten by every lumorGetLoadedShow
};
extern ControllerHostState controllerHostState;
