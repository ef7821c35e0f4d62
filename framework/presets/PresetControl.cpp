/*
 * Turns parameter changes, MIDI messages and an autoplay timer into bank and preset selections,
 * and runs the commands that create, rename, overwrite and delete them. A change reaches react
 * through changed; selecting a preset there asks the top compound to load it. The MIDI and timer
 * callbacks merely leave work behind, a queue and a step count, which backgroundTasks carries out.
 * bankList, currentPresets and listedBank mirror the parent's records and must match the entries
 * of "Bank" and "Preset" place by place, so they are refreshed together. bankChanged means that a
 * bank was chosen but no preset of it yet: the next step then starts at an end of its list, and
 * the bank's tempo is applied.
 */
#include "framework/presets/PresetControl.h"

#include "framework/presets/CmPresetBank.h"
#include "framework/graph/GlobalClock.h"
#include "framework/graph/HostInfo.h"

#include <algorithm>
#include <cmath>

// Guards midiQueue between processMidiMessage, which fills it, and backgroundTasks, which swaps it
// out. All preset controllers share this one lock.
juce::CriticalSection pcCritSect;

juce::String nameText (const std::string& name)
{
    return juce::String::fromUTF8 (name.c_str());
}

namespace
{
// Length of one autoplay step in sixteenth notes for each entry of "Autoplay Bank".
const float auto16ths[PresetControl::autoplaySteps] = { 0, 2, 4, 8, 16, 32, 64, 128, 256, 512, 1024, 2048 };

const char* const offOn[] = { "OFF", "ON" };
// In the same order as auto16ths, since one index serves both: entry 4 is "1 bar" and 16
// sixteenths.
const char* const autoplayLabels[] = { "OFF",     "1/8 bar", "1/4 bar", "1/2 bar",  "1 bar",    "2 bars",
                                       "4 bars",  "8 bars",  "16 bars", "32 bars",  "64 bars",  "128 bars" };

// The "Preset" entries of a bank: a name at each place, those not read included.
juce::StringArray placeNames (const CmPresetBank& bank)
{
    // Must give as many entries as presetsByPlace, because an index into "Preset" is used directly
    // as an index into currentPresets.
    juce::StringArray names;
    for (const auto& name : bank.namesByPlace())
        names.add (nameText (name));
    return names;
}

// One entry on from i, wrapping past either end (an index below the first counts as the first).
int stepIndex (int i, int direction, int entries)
{
    // With 5 entries, forward from 4 gives 0 and back from 0 gives 4. From -1, nothing selected,
    // forward gives 0 and back gives 4.
    if (direction > 0)
        return i + 1 >= entries ? 0 : i + 1;
    return i < 1 ? entries - 1 : i - 1;
}

// The sample position of the global clock within one interval (interval > 0).
int clockPhase (int interval)
{
    // The remainder takes the sign of the position, so a negative one is shifted up: -3 with an
    // interval of 10 gives 7.
    const auto r = clockInst->samplePosition % (int64_t) interval;
    return (int) (r < 0 ? r + interval : r);
}
} // namespace

// Creates the parameters, subscribes to them, to the parent and to the clock, and fills the lists
// last. It also works without a parent: the status parameter is then null and there are no lists
// to follow.
PresetControl::PresetControl (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* p)
    : ADspModule (moduleId, moduleName, rate, p),
      statusParam (p != nullptr ? p->errorParam : nullptr)
{
    className = helpKey = "PresetControl";
    // Both buffers get the full capacity because backgroundTasks swaps them, and
    // processMidiMessage fills whichever is current up to its capacity without growing it.
    midiQueue.reserve (midiQueueCapacity);
    midiWork.reserve (midiQueueCapacity);

    if (auto* root = getRoot())
        root->addMidiReceiveModule (this);

    // Adds a parameter and listens to it. "Desc", "Now" and "BankNow" are added without this, so
    // writing them does not come back as a command.
    const auto observed = [this] (auto* param) {
        addParam (param);
        param->addObs (this);
        return param;
    };
    bankParam = observed (new EnumParam (this, "Bank", juce::StringArray()));
    bankParam->fixedCount = listSlots;
    bankParam->value = 0.0f;
    presetParam = observed (new EnumParam (this, "Preset", juce::StringArray()));
    presetParam->fixedCount = listSlots;
    presetParam->value = 0.0f;
    descParam = new StringParam (this, "Desc", {}, false);
    addParam (descParam);
    upParam = observed (new IntegerParam (this, "Up", 0, 1, 0, true));
    downParam = observed (new IntegerParam (this, "Down", 0, 1, 0, true));
    nowParam = new StringParam (this, "Now", {}, false);
    addParam (nowParam);
    bankNowParam = new StringParam (this, "BankNow", {}, false);
    addParam (bankNowParam);
    autoPlayParam = observed (new EnumParam (this, "AutoPlay", offOn, 2));
    autoTimeSecParam = observed (new IntegerParam (this, "AutoTimeSec", 1, 1800, 0, true));
    showPresetPageParam = observed (new EnumParam (this, "ShowPresetPage", offOn, 2));
    bankUpParam = observed (new IntegerParam (this, "BankUp", 0, 1, 0, true));
    bankDownParam = observed (new IntegerParam (this, "BankDown", 0, 1, 0, true));
    newPresetParam = observed (new StringParam (this, "NewPreset", {}, false));
    deletePresetParam = observed (new IntegerParam (this, "DeletePreset", 0, 1, 0, true));
    editPresetParam = observed (new StringParam (this, "EditPreset", {}, false));
    newBankParam = observed (new StringParam (this, "NewBank", {}, false));
    deleteBankParam = observed (new IntegerParam (this, "DeleteBank", 0, 1, 0, true));
    editBankParam = observed (new StringParam (this, "EditBank", {}, false));
    sortModeParam = observed (new IntegerParam (this, "SortMode", 0, 1, 0, true));
    autoplayBankParam = observed (new EnumParam (this, "Autoplay Bank", autoplayLabels, autoplaySteps));
    overwritePresetParam = observed (new IntegerParam (this, "OverwrtPst", 0, 1, 0, true));
    autoTimeParam = observed (new ADspParam (this, "AutoTime", 0, 60, 0, false, true));
    deleteEnableParam = observed (new IntegerParam (this, "DeleteEnable", 0, 1, 0, true));

    // The parent's obsPresetLoaded tells the control about loads it did not start itself.
    if (parent != nullptr)
        parent->addObs (this);
    if (auto* clock = getParamClock())
        clock->addObserver (this);
    // Last, because it may fill bankParam and presetParam, which must exist by then. Without a
    // preset folder it returns at once, and backgroundTasks tries again later.
    updateParams (0);
}

// Undoes the registrations made in the constructor, so that neither the MIDI dispatch nor an
// observed object calls a destroyed control.
PresetControl::~PresetControl()
{
    if (auto* root = getRoot())
        root->midiReceivers.remove (this);
    for (auto* p : params)
        p->removeObs (this);
    if (parent != nullptr)
        parent->removeObs (this);
    if (auto* clock = getParamClock())
        clock->removeObserver (this);
}

//==============================================================================
int PresetControl::listIndex (EnumParam* list)
{
    // The result may lie outside the list, so callers check it before using it as an index.
    return list->indexOfValue (list->getModulatedVal (0));
}

CmPresetBank* PresetControl::selectedBank() const
{
    // If more than one bank carries the flag, the last in the list wins. Null means that no bank
    // has been selected since the records were loaded.
    CmPresetBank* found = nullptr;
    for (auto* b : bankList)
        if (b->bankSelected)
            found = b;
    return found;
}

int PresetControl::bankIndexOf (const CmPresetBank* bank) const
{
    const auto it = std::find (bankList.begin(), bankList.end(), bank);
    return it == bankList.end() ? -1 : (int) (it - bankList.begin());
}

void PresetControl::selectBankAtRow (int row)
{
    // One number for a bank: its row in the list is its note, its controller value and its host
    // value. A row past the last bank selects nothing.
    if (row >= 0 && row < (int) bankList.size())
        bankParam->setEnumVal (row, obsValueChanged);
}

void PresetControl::setStatus (const juce::String& t)
{
    if (statusParam != nullptr)
        statusParam->setValueX (t, true);
}

// Selects a preset even if it is the current one. The stored value is first put one below the
// wanted one, and the smoothing target with it, so setVal sees a change: for value 3 it goes from
// 2 to 3, and the preset is loaded again.
void PresetControl::forceSelectPreset (int i)
{
    const float v = presetParam->valueOfIndex (i);
    presetParam->value = v - 1.0f;
    if (presetParam->smoothing)
        presetParam->smoothTarget = v - 1.0f;
    presetParam->setVal (v, obsValueChanged);
}

// The flag chooses how "MasterTempo" is found: in the top compound's own parameter list, or
// through getNamedParam. Without a selected bank or such a parameter, nothing happens.
void PresetControl::applyBankTempo (bool fromParentList)
{
    auto* bank = selectedBank();
    auto* root = getRoot();
    if (bank == nullptr || root == nullptr)
        return;
    ADspParam* tempo = nullptr;
    if (fromParentList)
    {
        for (auto* q : root->params)
            if (q->name == "MasterTempo")
            {
                tempo = q;
                break;
            }
    }
    else
        tempo = root->getNamedParam ("MasterTempo");
    if (tempo != nullptr)
        tempo->setVal ((float) bank->bankTempo, obsValueChanged);
}

// The preset list is refreshed first, then the bank's file is written. If that fails the user is
// told, while the change in memory stands.
void PresetControl::rewriteSelectedBank()
{
    if (auto* bank = selectedBank())
    {
        refreshPresetList (bankIndexOf (bank));
        if (juce::String why; ! bank->saveConfigFile (&why))
            tellBankNotSaved (*bank, why);
    }
}

//==============================================================================
// The clock calls this on the audio thread, where no list is rebuilt; the show load calls it
// directly (n = 0) on the message thread.
void PresetControl::updateParams (int n)
{
    if (n == 0)
        followShow();
}

// A show switch changes the folder; a reload of the same show replaces every bank record, which
// the banks' addresses alone do not tell (a new record can take a destroyed one's place).
void PresetControl::followShow()
{
    if (parent == nullptr || parent->presetsFolder.empty())
        return;
    // All three must match, as no single one tells every case: the folder shows a switch, the list
    // shows added or removed banks, and the load count shows a reload.
    if (parent->presetsFolder == showFolder && parent->presetBanks == bankList && parent->showLoads == listedShowLoad)
        return;
    initBank();
    showFolder = parent->presetsFolder;
    listedShowLoad = parent->showLoads;
}

// When arrive returns false the change is not handled here; backgroundTasks replays what was held
// back, through the same react.
void PresetControl::changed (Observable* source, ObsReason reason)
{
    if (lateChanges.arrive (source, reason, [this] (Observable* s, ObsReason r) { react (s, r); }))
        react (source, reason);
}

void PresetControl::react (Observable* source, ObsReason reason)
{
    // Tested before the source, because this reason alone says that a load has finished.
    if (reason == obsPresetLoaded)
        onPresetLoaded();
    else if (source == bankParam)
        onBankSelected();
    else if (source == presetParam)
    {
        // Refilling the entries of "Preset" is not a selection and must not load anything.
        if (reason != obsEntriesChanged)
        {
            if (bankChanged && selectedBank() == nullptr)
                return;
            onPresetSelected();
        }
    }
    else
        onCommand (source);
    notify (obsListsChanged);
}

// Brings the control in line with a load that has finished. followingLoad keeps a notification
// that arrives during its own selection below from starting the same work again.
void PresetControl::onPresetLoaded()
{
    auto* preset = parent != nullptr ? parent->currentPreset : nullptr;
    if (preset == nullptr || followingLoad)
        return;
    const int b = bankIndexOf (preset->bank);
    const int i = listIndex (presetParam);
    // Counts as shown when the preset's bank is not in the list, so there is nothing to move to,
    // or when its bank is selected and "Preset" already stands on it.
    const bool shown = b < 0 || (bankList[(size_t) b] == selectedBank() && i >= 0 && i < (int) currentPresets.size()
                                  && currentPresets[(size_t) i] == preset);
    if (shown)
    {
        // Silent, as the selection is already right: just the two values are lined up with the
        // names, and no bank or preset reaction runs.
        bankParam->setEnumVal (bankParam->entries.indexOf (nameText (preset->bankName)), obsSilent);
        presetParam->setEnumVal (presetParam->entries.indexOf (nameText (preset->name)), obsSilent);
        return;
    }
    // Loaded from outside the control (a host's program): its bank and preset become the selected
    // ones, as a bank select and program change would make them, and everything that shows the
    // preset ("Preset", "Now") follows; the preset is not loaded again.
    followingLoad = true;
    // The selected flag alone is not enough: after initBank shownBank is null, and the preset list
    // may still be that of the first bank.
    if (bankList[(size_t) b] != selectedBank() || shownBank != bankList[(size_t) b])
        bankParam->setEnumVal (b, obsValueChanged);
    if (const int place = bankList[(size_t) b]->placeOf (preset); place >= 0)
        forceSelectPreset (place);
    followingLoad = false;
}

// Shows the presets of the chosen bank and marks it as selected. Choosing a bank does not apply
// its tempo here; that waits for a preset.
void PresetControl::onBankSelected()
{
    const int i = listIndex (bankParam);
    if (i < 0 || i >= (int) bankList.size())
        return;
    // Set before the test for the bank already shown, so choosing the same bank again also makes
    // the next step start afresh, although its list is not rebuilt.
    bankChanged = true;
    editBankParam->text = bankParam->entries[std::min (i, bankParam->entries.size() - 1)];
    editPresetParam->text = {};
    auto* bank = bankList[(size_t) i];
    if (bank == shownBank)
        return;
    shownBank = bank;
    refreshPresetList (i);
    // Clears the flag on the parent's banks before setting it on this one, so that selectedBank
    // finds this bank.
    for (auto* b : parent->presetBanks)
        b->bankSelected = false;
    bank->bankSelected = true;
    parent->notify (obsBankChanged);
}

void PresetControl::onPresetSelected()
{
    const int i = listIndex (presetParam);
    // A place whose preset file could not be read picks nothing.
    if (i >= 0 && i < (int) currentPresets.size() && currentPresets[(size_t) i] == nullptr)
        return;
    // The first preset picked after a bank change brings the bank's tempo with it; later picks in
    // the same bank leave the tempo alone.
    if (bankChanged)
        applyBankTempo (true);
    bankChanged = false;
    if (i < 0 || i >= (int) currentPresets.size())
        return;
    auto* preset = currentPresets[(size_t) i];
    // While following a finished load the preset is already applied, so just the texts are
    // updated. loadNow asks for an immediate load instead of a queued one and serves a single
    // selection.
    if (auto* root = getRoot(); root != nullptr && ! followingLoad)
        root->loadPreset (preset, loadNow);
    loadNow = false;
    nowParam->setValueX (nameText (preset->name), false);
    bankNowParam->setValueX (nameText (preset->bankName), false);
    // Assigned directly and not through setValueX, because the control listens to both parameters,
    // and a reported change would run the rename commands.
    editPresetParam->text = nameText (preset->name);
    editBankParam->text = nameText (preset->bankName);
}

void PresetControl::onCommand (Observable* source)
{
    const auto on = [] (ADspParam* p) { return p->getModulatedVal (0) != 0.0f; };

    if (source == downParam || source == upParam || source == bankUpParam || source == bankDownParam)
    {
        // These act as buttons: the change to a nonzero value counts, the return to 0 does
        // nothing.
        if (! on (static_cast<ADspParam*> (source)))
            return;
        // Down means further down the list, so it goes to the next preset and Up to the previous
        // one; the bank buttons work the same way.
        if (source == downParam)
            nextPreset();
        else if (source == upParam)
            prevPreset();
        else if (source == bankUpParam)
            prevBank();
        else
            nextBank();
    }
    else if (source == newBankParam)
        runNameCommand (newBankParam, false, true, &PresetControl::createBank);
    else if (source == deleteBankParam)
        runDeleteCommand (deleteBankParam, &PresetControl::deleteSelectedBank);
    else if (source == editBankParam)
        runNameCommand (editBankParam, false, false, &PresetControl::renameSelectedBank);
    else if (source == newPresetParam)
        runNameCommand (newPresetParam, true, true, &PresetControl::createPreset);
    else if (source == deletePresetParam)
        runDeleteCommand (deletePresetParam, &PresetControl::deleteLoadedPreset);
    else if (source == overwritePresetParam)
    {
        if ((int) overwritePresetParam->getModulatedVal (0) != 0)
            overwriteLoadedPreset();
    }
    else if (source == editPresetParam)
        runNameCommand (editPresetParam, true, false, &PresetControl::renameLoadedPreset);
    else if (source == autoplayBankParam)
    {
        const int k = listIndex (autoplayBankParam);
        // Setting the same step length again must not restart the count towards the next step.
        if (k == autoplayIndex)
            return;
        // Samples per beat at the last known tempo. At 48000 Hz and 120 bpm a beat is 24000
        // samples, and "1 bar" gives 24000 * 16 * 0.25 = 96000.
        const auto beat = (float) (sampleRate * 60.0 / (double) lastTempo);
        setAutoplayIndex (k, k > 0 ? (int) (beat * auto16ths[k] * 0.25f) : 0);
    }
    else if (source == autoTimeParam)
    {
        // A time in seconds, so 10 at 48000 Hz gives 480000 samples. Index 1 serves here as "on";
        // the interval comes from the time, not from the table.
        const float t = autoTimeParam->getModulatedVal (0);
        if (t > 0.0f)
            setAutoplayIndex (1, (int) (t * (float) sampleRate));
        else
            setAutoplayIndex (0, 0);
    }
}

// Runs a command whose argument is the parameter's text. An empty text is ignored, so clearing the
// parameter afterwards does not trigger the command again. With clearAfter the text goes even when
// the name was refused.
void PresetControl::runNameCommand (StringParam* p, bool isPreset, bool clearAfter,
                                    void (PresetControl::*action) (const juce::String&))
{
    const auto t = p->text;
    if (t.isEmpty())
        return;
    if (checkString (t, isPreset))
        (this->*action) (t);
    if (clearAfter)
        p->setValueX ({}, false);
}

// Deletions act only while "DeleteEnable" is set, which every attempt then clears.
void PresetControl::runDeleteCommand (IntegerParam* p, void (PresetControl::*action)())
{
    // The enable value is rounded, so 0.4 still blocks a deletion and 0.6 allows it.
    if ((int) p->getModulatedVal (0) == 0 || std::round (deleteEnableParam->getModulatedVal (0)) == 0.0f)
        return;
    (this->*action)();
    deleteEnableParam->setVal (0.0f, obsValueChanged);
}

// An interval below one sample is taken as one sample, so the clock alignment always has a divisor.
void PresetControl::setAutoplayIndex (int k, int interval)
{
    // An index of 0 or below switches autoplay off; the old interval and count stay but tick no
    // longer uses them.
    autoplayIndex = k;
    if (k <= 0)
        return;
    autoplayInterval = std::max (1, interval);
    // Starts in phase with the global clock, so steps fall on multiples of the interval. At
    // position 100000 with an interval of 96000 the count starts at 4000, and the first step comes
    // 92000 samples later.
    autoplayCounter = clockPhase (autoplayInterval);
}

//==============================================================================
void PresetControl::tick (int n)
{
    // Returns when autoplay is off, and also keeps the index within auto16ths, which is read
    // below.
    if (autoplayIndex < 1 || autoplayIndex >= autoplaySteps)
        return;
    auto* root = getRoot();
    if (root != nullptr && root->hostInfo != nullptr)
    {
        const double tempo = root->hostInfo->tempo;
        // A new tempo changes the interval and starts the count again from 0. A tempo of 0 or less
        // is ignored.
        if (tempo > 0.0 && (float) tempo != lastTempo)
        {
            lastTempo = (float) tempo;
            const auto beat = (float) (sampleRate * 60.0 / tempo);
            // For this product "AutoTime" counts beats: 4 at 24000 samples per beat gives 96000.
            // For the others the length comes from the table.
            const int interval = root->product == "LUMOR-Tev" ? (int) (autoTimeParam->getModulatedVal (0) * beat)
                                                               : (int) (beat * auto16ths[autoplayIndex] * 0.25f);
            autoplayInterval = std::max (1, interval);
            autoplayCounter = 0;
        }
    }
    autoplayCounter += n;
    if (autoplayCounter < autoplayInterval)
        return;
    // The overshoot is carried over, so block sizes do not make the steps drift: a count of 1010
    // against 1000 leaves 10. One call asks for one step at most.
    autoplayCounter -= autoplayInterval;
    // The step itself changes lists and texts, so it runs in the next background pass; the preset
    // load it asks for is applied in that same pass.
    pendingSteps.fetch_add (1, std::memory_order_relaxed);
}

// Returns true for the kinds of message the control takes: note-ons on its two channels, and
// controller 32 and program changes on any channel. The note ranges are checked later, in
// handleMidi, so a note outside them is taken as well.
bool PresetControl::processMidiMessage (uint8_t status, uint8_t data1, uint8_t data2, uint32_t, bool)
{
    const int kind = status & 0xF0;
    // Channels count from 1 here, and a note-on with velocity 0 is a note-off by the MIDI
    // standard, so it is not taken.
    const int channel = (status & 0x0F) + 1;
    const bool take = (kind == 0x90 && data2 != 0 && (channel == midiBankCh || channel == midiPresetCh))
                      || (kind == 0xB0 && data1 == 32) || kind == 0xC0;
    if (! take)
        return false;
    const juce::ScopedLock lock (pcCritSect);
    // The queue never grows on the audio thread: a burst beyond its capacity is dropped.
    if (midiQueue.size() < midiQueue.capacity())
        midiQueue.push_back ({ status, data1, data2 });
    return true;
}

// The lists are brought up to date first, because the replayed changes, autoplay steps and MIDI
// messages that follow all use indexes into them.
void PresetControl::backgroundTasks()
{
    followShow();
    lateChanges.replay ([this] (Observable* s, ObsReason r) { react (s, r); });
    // Takes all steps counted so far and resets the count in one go; a step added meanwhile waits
    // for the next pass.
    for (int steps = pendingSteps.exchange (0, std::memory_order_relaxed); steps > 0; --steps)
    {
        const int entries = presetParam->entries.size();
        // After a bank change the first preset is next, otherwise the one after the current. The
        // unsigned test sends an index past the end back to 0.
        int next = bankChanged ? 0 : listIndex (presetParam) + 1;
        if ((unsigned) next >= (unsigned) entries)
            next = 0;
        if ((next = readablePlaceFrom (next, 1)) >= 0)
            forceSelectPreset (next);
    }

    {
        const juce::ScopedLock lock (pcCritSect);
        // midiWork is empty here, so the swap hands the audio side an empty buffer that already
        // has its capacity. The messages are then handled outside the lock, in the order they
        // came.
        midiWork.swap (midiQueue);
    }
    for (auto& m : midiWork)
        handleMidi (m);
    midiWork.clear();
}

void PresetControl::handleMidi (const MidiBytes& m)
{
    const int kind = m.status & 0xF0;
    const int channel = (m.status & 0x0F) + 1;
    if (kind == 0x90 && m.data2 != 0)
    {
        // The lowest note of a range stands for row or place 0. If both ranges share a channel and
        // a note, the bank wins because it is tested first.
        if (channel == midiBankCh && midiBankLo <= m.data1 && m.data1 <= midiBankHi)
            selectBankAtRow (m.data1 - midiBankLo);
        else if (channel == midiPresetCh && midiPresetLo <= m.data1 && m.data1 <= midiPresetHi)
            selectPresetAtPlace (m.data1 - midiPresetLo);
    }
    else if (kind == 0xB0 && m.data1 == 32)
        selectBankAtRow (m.data2);
    else if (kind == 0xC0)
        selectPresetAtPlace (m.data1);
}

void PresetControl::selectPresetAtPlace (int place)
{
    // A preset file of the bank that could not be read keeps its place, and its note picks nothing.
    if (place >= 0 && place < (int) currentPresets.size() && currentPresets[(size_t) place] == nullptr)
        return;
    forceSelectPreset (place);
}

// Returns the given place if its preset was read, otherwise the next such place in that direction,
// wrapping round. With places A, unread, B, starting at 1 gives 2 forward and 0 back. After one
// full round, or for an empty list, it gives -1.
int PresetControl::readablePlaceFrom (int place, int direction) const
{
    const int places = (int) currentPresets.size();
    for (int tried = 0; tried < places; ++tried, place = stepIndex (place, direction, places))
        if (place >= 0 && place < places && currentPresets[(size_t) place] != nullptr)
            return place;
    return -1;
}

// An empty text means that no bank is listed or that the place has no unread file.
juce::String PresetControl::whyNotReadAt (int place) const
{
    const auto* notRead = listedBank != nullptr ? listedBank->notReadAt (place) : nullptr;
    if (notRead == nullptr)
        return {};
    return "The preset '" + nameText (notRead->name) + "' of the bank '" + nameText (listedBank->name)
           + "' could not be read: " + nameText (notRead->why)
           + ". It keeps its place in its bank; once its file is mended, it is back there at the next load of the show.";
}

//==============================================================================
void PresetControl::nextPreset()
{
    stepPreset (1);
}

void PresetControl::prevPreset()
{
    stepPreset (-1);
}

void PresetControl::stepPreset (int direction)
{
    const int entries = presetParam->entries.size();
    if (entries == 0)
        return;
    int i;
    if (bankChanged)
    {
        // Without a selected bank the flag stays up, so the step can still start properly once
        // there is one.
        if (selectedBank() == nullptr)
            return;
        applyBankTempo (false);
        bankChanged = false;
        // In a newly chosen bank, forward starts at the first preset and back at the last. The
        // flag is cleared above, so onPresetSelected does not apply the tempo a second time.
        i = direction > 0 ? 0 : entries - 1;
    }
    else
        i = stepIndex (listIndex (presetParam), direction, entries);
    // The places of preset files not read are stepped over.
    if ((i = readablePlaceFrom (i, direction)) < 0)
        return;
    forceSelectPreset (i);
    presetParam->notify (obsReload);
    editPresetParam->text = presetParam->entries[i];
}

void PresetControl::nextBank()
{
    stepBank (1);
}

void PresetControl::prevBank()
{
    stepBank (-1);
}

// Moves the bank selection without loading a preset; the first preset picked afterwards does that.
void PresetControl::stepBank (int direction)
{
    const int entries = bankParam->entries.size();
    if (entries == 0)
        return;
    const int i = stepIndex (listIndex (bankParam), direction, entries);
    bankParam->setEnumVal (i, obsValueChanged);
    // Set here as well as in onBankSelected, whose run may be held back for the background pass,
    // so the flag is already up when this returns.
    bankChanged = true;
    editBankParam->text = bankParam->entries[i];
    editPresetParam->text = {};
}

void PresetControl::loadPreset (int i)
{
    const int entries = presetParam->entries.size();
    // As an unsigned number a negative index becomes very large, so one comparison refuses both
    // ends.
    if (entries == 0 || (unsigned) i >= (unsigned) entries)
        return;
    if (i < (int) currentPresets.size() && currentPresets[(size_t) i] == nullptr)
        return;
    if (bankChanged)
    {
        if (selectedBank() == nullptr)
            return;
        applyBankTempo (false);
        bankChanged = false;
    }
    // Read beforehand, because the selection that forceSelectPreset sets off clears loadNow.
    const bool immediate = loadNow;
    forceSelectPreset (i);
    if (! immediate)
        presetParam->notify (obsReload);
    editPresetParam->text = presetParam->entries[i];
    // Flagged at once although the load may still be queued, so getLoadedPreset can find the
    // preset in the meantime.
    if ((size_t) i < currentPresets.size() && currentPresets[(size_t) i] != nullptr)
        currentPresets[(size_t) i]->loaded = true;
}

void PresetControl::loadBank (int i, bool force)
{
    const int entries = bankParam->entries.size();
    if (entries == 0 || (unsigned) i >= (unsigned) entries)
        return;
    // Without force, asking for the bank that is already selected changes nothing, and the loaded
    // preset keeps its flag.
    if (! force && i == listIndex (bankParam))
        return;
    bankParam->setEnumVal (i, obsValueChanged);
    bankChanged = true;
    editBankParam->text = bankParam->entries[i];
    editPresetParam->text = {};
    // From here until the next load getLoadedPreset finds nothing, since no preset of the new bank
    // has been picked.
    for (auto* p : parent->allPresets)
        p->loaded = false;
}

// Takes over the parent's banks and their names; the preset list and the selection are not touched
// here.
void PresetControl::refreshBankList()
{
    bankList = parent->presetBanks;
    juce::StringArray names;
    for (auto* b : bankList)
        names.add (nameText (b->name));
    bankParam->setVals (names);
}

// Rebuilds both lists from the parent's records and shows the first bank's presets without marking
// that bank as selected. The initialising flag stops a second entry while the parameters are being
// filled.
void PresetControl::initBank()
{
    if (initialising)
        return;
    initialising = true;
    // The banks may be new records, so nothing is taken as shown already.
    shownBank = nullptr;
    bankList = parent->presetBanks;
    bankParam->entries.clear();
    if (bankList.empty())
    {
        // Without banks the old presets must go from the list too, since their records may no
        // longer exist.
        presetParam->entries.clear();
        currentPresets.clear();
        listedBank = nullptr;
    }
    else
    {
        juce::StringArray names;
        for (auto* b : bankList)
            names.add (nameText (b->name));
        bankParam->setVals (names);
        presetParam->setVals (placeNames (*bankList.front()));
        currentPresets = bankList.front()->presetsByPlace();
        listedBank = bankList.front();
    }
    initialising = false;
}

// Fills "Preset" from the bank at index b; an index out of range leaves the list as it is. If one
// of its presets is flagged as loaded, it is selected again, which runs the same reaction as a
// pick by the user.
void PresetControl::refreshPresetList (int b)
{
    if (b < 0 || b >= (int) bankList.size())
        return;
    presetParam->entries.clear();
    currentPresets = bankList[(size_t) b]->presetsByPlace();
    listedBank = bankList[(size_t) b];
    presetParam->setVals (placeNames (*bankList[(size_t) b]));
    int lastLoaded = -1;
    for (size_t i = 0; i < currentPresets.size(); ++i)
        if (currentPresets[i] != nullptr && currentPresets[i]->loaded)
            lastLoaded = (int) i;
    if (lastLoaded >= 0)
        forceSelectPreset (lastLoaded);
}

// Finds the loaded preset of the selected bank, the last one if several are flagged. The index is
// its place, which also counts files that could not be read, so it fits currentPresets but not
// necessarily bankPresets.
bool PresetControl::getLoadedPreset (CmPreset*& preset, int* index)
{
    preset = nullptr;
    if (index != nullptr)
        *index = -1;
    for (auto* b : bankList)
    {
        if (! b->bankSelected)
            continue;
        for (auto* p : b->bankPresets)
            if (p->loaded)
            {
                preset = p;
                if (index != nullptr)
                    *index = b->placeOf (p);
            }
    }
    return preset != nullptr;
}

// Accepts ASCII letters, digits, spaces and hyphens. Dots and slashes are refused, so the name
// cannot add a folder or an extension of its own. A refused name is reported in the status text.
bool PresetControl::checkString (const juce::String& name, bool isPreset)
{
    const bool ok = name.isNotEmpty() && name.containsOnly ("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 -");
    if (! ok)
        setStatus (juce::String ("Invalid ") + (isPreset ? "preset" : "bank")
                   + " name.\n\nOnly use letters, numbers and spaces");
    return ok;
}

// Takes the last controller in module order, the same choice loadBanksAndPresets makes. Nested
// compounds are not searched, and a null root gives null.
PresetControl* PresetControl::lastOf (CompoundModule* root)
{
    PresetControl* found = nullptr;
    if (root != nullptr)
        for (auto* m : root->modules)
            if (auto* pc = dynamic_cast<PresetControl*> (m))
                found = pc;
    return found;
}
