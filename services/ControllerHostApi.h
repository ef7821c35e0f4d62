#pragma once

#include <cstdint>
#include <functional>

// The functions a controlling host application drives the instrument build through. The bundle's
// entry points hand it the table below in the effect record's `user` field; every instance gets
// the same table, and every call acts on the process-wide engine of the working instance, the show
// manager and the DMX driver.
//
// Threads. Every function may be called from any thread, several at once, also from a host's audio
// callback. No call waits for the message thread. On a thread a host runs audio on (one that made a
// process call of the instrument since the host last prepared or released it) no call takes a lock
// or allocates memory; the getters do neither anywhere. The working instance's close and the next
// one's start wait for the setter calls already under way, never for callers that keep coming.
//
// Getters (lumorGetLoadedShow, lumorGetNumBanks, lumorGetBankName, lumorGetNumPresets,
// lumorGetPresetName) answer from a snapshot of the loaded show, its banks and their presets, which
// the message thread publishes whenever any of them has changed: after each call it carries out
// (below), and at its next background pass (every 20 ms) after an edit in the editor. One call
// answers from one snapshot, so during a show switch a host sees the show before it (its name, banks
// and presets) until the switch has ended, then the new one; never a mix and never a show with its
// banks missing. lumorGetNumShows and lumorGetShowName answer the list of the last attach; once a
// host has attached, the list follows the public folder: when the engine finds another folder at
// its path (replaced or removed, checked twice a second), the message thread lists the shows at the
// path again at its next pass (none when nothing is there), so that an attach carried out later (on
// a thread a host runs audio on) never answers the shows of a folder that is gone.
// lumorGetHwSerial answers the driver's serial as the message thread last saw it (at most one
// background pass old).
//
// Texts returned belong to the snapshot they came from and stay valid and unchanged at least until
// that snapshot has been replaced twice: getter calls never replace it, only a change of the loaded
// show, its banks or presets does (one show switch, one edit in the editor: one replacement each).
// A show name stays valid until its list has been replaced twice: by an attach that finds the show
// folders changed, or by the list following a replaced public folder. A host that copies a list's
// texts before it calls the next setter is safe.
//
// Setters, and how a host sees each done:
// - lumorSetLumorCtrlApi takes effect before it returns: the next lumorGetNumShows on any thread
//   answers the new list. Only on a thread a host runs audio on (where listing a folder has no
//   place) is it queued like the calls below; the list then appears once the message thread has
//   carried it out.
// - lumorSetTempo and lumorSetVolume are never queued: the latest value of each is kept and the
//   message thread applies it at its next background pass (at once when called there), after the
//   calls that were waiting when that pass began. A later call replaces a value not yet applied, so
//   the last one sent always arrives, however full the queue is. Neither has a getter.
// - lumorLoadShow, lumorLoadPreset, lumorFreezeOutput and lumorUnfreezeOutput are queued from any
//   thread but the message thread (where they are carried out at once, after the calls waiting):
//   they copy their arguments into a queue of fixed size and return. Each background pass of the
//   message thread carries out, in the order called, the calls that were waiting when it began, no
//   more (later ones wait for the next pass); a pass comes every 20 ms, later while the message
//   thread is busy (e.g. loading a show). A show load directly followed by a load of a listed show
//   (or of the same name) is passed over, as the second leaves what both would (it loads its show
//   again where the first would have switched away from it): a host that queues show switches
//   faster than shows load gets its last one, and a pass loads one show per run of them. Each show or preset load is completed (its
//   preset applied) before the next call, and the host's own saves and program answers follow it
//   there (services/HostStateCopies.h), so they never wait for the whole queue. After lumorLoadShow
//   the loaded show's name and its banks change together in the getters; the preset loaded and the
//   freeze have no getter. The freeze stays queued so that it keeps its place among preset loads
//   ("freeze, load, unfreeze" hides the switch). kCallsWaiting calls may wait at once; a call made
//   while the queue is full is dropped, counted (droppedCalls) and told once per burst in the status
//   text.
//
// Accepted values. Tempo: 20 to 999 bpm; values outside, 0, the current tempo and values that are
// not finite change nothing. Volume: the unit of the root's "Volume" parameter (the shipped graph's
// gain in dB, -30 to 30); values outside are clamped to its range, NaN changes nothing. Crossfade
// time of lumorLoadPreset: 0 to 3600 s (an hour); NaN and negative values count as 0, longer ones
// as 3600 s.
//
// Bad input. Texts passed in may be null; a text longer than kMaxNameBytes bytes (no file or folder
// name is) matches nothing; only the first kMaxNameBytes + 1 bytes of any text are read. An index
// out of range answers null, a bank no bank is named answers 0 presets and null names, names that
// match nothing load nothing (lumorLoadPreset still takes its crossfade time; a show load tells it in
// the status text).
//
// Without a working instance (before the first processor has started its engine, or after it has
// gone) the setters do nothing, nothing they queued before is carried out, and the bank and preset
// getters answer 0 and null; the show getters answer the show list of the last attach and the show
// last loaded ("Default Show" before any). Before the first attach the show list is empty and only
// "Default Show" can be loaded.
extern "C"
{
// Attach: marks a controlling host as present for good, keeps its opaque pointer, lists the
// visible folders of "Shows" (case-insensitive order) as the shows and switches clock sync off.
void lumorSetLumorCtrlApi (void* controller);
// Host tempo in bpm (20..999); anything else, and the current tempo, is ignored.
void lumorSetTempo (float bpm);
// The root's "Volume" parameter, clamped to its range; NaN is ignored.
void lumorSetVolume (float value);
// The serial number of the USB DMX interface the driver found; 0 for none.
int lumorGetHwSerial();
int lumorGetNumShows();
// The current show; "Default Show" when it has no name.
const char* lumorGetLoadedShow();
const char* lumorGetShowName (int index);
// Switches to a listed show or "Default Show" (exact name). Anything else, and a listed show whose
// folder is no longer there (the public folder replaced since the attach), loads nothing: the status
// text says that the show was not found, and the show loaded stays.
void lumorLoadShow (const char* name);
int lumorGetNumBanks();
const char* lumorGetBankName (int index);
// The presets of the last bank of exactly that name.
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

namespace controller_host
{
// The longest name a setter passes on (Linux's longest file name); longer ones match nothing.
constexpr int kMaxNameBytes = 255;
// How many queued setter calls may wait for the message thread at once.
constexpr int kCallsWaiting = 256;
// How many snapshots are kept: the current one and the two it replaced.
constexpr int kSnapshotsKept = 3;

// The working instance's engine tells the functions about itself: started() and stopped() on the
// thread that starts or stops it while no background pass runs (a host's thread in the processor's
// constructor and destructor), backgroundPass() on the message thread. Each publishes the snapshot
// under a lock of the publishers (getters never take it), as services/HostStateCopies.h sets out
// for the host's own calls. started() once its show is loaded (discards calls left waiting from before,
// publishes the first snapshot); backgroundPass() at each of its background passes (carries out the
// waiting calls, calling loadDone after each show or preset load once its preset is applied,
// publishes a snapshot when the shows, banks or presets changed, reads the driver's serial);
// stopped() once the engine objects are cleared (publishes a snapshot without banks, discards
// waiting calls).
void started();
void backgroundPass (const std::function<void()>& loadDone = {});
void stopped();

// The processor's audio callback marks its thread: an attach made there is queued, until the audio
// session ends. The processor ends it when the host prepares or releases it, and started() and
// stopped() end it too: a thread that processed before is an ordinary one afterwards.
void markAudioThread() noexcept;
void endAudioSession() noexcept;
// Calls a full queue has refused since the process started (or the last reset()).
uint64_t droppedCalls();

// The host's opaque pointer from the last attach; never dereferenced.
void* controller();
// Forgets the pointer and the snapshots (tests: each starts as a fresh process would).
void reset();
} // namespace controller_host
