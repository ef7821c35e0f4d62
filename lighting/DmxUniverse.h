#pragma once

#include "framework/framework.h"
#include "framework/threads/MessageThreadWork.h"
#include "framework/presets/PresetFactory.h"
#include "framework/threads/Relaxed.h"
#include "lighting/DmxChannelArrays.h"
#include "lighting/DmxChannelParam.h"
#include "lighting/DmxChannelState.h"
#include "lighting/DmxConfigFile.h"
#include "lighting/DmxRecords.h"
#include "lighting/FxEngineLink.h"
#include "lighting/TapTempo.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

class Filt;
class CmPresetBank;

// Footswitch-style actions on the preset controllers of the universe's compound (values as used).
enum FswAction : int32_t
{
    fswNextPreset = 1,
    fswPrevPreset = 2,
    fswRandomPreset = 3,
    fswNextBank = 4,
    fswPrevBank = 5,
    fswRandomBank = 6,
    fswJumpToLast = 7,
    fswReturn = 8,
    fswTap = 9
};

class FswObserver
{
public:
    virtual ~FswObserver() = default;
    virtual void fswChanged (int, FswAction action) = 0;
};

// What a universe reaches outside itself.
struct DmxUniverseServices
{
    DmxChannelArrays* arrays = nullptr;           // channel state shared with the driver; its
                                                  // universe count is the universe's
    const juce::PropertySet* settings = nullptr;  // user settings; null reads every key as missing
    FxEngineLink* fx = nullptr;                   // the effects engine; null: the process-wide one

    // The process-wide channel arrays, the user settings registered below and the process-wide
    // effects engine.
    static DmxUniverseServices system();
    // Registers the user settings that system() hands out (not owned; null = none).
    static void setSystemSettings (const juce::PropertySet* settings);
};

// Process-wide values of the lighting engine. The universe constructor reads the user settings
// into them; a missing key leaves the value as it was.
struct DmxEngineGlobals
{
    Relaxed<bool> runningInKLS = false; // a controlling host has attached (set for good, on any thread): the tempo is its own
    bool syncPlugin = true;          // the user setting behind oscillatorClock.useSyncToClock
    int32_t perfPanelMidiCh = 14;
    int32_t perfPanelRows = 8;
    int32_t perfPanelCols = 16;
    int32_t perfPanelOrigin = 0;
    int32_t perfPanelMidiDelay = 15;
    int32_t perfPanelVelocityOff = 0;
    int32_t perfPanelVelocityActive = 2;
    int32_t fxEngineVideoRes = 4;    // index into the effects engine's render sizes

    // Learned MIDI assignments of the remote functions: channel 1..16; controller 0..127 or, with
    // bit 7 set, a note + 128; -1 = none. Written on the message thread, matched on the audio thread.
    Relaxed<int8_t> tapTempoCh = -1, tapTempoCc = -1;
    Relaxed<int8_t> midiFadeCh = -1, midiFadeCc = -1;
    Relaxed<int8_t> midiFadeOnCh = -1, midiFadeOnCc = -1;
    Relaxed<int8_t> audioLevelCh = -1, audioLevelCc = -1;

    // Learned keyboard shortcuts as key descriptions; the editor turns them into key presses.
    juce::String tapTempoKey, midiFadeOnKey, nextBankKey, prevBankKey, nextPresetKey, prevPresetKey;

    // The crossfade times are also written by the audio thread (learned MIDI, presets).
    Relaxed<float> dmxCrossfadeTime = 0.0f; // preset crossfade time in seconds
    Relaxed<float> dmxCrossFadeOverride = 0.0f;
    Relaxed<bool> dmxCrossFadeOverrideOn = false;
    Relaxed<float> dmxCrossFadeLast = 0.0f;
};
extern DmxEngineGlobals dmxGlobals;

class DmxUniverse;
// The universe constructed last (null once it is gone).
extern DmxUniverse* dmxu;
// Guards the universe's MIDI queue and remote status text; never held together with the engine lock.
extern juce::CriticalSection dmxuSect;
// Oscillator speed steps in sixteenth notes; step 7 is one bar of 4/4.
extern const float bar16ths[21];

// The lighting engine module: every DMX channel of the configured universes as a channel
// parameter, with per-channel oscillators, sound-to-light followers and settings, the show's
// fixtures, soft patches, outputs and channel-modification profiles. Channel index i (0-based)
// is universe i / 512 + 1, channel i % 512 + 1; per-channel arrays hold 16 universes, and every
// loop stays below numChannels().
//
// The operations are spread over files by concern, each with its section below.
class DmxUniverse : public ADspModule,
                    public Observer,
                    public FswObserver,
                    public MidiReceiver,
                    public ShowConfiguration
{
public:
    static constexpr DspId kModuleId = 11006;
    static constexpr int maxChannels = DmxChannelArrays::maxUniverses * DmxChannelArrays::channelsPerUniverse;
    static constexpr int bandFilterCount = 8;
    static constexpr int timerIntervalMs = 8;

    // id is not used: the module id is always 11006. The universe count is that of the
    // services' channel arrays.
    DmxUniverse (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent,
                 DmxUniverseServices services = DmxUniverseServices::system());
    ~DmxUniverse() override;

    int numUniverses() const noexcept { return universes; }
    int numChannels() const noexcept { return universes * DmxChannelArrays::channelsPerUniverse; }

    //==== Module, channels and oscillator settings (DmxUniverse.cpp) ==================================
    // Takes the host's rate: oscillators, engine tick, followers, fades and band filters follow it.
    void setSampleRate (long rate) override;
    // Clears the band filters' blow-up marks.
    void reset() override;
    bool needsTick() override { return true; }
    void postLoad() override {}
    void updateParams (int) override {}

    // Gives every enabled channel the oscillator, invert and sound-to-light settings of a channel
    // without custom data and puts its oscillator back in step with the global clock; the driver's
    // invert flags follow.
    void initControlData();
    // Channel index i's oscillator type: 0 off, 1..5 shape + 1.
    void setModType (int i, int type);
    // Channel index i's invert setting (any value but 0 inverts) and the driver's flag: the next
    // driver pass sends the channel inverted, or no longer, whether or not its value changes. Call
    // with the engine lock held.
    void setInvert (int i, int32_t setting);
    // ch: 1-based global channel number; outside the universes nothing happens.
    void renameFixture (int ch, const std::string& newName, bool save);
    // Unpatches every fixture whose channels include ch (1-based): their channels get back their
    // number as label, no fixture texts, plain value labels, no dimmable flag and no blackout value.
    // With no fixture left (or none to begin with) every channel becomes dimmable.
    void unpatchFixturesAt (int ch);
    // Whether a selected fixture has a "Pan" or "Tilt" channel; oscillating tells whether that
    // channel's oscillator runs.
    bool isMoverSelected (bool& oscillating);

    // The oscillator period of channel index i in samples: tempo-synced from its speed step, or
    // its free rate.
    float oscPeriodSamples (int i) const;
    // Tunes m to that period; a period that is zero, negative or not finite stands it still.
    void retuneOscillator (Modulator2& m, int i) const;
    // Puts m's phase in step with the global clock.
    static void rephaseOscillator (Modulator2& m);

    // Runs change on channel index i's running oscillator, which first takes the phase the engine
    // tick keeps; the tick takes its settings afterwards.
    template <typename Change>
    void changeOscillator (int i, Change&& change)
    {
        auto& m = *oscillators[(size_t) i]->current;
        m.phase = tickOscillators.phase[(size_t) i];
        change (m);
        refreshTickOscillator (i);
    }
    float oscillatorPhase (int i) const { return tickOscillators.phase[(size_t) i]; }

    const StlFollower& follower (int i) const { return followers[(size_t) i]; }
    // Runs change on channel index i's follower; the engine tick takes its settings afterwards.
    template <typename Change>
    void changeFollower (int i, Change&& change)
    {
        change (followers[(size_t) i]);
        refreshTickFollower (i);
    }
    float followerEnvelope (int i) const { return tickFollowers.envelope[(size_t) i]; }

    //==== Audio input, change queue and timer (DmxUniverseTick.cpp) ===================================
    uint32_t process2 (float* left, float* right, int n, uint32_t latency, bool flag);
    // Queues the observable for the timer, whatever the reason.
    void changed (Observable* o, ObsReason reason) override;
    // The universe's timer: every timerIntervalMs on the message thread (PeriodicWork), while the
    // universe lives. Every third call hands the queued changes on: speed, tempo, paging and
    // channel bytes.
    void timerCallback();
    const PeriodicWork& timer() const { return periodic; }

    //==== Remote control and tap tempo (DmxUniverseRemote.cpp) ========================================
    bool canDoNotes() override { return true; }
    bool canDoControllers() override { return true; }
    bool canDoProgramChange() override { return false; }
    bool processMidiMessage (uint8_t status, uint8_t data1, uint8_t data2, uint32_t position,
                             bool retry) override;
    void fswChanged (int, FswAction action) override;
    // Timer part: loads the presets of the performance pads queued by MIDI.
    void loadQueuedPads();

    //==== Tap tempo and remote status texts (DmxUniverseRemote.cpp) ====================================
    // One tap of the module's own series (learned MIDI): see tap.
    void doTap();
    // One tap of a series at the remote inputs' time; the module's MIDI and the editor's Tap button
    // keep a series each. The first tap after a pause re-phases the running channel oscillators and
    // the effect shapes' oscillators; later ones set the host record's tempo (info may be null) from
    // the series' average. While the host's play head gives the tempo, the next audio block puts
    // the host's back: the status line then says so.
    TapTempo::Tap tap (TapTempo& series, HostInfo* info);
    // Restarts every running oscillator at its phase offset (a tap after a pause).
    void restartOscillators();
    // Message thread: shows the remote control's last status text on the root's "Error" parameter.
    void backgroundTasks() override;

    static constexpr size_t padQueueCapacity = 256;
    char remoteStatus[96] {};   // under dmxuSect: the status text waiting to be shown; empty = none
    //==== end of tap tempo and remote status texts =====================================================

    //==== Universe configuration, outputs and fixtures (DmxUniverseConfig.cpp) ========================
    // Appends a copy; the stored record stays valid until the list next changes.
    DmxOut* addDmxOut (const DmxOut& out);
    // Writes the universe configuration of the current show; false when it was not written.
    bool doSave();
    // The most bytes the universe configuration can take as the set-up stands, whatever is edited
    // short of a new fixture, profile or output or a longer name: every number at its longest, every
    // profile modifying every channel of 16 universes, a performance page of rows x columns buttons
    // whose names are at their longest. Steps that add to it (configRoomRefusal) keep it within what
    // the file's reader takes, so that every save can be read back.
    size_t configBytesAtMost();
    // Empty when a step that adds at most that many bytes to configBytesAtMost keeps it within the
    // reader's bound; otherwise the message that refuses the step.
    juce::String configRoomRefusal (size_t added);
    // configRoomRefusal for a new profile of that name, or for renaming the profile replaced.
    juce::String profileRoomRefusal (const std::string& name, const DmxChModPreset* replaced = nullptr);
    // Timer part: writes a deferred save.
    void saveIfPending();

    //==== Fixture profiles, heads, channel-modification profiles and the configuration file ===========
    //     (FixtureProfiles.cpp, ChannelMods.cpp, DmxConfigStore.cpp)
    // Applies the fixture profile at startCh (1-based): names, labels, dimmable flags and blackout
    // values of its channels, cuts away fixtures it overlaps and, with createFixture, records the
    // fixture and its heads (then saves with save). countOnly only counts (at most one universe).
    // The result is the number of channels patched; 0 when the start lies outside the universes,
    // when the profile's channels would run past the end of the start's universe, or when the
    // profile is missing (a warning is shown), refused (outside the fixture library) or empty.
    int parseFixtureFile (std::string dispName, std::string profilePath, int startCh, bool createFixture,
                          bool save, bool countOnly);
    // The profile file a stored path names, below the public folder's "DmxLibrary"; a path that
    // leaves the library gives File(). shownName receives the name a warning shows.
    static juce::File resolveProfileFile (const std::string& profilePath, std::string& shownName);

    // "DmxConfig.xml" of the show the root last loaded; File() before any show was loaded.
    juce::File configFile();
    // Replaces patches, fixtures, MIDI assignments, projected area, performance layout, outputs and
    // profiles from the show's file. True when the file has a performance layout. A file that cannot
    // be read is set aside (framework/files/SetAside.h) so that no save can lose it, and the status text
    // says where it went; while it cannot be set aside, nothing is saved in its place. Fixtures
    // that cannot be patched are named in one warning, fixtures the universe count hides counted in
    // the status line; both stay in the file.
    bool doLoad() override;
    // Asks the timer's saveIfPending for a save (it waits while a mouse button is held); for the
    // audio thread, which never writes files itself.
    void requestSave() noexcept { saveRequested.store (true); }
    std::atomic<bool> saveRequested { false };
    // The file the last load could not read is still at the configuration's path.
    bool unreadConfigInPlace = false;

    // Profile edits act on the editing profile (and, after syncEditingModToEngine, the output);
    // they reach the stored profiles only through saveModPresetEdits.
    void setChannelMod (int channel, const DmxChMod& mod);
    void syncEditingModToEngine();
    void createNewModPreset (const std::string& name);
    // Makes the first stored profile of that name current; without force nothing happens when it
    // already is. An unknown name changes nothing.
    void activateModPreset (const std::string& name, bool force);
    void saveModPresetEdits();
    bool modEdited() const;
    // Profile names, "Default" first, the others in case-sensitive order.
    std::vector<std::string> getChannelPresets() const;
    //==== end of fixture profiles, channel modifications and configuration file =======================

    //==== State =======================================================================================
    DmxChannelArrays* const arrays;
    FxEngineLink* const fx;                        // null: no effects
    CompoundModule* parentCompound;

    // Parameters and pins.
    std::array<DmxChannelParam*, maxChannels> channels {};   // null from numChannels() on
    IntegerParam* pageParam;
    IntegerParam* nextPageParam;
    IntegerParam* prevPageParam;
    DmxSpeedParam* speedParam;
    IntegerParam* tempoParam;
    IntegerParam* macrosParam;
    OutputPinS* outPin;

    // Per-channel settings (preset custom data). The engine tick runs copies of the oscillators'
    // and followers' settings: change a channel's running oscillator or follower only through
    // changeOscillator and changeFollower, and read the running oscillator's phase through
    // oscillatorPhase.
    DmxChannelOscPool oscillators;                 // numChannels() records
    ChannelLane<int32_t, maxChannels> oscType;     // 0 off, 1..5 shape + 1
    std::array<float, maxChannels> oscAmount;
    std::array<float, maxChannels> oscPhase;       // phase offset in cycles
    std::array<float, maxChannels> oscFreeRate;    // period in seconds when not tempo-synced
    std::array<int32_t, maxChannels> oscSpeed;     // index into bar16ths
    std::array<float, maxChannels> oscShape;
    std::array<int32_t, maxChannels> invert;
    std::array<int32_t, maxChannels> enabled;
    ChannelLane<float, maxChannels> pixelMapValues; // effect levels from the pixel mapper
    // The engine tick's output per channel: the modulation the channel parameter reads, and how
    // often the tick changed it (see DmxChannelParam::modulation).
    ChannelLane<float, maxChannels> channelModulation {};
    ChannelLane<int32_t, maxChannels> modulationChanges {};

    // Engine tick, sound-to-light and the change queue.
    double tickAccumulator = 0.0;
    double tickInterval;                           // samples per engine tick: 25 ms
    // An engine tick asked for by a preset's custom data, run by the audio thread before its next
    // sub-block: 0 none, else one of the values below.
    std::atomic<int> tickRequest { 0 };
    static constexpr int tickStepsFades = 1, tickHoldsFades = 2;
    float lastTempo = 120.0f;                      // host tempo last applied to the oscillators
    bool oscTempoSync = true;                      // oscillator periods follow the tempo, else free rates
    std::array<std::unique_ptr<Filt>, bandFilterCount> bandFilters;   // SUB, LO, MID, HI: two each
    float bandLevels[4] {};
    bool stlActive = false;
    Relaxed<float> audioGain = 1.0f;               // gain of the audio before the band filters (MIDI, editor)
    std::vector<Observable*> changedQueue;         // under changeLock
    int32_t timerDivider = 0;

    // Remote control and tap tempo.
    TapTempo tapTempo;
    std::vector<juce::MidiMessage> midiQueue;      // under dmxuSect

    // Universe configuration: patches, fixtures, outputs, profiles and the performance page.
    std::vector<DmxChannelPatch> softPatches;
    std::vector<DmxFixtureMapping> fixtures;       // sorted by first channel
    // What the file holds beyond this universe's reach, written back by every save as it was read:
    // patches and fixtures on universes above the count, and fixtures that cannot be patched.
    std::vector<juce::XmlElement> keptPatches;
    std::vector<KeptFixture> keptFixtures;
    // MIDI assignments no parameter of the root takes (a channel the count hides, a name the root
    // does not have, a second one for a parameter): applied again when a load finds their parameter.
    std::vector<juce::XmlElement> keptAssignments;
    // The status text on fixtures the universe count hides; empty when there are none.
    juce::String hiddenFixturesText() const;
    int hiddenFixtureCount() const;
    std::vector<DmxOut> dmxOuts;
    std::vector<DmxChModPreset> modPresets;
    std::string currentModPreset;
    DmxChModPreset editingModPreset, savedModPreset;
    std::vector<std::string> perfLayoutBanks, perfLayoutPresets;
    float projectedArea[4] { 0.0f, 0.0f, 1.0f, 1.0f };   // x, y, w, h of the video image
    bool savePending = false;

    // Reads the user settings that the universe module takes at its construction into dmxGlobals,
    // each value brought inside its range (settings may be null: no key is present).
    static void readSettings (const juce::PropertySet* settings);

private:
    PeriodicWork periodic;
    // Names the fixtures a load could not patch in one warning, and puts the hidden ones' count in
    // the status line.
    void reportFixturesNotPatched (const std::vector<juce::String>& warnings);
    // Applies the stored MIDI assignments to the root's parameters and keeps those none takes.
    void applyMidiAssignments (const DmxConfig& config);
    // Channel settings of a preset for channels above the count, kept to be written back with it.
    std::vector<juce::XmlElement> hiddenChannelSettings;

    // Brings everything counted in samples to the module's rate.
    void applySampleRate();
    void addChannels (int firstIndex, int endIndex);
    void buildBandFilters();

    int universes;
    std::vector<Observable*> handledQueue;   // the timer's side of changedQueue (keeps capacity)
    std::vector<int32_t> changedSlots;       // under changeLock: the slot of each changedQueue entry
    std::vector<int32_t> handledSlots;       // the timer's side of changedSlots

    //==== Engine tick, change queue and preset data (DmxEngineTick.cpp, DmxUniverseTick.cpp,
    //==== DmxUniversePresetData.cpp) =====================================================================
public:
    // Module tick (audio thread): hands the band levels to the effects engine and, every 25 ms of
    // audio, steps fades, oscillators and followers and stores each channel's modulation.
    void tick (int n) override;
    // Appends the "DmxUniverse" element: the channels whose settings differ from the defaults,
    // then the effects engine's scene.
    void getCustomData (juce::XmlElement* parent) override;
    // The channels' settings as arrays and the scene as it is written: writing the thousands of
    // channels' elements is left to the copy's writer.
    std::shared_ptr<const CustomDataCopy> copyCustomData() override;
    // The channels' settings that getCustomData writes and the effect scene's fingerprint.
    uint64_t customDataFingerprint() override;
    // Applies the first "DmxUniverse" child: arms fades and oscillator crossfades over the
    // crossfade time, sets the channels' settings and hands the scene to the effects engine.
    void setCustomData (juce::XmlElement* element) override;

    // Timer passes (24 ms each) without a further tempo change before the tempo is written to the
    // bank file, so that automated tempo does not rewrite the file on every pass.
    static constexpr int bankTempoQuietPasses = 40;
    // Writes a tempo that still waits for the bank file at once (message thread; also when the
    // universe goes and, through flushBankChanges, before the root deletes its banks).
    void flushBankTempo();
    // Also lets go of a tempo change still queued: it was made for none of the banks that come next.
    void flushBankChanges() override;

private:
    // Observables the change queue knows: channel index i is slot i, then the four below.
    enum : int { speedSlot = maxChannels, tempoSlot, nextPageSlot, prevPageSlot, slotCount };
    int changeSlot (Observable* o) const;
    // One queued change other than a channel's handed on by the timer; notifications counts those
    // since it was queued.
    void handleQueuedChange (Observable* o, int notifications, bool fromPreset);
    // The timer's part for queued channels (slots = channel indexes): their bytes reach the
    // driver's values. The engine lock is held once per run of at most channelRun channels.
    static constexpr int channelRun = 64;
    void handOnChannels (const int32_t* slots, int count);
    // holdFades: the fades stand still as while a preset is applied.
    void engineTick (bool holdFades = false);
    // The sub-block of n samples that tick() runs; holdFades as for engineTick.
    void runSubBlock (int n, bool holdFades);

public:
    // A channel's armFade (under the engine lock): the engine tick steps the fade of channel index
    // i until it ends.
    void fadeArmed (int i);

private:
    std::array<StlFollower, maxChannels> followers;
    // The engine tick's copies of each channel's running oscillator and follower.
    TickOscillators<maxChannels> tickOscillators;
    TickFollowers<maxChannels> tickFollowers;
    void refreshTickOscillator (int i);
    void refreshTickFollower (int i);
    // Hands the running oscillators the phases the tick keeps, and takes every channel's settings
    // again afterwards: around changes to all oscillators at once.
    void storeTickPhases();
    void refreshTickState();
    // The phase that syncing to the clock gives, shared by channels with equal settings.
    struct ClockPhase;
    // The rare cases of a channel's oscillator step: crossfades and special readings.
    float stepOscillatorRecord (int i, ClockPhase& clockPhase, bool syncToClock, float advance, int step);
    // One channel's output when its neighbours' hand-on modes differ; true when its change is to be
    // queued.
    bool handOnOutput (int i, float o);
    // Steps the running fades and forgets the ended ones.
    void stepFades (int step);
    void refreshTickQueueing();
    void followHostTempo();
    // Applies one "c" element's settings to its (enabled) channel; its invert setting reaches the
    // driver with applyInvertSettings.
    void applyChannelSettings (const juce::XmlElement& c);
    // initControlData without the driver's invert flags, and the flags following the invert
    // settings of the enabled channels: a preset's data changes the flags once, after its channel
    // settings, so that a channel inverted before and after is never sent uninverted in between.
    void resetControlData();
    void applyInvertSettings();

    // changedQueue holds each observable at most once; these count its notifications since it was
    // queued (the timer reads the counts of the slots after the channels only, so the engine tick
    // leaves a queued channel's count as it is). Both are guarded by changeLock, which is held only
    // for a few operations and under which no other lock is taken.
    juce::SpinLock changeLock;
    std::atomic<int> tickChannelHint { -1 };   // channel index the engine tick is notifying
    // Channels whose change the engine tick queues itself, all at once after its loop: those that
    // this universe alone observes (with nothing held).
    ChannelLane<int32_t, maxChannels> tickChanges {};
    // Queues the first count entries of tickChanges as changed would, under one lock.
    void queueTickChanges (int count);
    bool notifiesOnlyThis (const DmxChannelParam& p) const;
    // Per channel how the tick hands its output on, as it stood at the observer and smoothing
    // generations noted: the channel smooths (its value is set), or its modulation is stored and the
    // change queued (notifiesOnlyThis) or notified.
    enum : uint8_t { tickNotifies, tickQueues, tickSmooths };
    ChannelLane<uint8_t, maxChannels> tickModes {};
    uint32_t tickQueueingGeneration = 0;
    uint32_t tickSmoothingGeneration = 0;
    bool tickQueueingKnown = false;
    // The channels whose fade may be running (each once), for the engine tick.
    std::array<int32_t, maxChannels> fadingChannels {};
    std::array<uint8_t, maxChannels> fadeListed {};
    int fadingCount = 0;
    std::array<uint16_t, slotCount> pendingChanges {};
    bool tempoFromPreset = false;   // every queued "Tempo" notification came while a preset applied
    CmPresetBank* bankTempoTarget = nullptr;   // bank whose tempo waits for its file; compared, never
                                               // dereferenced unless the root still lists it with
    std::string bankTempoFolder;               // this folder
    int32_t bankTempoWait = 0;                 // timer passes left before it is written
};

//==== Fixture list, profile names and the channel selection (FixtureProfiles.cpp, ChannelMods.cpp) ===
// The fixture list's order: a before b when a starts at a lower channel.
bool sortFixturesByCh (const DmxFixtureMapping& a, const DmxFixtureMapping& b);
// Profile name order: "Default" first, then case-sensitive order.
bool compChPresets (const std::string& a, const std::string& b);
// 0-based indexes of the selected channels of dmxu, ascending; rebuilt by GetNumSelCh.
extern std::vector<int> selCh;
// Rebuilds selCh and returns its length.
int GetNumSelCh();
