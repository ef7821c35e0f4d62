/*
 * Turns changes of one set of lighting parameters into edits of the selected channels in every
 * DmxUniverse beside it, or of the current preset's fade times. A change enters through changed,
 * which applies the grand master at once and passes the rest through lateChanges to react, either
 * directly or later from backgroundTasks. react handles the two fades itself and sends other
 * parameters to applyToSelection. Channel records are changed there under the universe's engine
 * lock, except the enabled flags, whose observers are notified outside it.
 */
#include "lighting/GlobalDmx.h"

#include "framework/presets/CmPreset.h"
#include "framework/presets/CmPresetBank.h"
#include "lighting/DmxUniverse.h"
#include "lighting/RemoteInputs.h"

#include <algorithm>
#include <cmath>

namespace
{
// The position of a label is the value stored in the channel records, so the order matters: "Off"
// has to stay at 0 because an oscillator counts as running when its type is above 0.
const char* const modTypes[] = { "Off", "Sine", "Square", "Triangle", "Saw Up", "Saw Dn" };
// A position here is used as the index into bar16ths, so both tables have to keep the same order.
const char* const modSpeeds[] = { "1/16 bar", "1/8 bar", "3/16 bar", "1/4 bar", "3/8 bar",  "1/2 bar", "3/4 bar",
                                  "1 bar",    "2 bars",  "3 bars",   "4 bars",  "6 bars",   "8 bars",  "12 bars",
                                  "16 bars",  "24 bars", "32 bars",  "48 bars", "64 bars",  "96 bars", "128 bars" };
const char* const bands[] = { "Sub", "Lo", "Mid", "Hi" };
const char* const directions[] = { "Up", "Down" };
const char* const offOn[] = { "Off", "On" };
const char* const autoplaySteps[] = { "OFF",     "1/4 bar", "1/2 bar", "1 bar",   "2 bars",  "4 bars",
                                      "8 bars",  "16 bars", "32 bars", "64 bars", "128 bars" };

// N is deduced from the label table, so the count follows when a label is added or removed.
template <size_t N>
EnumParam* makeEnum (ADspModule* m, const char* name, const char* const (&labels)[N])
{
    return new EnumParam (m, name, labels, (int) N);
}

int indexOf (EnumParam* p)
{
    return p->indexOfValue (p->getModulatedVal (0));
}
} // namespace

// channelArrays may be null; the grand master is then written to the shared arrays. The clock can
// be missing too, so it is checked both here and in the destructor.
GlobalDmx::GlobalDmx (int32_t, const juce::String& moduleName, double rate, CompoundModule* p,
                      DmxChannelArrays* channelArrays)
    : ADspModule (kModuleId, moduleName, rate, p), arrays (channelArrays)
{
    className = helpKey = "GlobalDmx";

    grandMasterParam = new ADspParam (this, "Grand Master", 0, 1, 1, false, true);
    fadeUpParam = new ADspParam (this, "Fade Up", 0, 30, 1, false, true);
    fadeDownParam = new ADspParam (this, "Fade Down", 0, 3600, 1, false, true);
    modTypeParam = makeEnum (this, "ModType", modTypes);
    modAmountParam = new PercentParam (this, "ModAmount", 0.5f);
    modPhaseParam = new ADspParam (this, "ModPhase", -1000, 1000, 0, false, true);
    modPhaseParam->setRange (0, 1);
    modSpeedParam = makeEnum (this, "ModSpeed", modSpeeds);
    modShapeParam = new PercentParam (this, "ModShape", 0.5f);
    stlFreqParam = makeEnum (this, "StlFreq", bands);
    stlGainParam = new ADspParam (this, "StlGain", 0, 5, 0, false, true);
    stlAttackParam = new ADspParam (this, "StlAttack", 0, 10, 0, false, true);
    stlReleaseParam = new ADspParam (this, "StlRelease", 0, 250, 0, false, true);
    stlDirParam = makeEnum (this, "StlDir", directions);
    invertParam = makeEnum (this, "Invert", offOn);
    autoplayBankParam = makeEnum (this, "Autoplay Bank", autoplaySteps);
    modTimeParam = new ADspParam (this, "ModTime", 0, 3600, 0, false, true);
    enabledParam = makeEnum (this, "Enabled", offOn);

    // Being observed is what brings a parameter's changes to changed(); one left out of this list
    // would have no effect on the channels.
    for (ADspParam* q : { grandMasterParam, fadeUpParam, fadeDownParam, (ADspParam*) modTypeParam,
                          (ADspParam*) modAmountParam, modPhaseParam, (ADspParam*) modSpeedParam,
                          (ADspParam*) modShapeParam, (ADspParam*) stlFreqParam, stlGainParam, stlAttackParam,
                          stlReleaseParam, (ADspParam*) stlDirParam, (ADspParam*) invertParam,
                          (ADspParam*) autoplayBankParam, modTimeParam, (ADspParam*) enabledParam })
    {
        addParam (q);
        q->addObs (this);
    }
    if (auto* clock = getParamClock())
        clock->addObserver (this);
}

GlobalDmx::~GlobalDmx()
{
    // Undoes the registrations of the constructor, so that neither a parameter nor the clock
    // notifies an object that is gone.
    for (auto* q : params)
        q->removeObs (this);
    if (auto* clock = getParamClock())
        clock->removeObserver (this);
}

void GlobalDmx::changed (Observable* source, ObsReason reason)
{
    // Bypasses lateChanges, so the master level is written during the notification itself and
    // never waits for backgroundTasks.
    if (source == grandMasterParam)
    {
        const float v = grandMasterParam->getModulatedVal (0);
        (arrays != nullptr ? *arrays : DmxChannelArrays::shared()).grandMaster = v;
        return;
    }
    // When arrive returns true the change is handled right here; backgroundTasks replays held
    // changes through the same react, so both routes have the same effect.
    if (lateChanges.arrive (source, reason, [this] (Observable* s, ObsReason) { react (s); }))
        react (source);
}

void GlobalDmx::backgroundTasks()
{
    lateChanges.replay ([this] (Observable* s, ObsReason) { react (s); });
}

void GlobalDmx::react (Observable* source)
{
    // Observed sources that are not parameters end here.
    auto* param = dynamic_cast<ADspParam*> (source);
    if (param == nullptr)
        return;
    const float v = param->getModulatedVal (0);
    auto& g = dmxGlobals;

    if (source == fadeUpParam)
    {
        // Fade In itself does not alter the running crossfade time. Only an active override is put
        // back in force, and only if there was a preset to store into.
        if (storeInCurrentPreset ("Fade In", v) && g.dmxCrossFadeOverrideOn)
            g.dmxCrossfadeTime = g.dmxCrossFadeOverride;
        return;
    }
    if (source == fadeDownParam)
    {
        // The preset gets the value the user set, while an active override still decides the
        // running time: Fade Down 10 with an override of 2 stores 10 and crossfades in 2.
        g.dmxCrossfadeTime = v;
        storeInCurrentPreset ("Crossfade", v);
        if (g.dmxCrossFadeOverrideOn)
            g.dmxCrossfadeTime = g.dmxCrossFadeOverride;
        return;
    }
    // While loadingSelection is set, parameter changes do not reach the channels. The fades above
    // are not held back by it.
    if (loadingSelection || parent == nullptr)
        return;
    // Walks a copy of the list, so a module added or removed while a change is applied cannot
    // invalidate the iteration.
    for (auto* m : std::vector<ADspModule*> (parent->modules))
        if (auto* u = dynamic_cast<DmxUniverse*> (m))
            applyToSelection (*u, source, v);
}

// Returns whether there was a current preset to take the value, not whether it reached the disk: a
// failed save still gives true. A preset without a bank keeps the value in memory and nothing is
// saved.
bool GlobalDmx::storeInCurrentPreset (const char* entry, float v)
{
    auto* root = getRoot();
    auto* preset = root != nullptr ? root->currentPreset : nullptr;
    if (preset == nullptr)
        return false;
    preset->setParamVal (entry, v);
    // The preset keeps the value in memory; where its bank file cannot take it, the banner says so.
    if (juce::String why; preset->bank != nullptr && ! preset->bank->saveConfigFile (&why) && root->errorParam != nullptr)
        root->errorParam->setValueX ("Flash:The " + juce::String (entry).toLowerCase() + " of the preset '" + juce::String::fromUTF8 (preset->name.c_str())
                                         + "' is not saved yet: " + why,
                                     true);
    return true;
}

// Applies one parameter to the selected channels of one universe. Amount, speed, time and shape
// are recorded for each selected channel, but an oscillator is retuned only where one is running.
void GlobalDmx::applyToSelection (DmxUniverse& u, Observable* source, float v)
{
    const int n = u.numChannels();
    const auto selected = [&u] (int i) { return u.channels[(size_t) i]->selected; };
    const auto running = [&u] (int i) { return u.oscType[(size_t) i] > 0; };
    // Changes a running oscillator and keeps it in step with the clock.
    const auto retune = [&u] (int i, auto change) {
        u.changeOscillator (i, [&change] (Modulator2& m) {
            change (m);
            if (oscillatorClock.useSyncToClock)
                DmxUniverse::rephaseOscillator (m);
        });
    };

    if (source == enabledParam)
    {
        // Notifies the channel parameters, so it runs outside the engine lock.
        const int k = indexOf (enabledParam);
        for (int i = 0; i < n; ++i)
        {
            // Channels that already have the value are skipped, so setting it again sends no
            // notifications.
            if (! selected (i) || u.enabled[(size_t) i] == k)
                continue;
            u.enabled[(size_t) i] = k;
            auto* p = u.channels[(size_t) i];
            if (p->enabled != (k != 0))
            {
                p->enabled = k != 0;
                p->notify (obsDisplayRefresh);
            }
        }
        return;
    }

    if (source == modPhaseParam)
    {
        applyPhase (u, v);
        return;
    }
    // Parameters not listed here, such as Autoplay Bank, end at the check below without the engine
    // lock being taken.
    const bool channelSetting = source == modTypeParam || source == modAmountParam || source == modSpeedParam
                                || source == modTimeParam || source == modShapeParam || source == stlFreqParam
                                || source == stlGainParam || source == stlAttackParam || source == stlReleaseParam
                                || source == stlDirParam || source == invertParam;
    if (! channelSetting)
        return;

    // The engine tick reads these records: each channel changes under the engine lock, taken in
    // short pieces, so that the audio thread never waits for the whole selection.
    forEachInPieces (u.arrays->engineLock, 0, n, [&] (int i) {
        if (! selected (i))
            return;
        const auto k = (size_t) i;
        if (source == modTypeParam)
            u.setModType (i, indexOf (modTypeParam));
        else if (source == modAmountParam)
        {
            u.oscAmount[k] = v;
            if (running (i))
                retune (i, [v] (Modulator2& m) { m.setDepth (v); });
        }
        else if (source == modSpeedParam)
        {
            // The clamp keeps the index inside bar16ths, whatever label index comes back.
            const int step = std::clamp (indexOf (modSpeedParam), 0, (int) std::size (bar16ths) - 1);
            u.oscSpeed[k] = step;
            if (running (i))
            {
                // Samples per beat: at 48000 Hz and 120 bpm, 48000 * 60 / 120 = 24000. A bar16ths
                // entry of 8 is 8 * 0.25 = 2 beats, a period of 48000 samples, and with
                // m.sampleRate also 48000 the frequency becomes 1.
                const auto beat = (float) (u.sampleRate * 60.0 / (double) u.lastTempo);
                retune (i, [&] (Modulator2& m) { m.setFrequency (m.sampleRate / (bar16ths[step] * 0.25f * beat)); });
            }
        }
        else if (source == modTimeParam)
        {
            // The value is a period in seconds: 2 at 48000 Hz is 96000 samples, so with
            // m.sampleRate also 48000 the frequency is 0.5. The record takes 0 as well.
            u.oscFreeRate[k] = v;
            // A free rate of 0 would make the frequency infinite: the oscillator keeps its own.
            if (running (i) && v > 0.0f)
                retune (i, [&] (Modulator2& m) { m.setFrequency (m.sampleRate / ((float) u.sampleRate * v)); });
        }
        else if (source == modShapeParam)
        {
            u.oscShape[k] = v;
            if (running (i))
                retune (i, [v] (Modulator2& m) { m.setWidth (v); });
        }
        else if (source == stlFreqParam)
            u.changeFollower (i, [b = indexOf (stlFreqParam)] (StlFollower& f) { f.band = b; });
        else if (source == stlGainParam)
            u.changeFollower (i, [v] (StlFollower& f) { f.gain = v; });
        else if (source == stlAttackParam)
            u.changeFollower (i, [v] (StlFollower& f) { f.setAttack (v); });
        else if (source == stlReleaseParam)
            u.changeFollower (i, [v] (StlFollower& f) { f.setRelease (v); });
        else if (source == stlDirParam)
            u.changeFollower (i, [d = indexOf (stlDirParam)] (StlFollower& f) { f.direction = d; });
        else if (source == invertParam)
            u.setInvert (i, indexOf (invertParam));
    });
}

// One running channel takes the phase; several take it too while Alt is held, otherwise they are
// spread over it in channel order (a chase).
void GlobalDmx::applyPhase (DmxUniverse& u, float v)
{
    // Works in two passes, because the spacing depends on how many selected channels have a
    // running oscillator. The count is per universe, so the spread starts again at 0 in each one.
    const int n = u.numChannels();
    const auto listed = [&u] (int i) { return u.channels[(size_t) i]->selected && u.oscType[(size_t) i] > 0; };
    int count = 0;
    for (int i = 0; i < n; ++i)
        count += listed (i) ? 1 : 0;
    if (count == 0)
        return;

    // A single channel has to take v directly, since the spread would give its first channel 0
    // whatever v is.
    const bool same = count == 1 || RemoteInputs::current().altKeyDown();
    const float step = v / (float) count;
    float c = 0.0f;
    // With v = 1 and four channels the step is 0.25 and the phases are 0, 0.25, 0.5 and 0.75; with
    // Alt held all four get 1. c carries over from one channel to the next, so the pieces have to
    // run in ascending order.
    forEachInPieces (u.arrays->engineLock, 0, n, [&] (int i) {
        if (! listed (i))
            return;
        const float phase = same ? v : std::fmod (std::fabs (c), 1.0f);
        u.oscPhase[(size_t) i] = phase;
        // Rephases even when the clock sync is off, unlike retune in applyToSelection, so the new
        // offset takes hold at once.
        u.changeOscillator (i, [phase] (Modulator2& m) {
            m.setPhaseOffset (phase);
            DmxUniverse::rephaseOscillator (m);
        });
        c = phase + step;
    });
}
