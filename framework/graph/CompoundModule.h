#pragma once

#include "framework/graph/ADspModule.h"
#include "framework/graph/FilesNotRead.h"
#include "framework/graph/ParamTweaks.h"
#include "framework/threads/WalkedList.h"

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <vector>

// framework/graph/: the module graph (objects and observers, parameters, pins, modules, the
// compound module, the module factory and the files modules share). The rule: it uses
// framework/threads/, files/ and text/ below it, never presets or algorithms.

class CmPreset;
class CmPresetBank;
class DestBus;
class FilePool;
class HostInfo;
class HostSidechainInput;
class StatusParam;
class StringParam;

// The numeric module id stored in algorithm texts.
using DspId = int32_t;

// A module that owns a graph of modules and republishes the pins of its end points and the
// parameters and pins marked visible as its own, so an enclosing compound, the processor and the
// editor see it as one module.
//
// The root compound (no parent) is also the engine's hub: it owns the parameter clock and the
// host-information record, the MIDI receivers and MIDI-mapped parameters, and the mutex the audio
// thread holds while it runs the graph.
class CompoundModule : public ADspModule, public Observer
{
public:
    static constexpr DspId kModuleId = 20002;

    CompoundModule (const juce::String& name, int sampleRate, CompoundModule* parent, bool additiveModulation);
    ~CompoundModule() override;

    // Creates a module of that id through the module factory and registers it. An id that the
    // table does not hold, or whose class is not part of this build, adds nothing, returns null and,
    // when error is given, writes a text naming the id into it.
    ADspModule* addModule (DspId id, juce::String* error = nullptr);
    // Registers a module made for this compound: module list, tick list, one layout record per
    // parameter (observed by this compound), postCreate, then the rebuild of the own lists.
    void registerModule (ADspModule* module);
    // Creates and observes the layout record of one parameter (replacing an existing one).
    ParamTweaks* addParamTweaks (ADspParam* param);

    // Destroys every module, with their layout records, visible pins and tick entries.
    void deleteAllModules();
    // Rebuilds the compound's own pins and parameters from its modules.
    void initPinsAndParams();

    // While one lives, the rebuilds that registering modules and publishing or withdrawing
    // parameters cause are put off; the outermost one rebuilds once at its end when any was put off
    // (and no explicit rebuild came since). Notifications still go out as the changes happen.
    // A loader publishing thousands of parameters thus rebuilds the lists once instead of per
    // parameter.
    class DeferredRebuild
    {
    public:
        explicit DeferredRebuild (CompoundModule& compound);
        ~DeferredRebuild();
        DeferredRebuild (const DeferredRebuild&) = delete;
        DeferredRebuild& operator= (const DeferredRebuild&) = delete;

    private:
        CompoundModule& compound;
    };
    // Creates the root's sink once (stereo: one input "In"; else "In L" and "In R").
    void createDestBus (bool stereo);
    // The first module's parameter of that name, in module order; null when none has it.
    ADspParam* getNamedParam (const juce::String& paramName) const;
    void addMidiReceiveModule (MidiReceiver* receiver) { midiReceivers.add (receiver); }
    // The selected DMX channel parameters among the compound's own parameters, in list order.
    std::vector<ADspParam*> getSelectedDmxChannels() const;

    // Published layout. Each looks the parameter's record up (an unknown parameter gets an empty
    // entry): setters then do nothing and getters give the default.
    void setPinVisible (ADspConnectable* pin, bool shouldBeVisible);
    void setPluginViewConnection (ADspParam* param, int page, bool on);
    void setPluginX (ADspParam* param, int value);
    void setPluginY (ADspParam* param, int value);
    void setPluginGraphicFile (ADspParam* param, const juce::String& file);
    juce::String getPluginGraphicFile (ADspParam* param);
    void setPluginShowName (ADspParam* param, bool on);
    bool getPluginShowName (ADspParam* param);
    void setPluginShowValue (ADspParam* param, bool on);
    bool getPluginShowValue (ADspParam* param);
    void setPluginControlBehaviour (ADspParam* param, ControlBehaviour behaviour);
    ControlBehaviour getPluginControlBehaviour (ADspParam* param);

    void getCustomData (juce::XmlElement* parentElement) override;
    void setCustomData (juce::XmlElement* element) override;
    // The modules' fingerprints, combined in module order.
    uint64_t customDataFingerprint() override;
    // Every module's copy, in module order.
    std::shared_ptr<const CustomDataCopy> copyCustomData() override;
    void setSampleRate (long rate) override;
    void tick (int n) override;
    bool needsTick() override { return true; }
    void backgroundTasks() override;
    // Passes the flush on to every module of the graph.
    void flushBankChanges() override;
    void postLoad() override;
    void reset() override;
    void resetLatencyCalc() override;
    void updateParams (int) override {}
    void changed (Observable* source, ObsReason reason) override;

    //==============================================================================
    // Algorithm texts (AlgorithmLoaderV13.cpp, AlgorithmLoaderV3to12.cpp). Each loader builds the
    // algorithm of that name from the text into this compound and returns whether it loaded; error
    // receives the text of the last failure or missing pin. Nested compounds load from the same text.
    bool loadV13 (const std::string& text, const std::string& algorithmName, std::string& error);
    bool loadV3 (std::string& text, std::string algorithmName, std::string& error);
    bool loadV4 (std::string& text, std::string algorithmName, std::string& error);
    bool loadV8 (std::string& text, std::string algorithmName, std::string& error);
    bool loadV10 (std::string& text, std::string algorithmName, std::string& error);
    // addModule, but a nested compound (id 20002) first loads algorithmName from text with loadV8;
    // null when that fails.
    ADspModule* addModuleV8 (DspId id, std::string text, const char* algorithmName, std::string& error);
    //==============================================================================

    std::vector<ADspModule*> modules;
    std::vector<ADspModule*> tickModules;
    std::map<ADspParam*, ParamTweaks*> paramTweaks;
    std::vector<ADspConnectable*> visiblePins;
    TextViewTweak* textView;
    StatusParam* errorParam = nullptr;
    ParamClock* paramClock = nullptr;
    HostInfo* hostInfo = nullptr;
    DestBus* destBus = nullptr;
    HostSidechainInput* sidechainModule = nullptr;
    // MIDI routing, walked on the audio thread (MidiStage) under one count: the MIDI receivers and
    // the parameters assigned to controllers and NRPNs.
    WalkCount midiWalks;
    WalkedList<MidiReceiver*> midiReceivers { midiWalks };
    WalkedList<ADspParam*> ccParams { midiWalks };
    WalkedList<ADspParam*> nrpnParams { midiWalks };
    // The compound's own parameter list as the audio thread may walk it (the chaos module does),
    // republished with every rebuild of the own lists and emptied before modules are deleted.
    WalkCount paramWalks;
    WalkedList<ADspParam*> publishedParams { paramWalks };
    int32_t algorithmVersion = 13;
    juce::String algorithmDescription;
    int32_t bgWidth = 500, bgHeight = 200;
    juce::String mainPageImage, presetPageImage;
    bool additiveModulation;
    bool prepared = false;
    FilePool* filePool;
    std::mutex graphMutex;

    // ---- Presets, banks and shows (CompoundModulePresets.cpp, PresetFactory.cpp) ----------------
    // Applies a preset at once: custom data first, then every numeric and text entry; parameters
    // the preset does not name are reset (within the exemptions). The flag has no effect.
    void doLoadPreset (CmPreset* preset, bool unused = false);
    // Applies the preset at once (message thread), or queues it for the next background task (any
    // thread). A request for the preset being applied at once is dropped. The flag has no effect.
    void loadPreset (CmPreset* preset, bool immediate, bool unused = false);
    // Asks for entry `index` of allPresets from any thread without touching the list, which the
    // message thread may be replacing meanwhile (a show load): the next loadPendingPresets looks the
    // entry up and queues it, or does nothing when the list has no such entry by then. A later
    // request replaces one not yet looked up.
    void requestPresetAt (int index) noexcept { requestedPresetIndex = index; }
    // Applies every queued preset in request order (the lock is not held while applying). The
    // queue's storage is handed back afterwards, so a request (also one from the audio thread) finds
    // room without allocating once the queue has held the largest burst seen.
    void loadPendingPresets();
    // A snapshot of the live state named "Current Preset"; the caller owns it.
    CmPreset* getCurrentPreset();
    void addFactoryPreset (CmPreset* preset) { allPresets.push_back (preset); }
    // The XML layout of the live state under the preset's names; chunk is a new array (release with
    // delete[]) ending in one zero byte that length counts.
    void presetToChunkV4 (CmPreset* preset, char*& chunk, unsigned& length);
    // Writes the preset file (temporary file renamed over the old one) and reloads the preset from
    // it. False, with the old file untouched, when the path lies outside the show folder or the
    // file cannot be written.
    bool savePreset (CmPreset* preset, const std::string& path);
    // Reads a preset file; on success preset receives a new preset owned by the caller. A file that
    // cannot be read, whatever keeps it (refused by its bounds, XML with a slip, cut short, empty,
    // the preset of another program, text before its XML, neither XML nor the old line layout), is
    // named through the root's status text with where and why, which whyNotRead receives. Only a
    // file gone from its path by the time it is read is passed over without a word.
    bool createPreset (const std::string& path, CmPreset*& preset, juce::String* whyNotRead = nullptr);
    static CmPreset* chunkToPresetV2 (const char* chunk, unsigned length, std::string& error);
    // Removes the preset's file from its bank folder; false when nothing was removed. Where a file
    // is there but could not be removed, whyKept says so ("its file <path> could not be removed
    // (<reason>)"); it is left empty where there was none.
    bool deletePresetFile (CmPreset* preset, juce::String* whyKept = nullptr);
    // Replaces every bank and preset with those of the show folder and reloads the show's
    // universe configuration; the result is that load's (false without a universe module).
    bool loadBanksAndPresets (const std::string& folder);
    void addPresetBank (CmPresetBank* bank);
    // presetsFolder + "/" + bank + "/" + preset + "." + extension, or empty when a name is unsafe.
    std::string getFullPresetPath (CmPreset* preset);
    // presetsFolder + "/" + bank name, or empty when the name is unsafe.
    std::string getFullBankPath (CmPresetBank* bank);
    // Creates the bank folder when nothing exists at its path; false when something does or the
    // folder could not be made.
    bool createPresetBankFolder (CmPresetBank* bank);
    // Deletes bank `index` with its preset files, then renumbers the others. The flag has no effect.
    // What stays on disk against the deletion, or what the renumbering could not write, in words
    // (one text each; empty when all went).
    juce::StringArray deletePresetBank (int index, bool unused = false);
    // Sorts the banks by order (banks of one order keep theirs), numbers them by row 0, 1, 2 ... and
    // writes every bank file whose bytes change, but none for a bank whose file this load set aside.
    // Why each bank file that could not be written was not (CmPresetBank::saveConfigFile).
    [[nodiscard]] juce::StringArray renumberBanks();

    std::vector<CmPreset*> allPresets;
    CmPreset* currentPreset = nullptr;
    std::vector<CmPresetBank*> presetBanks;
    std::string presetsFolder;
    // Counts loadBanksAndPresets calls: the new bank records of a reload may sit at the addresses
    // of the destroyed ones, so only this tells a reload from an unchanged list.
    uint32_t showLoads = 0;
    // Counts the edits of the bank list, of a bank's name or of its preset list (a preset added,
    // deleted, renamed or moved), so that whoever keeps a copy of the names knows it is out of date.
    uint32_t presetListEdits = 0;
    // Counts the presets applied (doLoadPreset calls that applied one), for the same purpose.
    uint32_t presetsApplied = 0;
    // The files of the show that were refused or set aside, for the editor (root only).
    FilesNotReadNotices filesNotRead;
    std::string presetExtension;
    bool presetMidiEnabled = true;
    int32_t versionMajor = 0, versionMinor = 0, versionPatch = 0;
    static constexpr size_t presetQueueRoom = 64;
    std::vector<CmPreset*> pendingPresets;
    std::string product;
    std::atomic<CmPreset*> requestedPreset { nullptr };
    std::atomic<int> requestedPresetIndex { -1 };
    bool applyingPreset = false;

private:
    void forgetMidiAssignmentsOfModules();
    // Destroys the banks with their presets and every other listed preset, each once.
    void deletePresetsAndBanks();
    // Drops presets about to be destroyed from currentPreset and the queue.
    void forgetPresets (const std::vector<CmPreset*>& gone);
    std::vector<CmPresetBank*> retiredBanks; // deleted banks, destroyed at the next show load
    std::vector<CmPreset*> spareQueue;       // the drained queue's storage, for the next drain
    // ---- end of presets, banks and shows ---------------------------------------------------------

    ParamTweaks* tweaksOf (ADspParam* param);
    void deleteParamTweaks();
    // initPinsAndParams now, or once the open DeferredRebuild scopes end.
    void rebuildPinsAndParams();

    int deferredRebuildDepth = 0;
    bool rebuildPending = false;
};

// Guards group edits in CompoundModule::changed against the changes they cause themselves. Shared
// by every compound and thread (a DMX channel changes on the audio thread under host automation):
// only the thread that set it clears it, and a change arriving on another thread meanwhile is
// passed over like a nested one.
extern std::atomic<bool> inCmChanged;
