#pragma once

#include "framework/graph/CompoundModule.h"
#include "framework/graph/DeferredChanges.h"
#include "framework/graph/TypedParams.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <string>
#include <vector>

// framework/presets/: presets, banks, shows and the preset control module. The rule: it uses
// framework/graph/ and what lies below it, never the algorithm loaders.

class CmPreset;
class CmPresetBank;

// Guards the preset controller's MIDI queue.
extern juce::CriticalSection pcCritSect;

// A bank's or a preset's name (kept as UTF-8 bytes) as text.
juce::String nameText (const std::string& name);

// Selects, steps through, creates, renames, deletes and reorders the banks and presets of its
// parent compound. The banks and the presets of the shown bank appear as the list parameters
// "Bank" and "Preset", so hosts, MIDI assignments, the editor and scripts all select by setting a
// parameter. It also takes MIDI bank and preset selection (queued on the audio thread, applied in
// the background pass) and steps through the shown bank in time with the host tempo (autoplay).
// A change that arrives on another thread than the module's own (host automation, MIDI-learned
// controllers) is acted on in the next background pass. User errors are reported as texts on the
// parent's "Error" parameter.
class PresetControl : public ADspModule, public MidiReceiver, public Observer
{
public:
    static constexpr DspId kModuleId = 11001;
    static constexpr int listSlots = 100;
    static constexpr int autoplaySteps = 12;
    static constexpr size_t midiQueueCapacity = 256;

    // MIDI channels (1-based) and note ranges of bank and preset selection, shared by all instances.
    static inline int midiBankCh = 15, midiBankLo = 0, midiBankHi = 127;
    static inline int midiPresetCh = 16, midiPresetLo = 0, midiPresetHi = 127;

    // id: 11001, or 163 for older algorithm texts.
    PresetControl (int32_t id, const juce::String& name, double sampleRate, CompoundModule* parent);
    ~PresetControl() override;

    void tick (int n) override;
    bool needsTick() override { return true; }
    // Rebuilds the lists when the parent's show changed, acts on the changes that came from other
    // threads, applies the autoplay steps counted by tick, then the queued MIDI selections.
    void backgroundTasks() override;
    void reset() override {}
    // Rebuilds the lists when the parent's show changed, when called with n = 0 (the show load);
    // otherwise the next background pass does.
    void updateParams (int n) override;
    void changed (Observable* source, ObsReason reason) override;

    bool canDoNotes() override { return true; }
    bool canDoControllers() override { return true; }
    bool canDoProgramChange() override { return true; }
    // Queues bank and preset selections (note-ons on the bank or preset channel, controller 32,
    // program changes); anything else returns false.
    bool processMidiMessage (uint8_t status, uint8_t data1, uint8_t data2, uint32_t position,
                             bool retry) override;

    void nextPreset();
    void prevPreset();
    void nextBank();
    void prevBank();
    // Selects the preset at place i of the shown bank and marks it loaded; the place of a preset
    // file not read picks nothing.
    void loadPreset (int i);
    // Selects bank i; without force nothing happens when it is already selected.
    void loadBank (int i, bool force);
    void refreshBankList();
    // Rebuilds both lists, showing the first bank's presets; the selections stay.
    void initBank();
    // Shows bank b's presets in the "Preset" list.
    void refreshPresetList (int b);
    // The loaded preset of the selected bank and its place there.
    bool getLoadedPreset (CmPreset*& preset, int* index);
    // Why the preset at that place of the shown bank is not there to pick: the file the load could
    // not read, and why, in words; empty when a preset stands there (or nothing does).
    juce::String whyNotReadAt (int place) const;
    // Overwrites the loaded preset of the selected bank with the live state (its name and loaded
    // flag kept, filed in the selected bank). The file is replaced in one step; an old file
    // elsewhere goes only once the new one is written. A failed write keeps the preset as it was,
    // in memory and on disk, and says so.
    void overwriteLoadedPreset();
    // The banks as the lists show them.
    const std::vector<CmPresetBank*>& banks() const noexcept { return bankList; }
    void moveCurrentPresetBy (int n);
    void moveCurrentBankTo (int position);
    // Whether name is a usable bank (isPreset false) or preset name; otherwise reports why.
    bool checkString (const juce::String& name, bool isPreset);

    // Selects entry i of "Preset" so that the change is announced even when i is selected already.
    void forceSelectPreset (int i);
    // The first place of the shown bank from that one on, stepping in that direction and wrapping,
    // whose preset was read; -1 when none was.
    int readablePlaceFrom (int place, int direction) const;
    // The root's preset controller: the last one in its module list; null when there is none.
    static PresetControl* lastOf (CompoundModule* root);
    // The entry the list's value stands for.
    static int listIndex (EnumParam* list);
    // The last bank of the list that is marked selected, or null.
    CmPresetBank* selectedBank() const;
    // Sets the status text, also when it is unchanged.
    void setStatus (const juce::String& text);

    EnumParam* bankParam;
    EnumParam* presetParam;
    StringParam* descParam;
    IntegerParam* upParam;
    IntegerParam* downParam;
    StringParam* nowParam;
    StringParam* bankNowParam;
    EnumParam* autoPlayParam;
    IntegerParam* autoTimeSecParam;
    EnumParam* showPresetPageParam;
    IntegerParam* bankUpParam;
    IntegerParam* bankDownParam;
    StringParam* newPresetParam;
    IntegerParam* deletePresetParam;
    StringParam* editPresetParam;
    StringParam* newBankParam;
    IntegerParam* deleteBankParam;
    StringParam* editBankParam;
    IntegerParam* sortModeParam;
    EnumParam* autoplayBankParam;
    IntegerParam* overwritePresetParam;
    ADspParam* autoTimeParam;
    IntegerParam* deleteEnableParam;

    // The file operations behind the command parameters and the editor's preset page. Each keeps
    // memory and disk together: nothing changes in memory when its folder or file work failed,
    // which the status text then says.
    void createBank (const juce::String& name);
    // The selected bank; when none is (a show without banks), a new bank "Bank 1" (or "Bank 2" and
    // so on: the first name with nothing at its path) is made and selected. Null when it could not
    // be made, which the status text then says.
    CmPresetBank* selectedOrNewBank();
    void deleteSelectedBank();
    void renameSelectedBank (const juce::String& name);
    void createPreset (const juce::String& name);
    void deleteLoadedPreset();
    void renameLoadedPreset (const juce::String& name);

    bool bankChanged = false;
    bool loadNow = false;
    // Set while the control takes up a preset loaded from outside it (a host's program): the
    // selection follows without loading the preset again.
    bool followingLoad = false;
    int rememberedPreset = 0;   // the preset index a footswitch jump returns to

private:
    struct MidiBytes
    {
        uint8_t status, data1, data2;
    };

    void followShow();
    void react (Observable* source, ObsReason reason);
    void handleMidi (const MidiBytes& m);
    void onPresetLoaded();
    void onBankSelected();
    void onPresetSelected();
    void onCommand (Observable* source);
    void setAutoplayIndex (int k, int interval);
    void applyBankTempo (bool fromParentList);
    int bankIndexOf (const CmPresetBank* bank) const;
    // Selects the bank at that row of the list (MIDI bank notes and bank select); none there, nothing.
    void selectBankAtRow (int row);
    // Selects the preset of the shown bank at the place (MIDI preset notes and program changes);
    // the place of a preset file not read (CmPresetBank::presetsNotRead) picks nothing.
    void selectPresetAtPlace (int place);
    // Shows the selected bank's list anew and writes its bank file (told where it cannot be).
    void rewriteSelectedBank();
    // The banks, or the bank, keep the change shown, which is not saved yet: why, on the status line.
    void tellBanksNotSaved (const juce::StringArray& whyNot);
    void tellBankNotSaved (const CmPresetBank& bank, const juce::String& whyNot);
    void runNameCommand (StringParam* p, bool isPreset, bool clearAfter,
                         void (PresetControl::*action) (const juce::String&));
    void runDeleteCommand (IntegerParam* p, void (PresetControl::*action)());
    void stepPreset (int direction);
    void stepBank (int direction);

    std::vector<CmPresetBank*> bankList;
    CmPresetBank* shownBank = nullptr;
    std::vector<CmPreset*> currentPresets; // by place: null where a preset file not read stands
    CmPresetBank* listedBank = nullptr;    // the bank whose places currentPresets holds
    std::string showFolder;
    uint32_t listedShowLoad = 0; // the parent's showLoads when the lists were built
    StringParam* statusParam;
    bool initialising = false;
    int autoplayIndex = 1000;
    int autoplayCounter = 0;
    int autoplayInterval = 0;
    float lastTempo = 120.0f;
    std::atomic<int> pendingSteps { 0 };
    std::vector<MidiBytes> midiQueue, midiWork;
    DeferredChanges lateChanges;
};
