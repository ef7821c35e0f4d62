#pragma once

// The pad sampler: 128 pads, each answering a MIDI note with the velocity layers loaded for it
// into the module's sample library, rendered onto 16 stereo outputs.
//
// Threads. The audio thread runs tick, processMidiMessage and updateParams; the message thread
// runs the background pass, the parameter reactions and the loading of samples. They share no
// lock: the audio thread never sleeps, locks, allocates or frees. Voices come from a pool built
// with the module (the oldest sounding voice is taken over when it runs dry); resets and pad kills
// from the message thread are requests the next tick applies; the display texts are set on the
// background pass from counts the audio thread stores; MIDI follow, which copies a pad and sets
// parameters, runs on the background pass too. The pad and layer settings a note reads are
// single values the message thread stores and the audio thread loads (Relaxed); a pad's list of
// layers changes only inside a LayerEdit, during which notes start nothing (note-offs still end
// their voices).
//
// Playing. A note of a One Shot pad plays its sample once from its start to its end; a Key Hold
// note starts at a random point of its first half, plays the loop until its note-off and then
// fades out over the pad's release time. A mute group's note releases the group's voices.

#include "framework/graph/ADspModule.h"
#include "framework/graph/DeferredChanges.h"
#include "framework/threads/Relaxed.h"
#include "framework/graph/TypedParams.h"
#include "modules/Random31.h"
#include "modules/sampler/SampleStore.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class Filt;
class MmSampler;

// The sampler's notification reasons.
constexpr auto obsSampleLoaded = (ObsReason) 24;
constexpr auto obsPadCleared = (ObsReason) 25;
constexpr auto obsPadFollowed = (ObsReason) 30;
constexpr auto obsPadDirectionChanged = (ObsReason) 33;
constexpr auto obsPadRenamed = (ObsReason) 34;
constexpr auto obsPadNameShown = (ObsReason) 44;
constexpr auto obsLayerFollowed = (ObsReason) 36;
constexpr auto obsPadNote = (ObsReason) 37;
constexpr auto obsMultiSelectionCleared = (ObsReason) 41;

// One velocity layer of a pad.
struct MmSample
{
    virtual ~MmSample() = default;

    std::string path;
    int32_t lowVelocity = 0;
    int32_t highVelocity = 127;
    Relaxed<float> level = 1.0f;
    Relaxed<int32_t> layerCoarse = 0;
    Relaxed<int32_t> layerFine = 0;
    int32_t loadStart = -1, loadEnd = -1, playStart = -1, playEnd = -1;
    MmSampler* owner = nullptr;
    bool flag = false;
};

// A layer as the import asks for it: with the pad's note and the layer's index.
struct MmPadSample : MmSample
{
    int32_t note = 0;
    int32_t layerIndex = 0;
};

// A pad's waveform display.
struct PadWaveForm
{
    // Copies this display into target when both have the same point count.
    void copyDataTo (PadWaveForm& target) const;

    int64_t lead = 0;
    int64_t count = 0;
    std::vector<float> first[2];
    std::vector<float> second[2];
    std::string name;
    bool fresh = true;
    bool hasSecond = false;
    int32_t values[3] { 1, 0, 0 };
    int32_t last = 0;
};

// One pad: its state (an entry of seven) and its playing settings.
class MmPadParam : public EnumParam
{
public:
    enum State
    {
        off = 0,
        on,
        selected,
        mute,
        soloOn,
        soloOff,
        muteOff
    };
    enum Trigger
    {
        oneShot = 0,
        keyHold = 1
    };

    MmPadParam (MmSampler* owner, int index);
    // A pad outside any module (the module's copy of the selected pad).
    MmPadParam();
    // Copies every setting, the layers and both waveform displays (the state stays).
    void copySettingsFrom (const MmPadParam& other);

    // Adds the WAVE or AIFF file at path as a new velocity layer spanning every velocity and
    // reloads the pad. A file that is missing or cannot be loaded changes nothing; the user is told
    // why. Message thread.
    void addSample (const std::string& path);
    // Why a file was not added: a title and a text; no title when it was added.
    struct Refusal
    {
        juce::String title, text;
    };
    // As addSample, but hands back what would have been told instead of telling it.
    Refusal addSampleQuietly (const std::string& path);
    // Rebuilds the pad's layered sample from its layers: stops its voices, loads every layer (the
    // ones that fail are kept in loadRequests), names the pad after its first file, reverses the
    // audio when the pad plays backwards and sets every layer's loop. Message thread.
    void initialise();
    // The pad's name, a space and the name of its note ("Kick [C3]").
    juce::String getMIDIPadName() const;
    int index() const { return (int) indexCopies[0]; }
    // The layer MIDI follow selects for a note of velocity: the first whose range holds it above
    // its lowest velocity; -1 when none does (the pad has no sound to follow).
    int followedLayer (int velocity) const;

    // What the audio thread reads of a pad is Relaxed: the message thread may change it meanwhile.
    Relaxed<int32_t> note = 0;
    MmSampler* owner = nullptr;
    std::string padName;
    std::vector<MmSample> layers;   // changed only inside a MmSampler::LayerEdit
    uint8_t direction = 0;
    Relaxed<uint8_t> muted = 0;
    uint8_t soloed = 0;
    float coarseRounded = 0.0f;
    Relaxed<float> coarse = 0.0f;
    Relaxed<float> fine = 0.0f;
    Relaxed<float> volume = 1.0f;
    float pan = 0.5f;
    Relaxed<int32_t> muteGroup = 0;
    int32_t previousMuteGroup = 0;
    Relaxed<int32_t> trigger = oneShot;
    Relaxed<int32_t> output = 0;
    int32_t savedOutput = 0;
    Relaxed<float> attackMs = 0.0f;
    // The fade after a Key Hold note-off or a mute group's choke.
    Relaxed<float> releaseMs = 1.0f;
    float attackMod = 0.0f;
    Relaxed<float> ampMod = 1.0f;
    Relaxed<int32_t> filterModeIndex = 0;
    float filterModeValue = 0.0f;
    Relaxed<float> cutoff = 1500.0f;
    Relaxed<float> filterQ = 1.0f;
    Relaxed<float> filterVel = 0.0f;
    Relaxed<bool> fullLevel = false;
    std::vector<MmPadSample> loadRequests;
    int64_t bank16 = 0;
    int64_t indexCopies[2] { 0, 0 };
    std::unique_ptr<PadWaveForm> waveForms[2];
    uint8_t copiedFlag = 0;
    uint8_t inMultiSelection = 0;

private:
    static const char* const kStates[7];
};

// "[C-2]" for note 0 to "[G8]" for note 127.
extern const std::array<juce::String, 128> midiName;

// One sounding note.
class MmPlayingNote
{
public:
    enum State
    {
        sustain = 0,
        release = 1,
        finished = 3,
        attack = 4
    };
    static constexpr int kFrames = 512;

    // A voice of the pool, with its buffers and a filter per mode, at host rate.
    explicit MmPlayingNote (float hostRate);
    virtual ~MmPlayingNote();

    // Back to a fresh voice (keeps the buffers and filters).
    void clear();
    // Starts a release from the attack level (in Attack) or 1 over samples samples.
    void startRelease (int samples);
    Filt* filterFor (int mode) const { return mode >= 1 && mode <= 3 ? filters[(size_t) (mode - 1)].get() : nullptr; }

    float gain = 0.0f;
    float savedGain = 0.0f;
    int64_t startDelay = 0;
    float releaseStep = 0.0f;
    int64_t padIndex = 0;
    int32_t channel = 1;
    int64_t velocity = 0;
    std::atomic<int32_t> state { sustain };
    LayeredSample* layeredSample = nullptr;   // held while the voice sounds
    double position = 0.0;
    float level = 0.0f;
    int32_t samplesPerMs = 44;
    LoopPass loopPass = LoopPass::once;   // once: One Shot; firstPass, then looped: Key Hold
    SampleLibrary* library = nullptr;
    float tune = 1.0f;
    int32_t filterModeIndex = 0;
    float filterVel = 0.0f;
    float hostRate = 44100.0f;
    Sample* sample = nullptr;
    std::unique_ptr<float[]> bufferLeft, bufferRight;
    float rate = 1.0f;
    bool hasData = false;
    int32_t output = 0;
    float cutoff = 0.0f;
    float filterQ = 0.0f;
    std::atomic<bool> filterDirty { false };
    float appliedRipple = -1.0f;
    float attackLevel = 1.0f;
    float attackStep = 0.0f;
    float releaseLevel = 1.0f;

private:
    std::array<std::unique_ptr<Filt>, 3> filters;
};

// The note log: per distinct event time, the distinct (pad, note-off) pairs seen then. Fixed
// capacity: events beyond it are not kept.
struct PadNoteEvent
{
    int32_t pad = 0;
    int32_t noteOff = 0;
    int32_t time = 0;
};

struct PadNoteEvents
{
    static constexpr int kPairs = 32;
    void add (const PadNoteEvent& e);

    int32_t time = 0;
    int count = 0;
    std::array<std::pair<int32_t, int32_t>, kPairs> pairs {};
};

struct PadNoteEventContainer
{
    static constexpr int kGroups = 256;
    virtual ~PadNoteEventContainer() = default;
    virtual void add (const PadNoteEvent& e);

    int count = 0;
    std::array<PadNoteEvents, kGroups> groups {};
};

// Gain 0..2 shown in dB ("MUTE" at 0); every change notifies with obsValueChanged.
class MmVolParam : public ADspParam
{
public:
    MmVolParam (MmSampler* owner, const juce::String& name, float defaultValue);
    void setVal (float v, ObsReason reason) override;
    juce::String convertNormValToDispVal (float v, bool flag) override;
    float convertDispValToNormVal (const juce::String& text) override;
};

class MmHSdliderVolumeParam : public MmVolParam
{
public:
    using MmVolParam::MmVolParam;
};

// 0 left, 0.5 centre ("CR"), 1 right.
class MmPanParam : public ADspParam
{
public:
    MmPanParam (MmSampler* owner, const juce::String& name, float defaultValue);
    juce::String convertNormValToDispVal (float v, bool flag) override;
    float convertDispValToNormVal (const juce::String& text) override;
};

class MmADspParam : public ADspParam
{
public:
    MmADspParam (ADspModule* owner, const juce::String& name, float min, float max, float defaultValue, bool smoothable);
};

class MmFreqParam : public FreqParam
{
public:
    using FreqParam::FreqParam;
};
class MmIntegerParam : public IntegerParam
{
public:
    using IntegerParam::IntegerParam;
};
class MmPercentParam : public PercentParam
{
public:
    using PercentParam::PercentParam;
};
// "Attack" and "Release": 0 to 1 s, shown and typed in milliseconds.
class MmEnvelopeTimeParam : public MmPercentParam
{
public:
    using MmPercentParam::MmPercentParam;
    juce::String convertNormValToDispVal (float v, bool flag) override;
    float convertDispValToNormVal (const juce::String& text) override;
};
class MmEnumParam : public EnumParam
{
public:
    using EnumParam::EnumParam;
};
class MmWaveDirection : public EnumParam
{
public:
    using EnumParam::EnumParam;
};
class MmResetParam : public EnumParam
{
public:
    using EnumParam::EnumParam;
};
class MmMidiExport : public EnumParam
{
public:
    using EnumParam::EnumParam;
};
// A read-only display text.
class GAOneStringParam : public StringParam
{
public:
    GAOneStringParam (ADspModule* owner, const juce::String& name, const juce::String& text);
};

class MmSampler : public ADspModule, public MidiReceiver, public Observer
{
public:
    static constexpr int32_t kModuleId = 184;
    static constexpr int kPads = 128;
    static constexpr int kOutputs = 16;
    static constexpr int kVoicePool = 256;
    // The largest rate whose request fits a voice buffer: trunc(rate x 64) + 4 <= 512.
    static constexpr float kMaxRate = 508.0f / 64.0f;
    // "Attack" and "Release" run from 0 to 1 s: the pad keeps its times in milliseconds.
    static constexpr float kEnvelopeControlMs = 1000.0f;

    MmSampler (const juce::String& name, double sampleRate, CompoundModule* parent);
    ~MmSampler() override;

    void tick (int n) override;
    bool needsTick() override { return true; }
    void setSampleRate (long) override {}
    void reset() override;
    void updateParams (int n) override;
    void backgroundTasks() override;
    void changed (Observable* source, ObsReason reason) override;

    bool canDoNotes() override { return true; }
    bool canDoBank (char) { return true; }
    bool canDoControllers() override { return false; }
    bool canDoProgramChange() override { return false; }
    bool processMidiMessage (uint8_t status, uint8_t data1, uint8_t data2, uint32_t position, bool retry) override;

    void destroyMultiSelection();
    // Empties every pad: no layer, sample, name, mute or solo; the layer parameters back to their
    // defaults and the multi-selection cleared (without its notifications). Message thread.
    void resetSampler();
    // Lays the pipe sample library onto pads 10 to 21, 30 to 41, 50 to 61 and 70 to 81 in the
    // tuning asked for (true: equal, false: just), with their notes, outputs, trigger and envelope
    // times; pads 90 to 101 answer the same notes without samples. Asking for the tuning already
    // laid does nothing. Files below sampleRoot; while that folder is absent nothing is reported,
    // else one message counts the files that did not load. Message thread.
    void loadPipeSamples (bool equalTuning);
    // Asks the user for sample files and adds each to pad, in order, when the answer comes.
    void importSamples (int pad);
    // The folder the pipe samples are read from: the user setting "samplerSampleRoot", else the
    // public folder's "Samples".
    static juce::File defaultSampleRoot();
    // Registers the user settings defaultSampleRoot reads (not owned; null = none).
    static void setUserSettings (const juce::PropertySet* settings);
    // Applies the voice requests of the reactions (audio thread; tick calls it first).
    void applyVoiceRequests();
    // Asks the next tick to remove every voice of pad. Message thread.
    void killPad (int pad);
    // Sets "Polyphony" from the count the audio thread stored. Message thread.
    void updatePolyphony();
    // MIDI follow of pad for a note of velocity, as the background pass runs it.
    void followPad (int pad, int velocity);

    // Seeds the generator of random start points.
    void seedRandom (uint64_t seed) { random.seed (seed); }
    int soundingVoices() const { return (int) activeVoices.size(); }
    int queuedVoices() const { return (int) pendingVoices.size(); }
    const std::vector<MmPlayingNote*>& active() const { return activeVoices; }
    const std::vector<MmPlayingNote*>& pending() const { return pendingVoices; }
    int freeVoices() const { return (int) freeList.size(); }

    std::array<OutputPinS*, kOutputs> outputs {};
    std::vector<MmPadParam*> pads;
    std::array<EnumParam*, 8> groupIds {};
    std::unique_ptr<SampleLibrary> library;
    int32_t selectedPad = -1;
    int32_t selectedLayer = -1;
    MmPadParam currentPad;
    std::vector<MmPadParam*> multiSelection;
    std::vector<std::unique_ptr<MmPadParam>> multiSelectionCopies;
    bool followingPad = false;
    Relaxed<bool> midiFollowOn = true;
    // Samples since the last display refresh, and those ticked since the last updateParams.
    Relaxed<uint32_t> updateCounter = 0;
    int shownPolyphony = 0;
    float shownSizeMb = 0.0f;
    int shownPadCount = 0;
    int shownLayerCount = 0;
    PadNoteEventContainer noteLog;
    juce::File sampleRoot;
    bool mTuneLoaded = false;
    bool dTuneLoaded = false;

    // Parameters by role.
    ADspParam* pitch = nullptr;
    ADspParam* velocityParam = nullptr;
    EnumParam* midiFollow = nullptr;
    StringParam* kitName = nullptr;
    StringParam* padsText = nullptr;
    StringParam* samplesText = nullptr;
    StringParam* sizeText = nullptr;
    StringParam* polyphonyText = nullptr;
    ADspParam* freq = nullptr;
    EnumParam* filterMode = nullptr;
    ADspParam* filterQ = nullptr;
    ADspParam* filterVel = nullptr;
    EnumParam* directionParam = nullptr;
    ADspParam* coarseParam = nullptr;
    ADspParam* fineParam = nullptr;
    EnumParam* muteGroupParam = nullptr;
    EnumParam* triggerParam = nullptr;
    EnumParam* outputParam = nullptr;
    ADspParam* volumeParam = nullptr;
    ADspParam* panParam = nullptr;
    ADspParam* attackParam = nullptr;
    ADspParam* releaseParam = nullptr;
    ADspParam* ampModParam = nullptr;
    ADspParam* attackModParam = nullptr;
    ADspParam* layerVol = nullptr;
    ADspParam* layerCoarse = nullptr;
    ADspParam* layerFine = nullptr;
    EnumParam* fullLevelParam = nullptr;
    EnumParam* resetParam = nullptr;
    ADspParam* soloAttack = nullptr;
    ADspParam* soloDecay = nullptr;
    EnumParam* tuning = nullptr;

    // While one lives, the audio thread starts no note: pads' layers may change. Message thread;
    // nests.
    class LayerEdit
    {
    public:
        explicit LayerEdit (MmSampler& sampler);
        ~LayerEdit();
        LayerEdit (const LayerEdit&) = delete;
        LayerEdit& operator= (const LayerEdit&) = delete;

    private:
        MmSampler& sampler;
    };

private:
    // A change of sounding voices asked for by a reaction, applied by the next tick.
    struct VoiceRequest
    {
        enum Kind : int32_t
        {
            silence,   // keep each voice's gain aside, gain 0, log a note-off
            restore,   // gain back from where it was kept
            filter     // new cutoff and Q, marked for the next filter update
        };
        Kind kind = silence;
        int32_t pad = 0;
        float cutoff = 0.0f;
        float q = 0.0f;
    };
    static constexpr int kVoiceRequests = 512;

    void react (Observable* source, ObsReason reason);
    bool reactToSamplerWide (Observable* source);
    bool reactToSelectedPad (Observable* source);
    bool reactToLayer (Observable* source);
    void reactToPadState (MmPadParam& pad);
    void flipDirection (MmPadParam& pad, uint8_t direction);
    void setSamplePans (MmPadParam& pad);
    void showGroup (const MmPadParam& pad);
    void requestVoices (VoiceRequest request);
    int padIndexOf (Observable* source) const;
    void buildParameters();
    void handlePad (int i, int channel, int velocity, uint32_t position, bool layersSteady);
    void releaseVoices (int pad, float releaseMs, bool wholeGroup);
    void startVoice (int i, int channel, int velocity, const MmSample& layer, float pitchFactor, uint32_t position);
    MmPlayingNote* takeVoice();
    void recycle (MmPlayingNote* voice);
    void applyFilterSettings (MmPlayingNote& v);
    void renderVoice (MmPlayingNote& v, int offset, int m);
    int releaseSamples (float releaseMs) const;
    void refreshDisplays();

    std::vector<std::unique_ptr<MmPlayingNote>> voicePool;
    std::vector<MmPlayingNote*> freeList, activeVoices, pendingVoices, finishedVoices;
    std::atomic<bool> resetRequested { false };
    std::array<std::atomic<int32_t>, kPads> killRequests {};
    std::atomic<bool> killPending { false };
    std::atomic<int> storedPolyphony { 0 };
    std::atomic<uint32_t> tickedSamples { 0 };
    std::atomic<bool> refreshDue { false };
    std::atomic<int32_t> followRequest { -1 };   // pad << 8 | velocity
    std::array<VoiceRequest, kVoiceRequests> voiceRequests {};
    juce::AbstractFifo voiceRequestFifo { kVoiceRequests };
    std::atomic<bool> layersChanging { false };
    std::atomic<bool> startingNotes { false };
    int layerEditDepth = 0;
    DeferredChanges lateChanges;
    std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    Random31 random;
    float outLeft[kOutputs][64] {};
    float outRight[kOutputs][64] {};
    float scratch[2][64] {};
};
