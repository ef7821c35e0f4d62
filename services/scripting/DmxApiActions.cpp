#include "services/scripting/DmxApiActions.h"

#include "framework/presets/CmPreset.h"
#include "framework/presets/CmPresetBank.h"
#include "framework/graph/CompoundModule.h"
#include "framework/presets/PresetControl.h"
#include "framework/graph/TypedParams.h"
#include "lighting/DmxUniverse.h"
#include "lighting/DmxUserInterface.h"
#include "lighting/FxEngineLink.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace dmx_api
{
std::deque<std::string> pythonBuffer;

namespace
{
CompoundModule* engineRoot()
{
    return dmxu != nullptr ? dmxu->getRoot() : nullptr;
}

// The root's last preset controller.
PresetControl* presetControl()
{
    return PresetControl::lastOf (engineRoot());
}

CmPresetBank* currentBank()
{
    auto* pc = presetControl();
    return pc != nullptr ? pc->selectedBank() : nullptr;
}

// The universe when ch is one of its channels.
DmxUniverse* owner (int ch)
{
    return dmxu != nullptr && ch >= 0 && ch < dmxu->numChannels() ? dmxu : nullptr;
}

// A reading of a valid channel; the result type's zero otherwise.
template <typename Read>
auto readChannel (int ch, Read read)
{
    auto* u = owner (ch);
    return u != nullptr ? read (*u, (size_t) ch) : decltype (read (*u, size_t {})) {};
}

// A setter of the per-channel settings: changes a valid channel, then has every view reload from
// the engine.
template <typename Change>
void changeSettings (int ch, Change change)
{
    if (auto* u = owner (ch))
    {
        change (*u, (size_t) ch);
        u->notify (obsReload);
    }
}

// Changes channel i's oscillator record (a table rebuild frees the table the engine tick reads:
// under the engine lock) and, when asked, puts it back in step with the clock.
template <typename Change>
void changeOscillator (DmxUniverse& u, size_t i, bool rephase, Change change)
{
    const MeteredLock::ScopedHold sl (u.arrays->engineLock);
    u.changeOscillator ((int) i, [&] (Modulator2& m) {
        change (m);
        if (rephase)
            DmxUniverse::rephaseOscillator (m);
    });
}

// A stored per-channel setting of a valid channel; 0 otherwise.
template <typename Lane>
auto setting (int ch, Lane DmxUniverse::*lane)
{
    return readChannel (ch, [lane] (DmxUniverse& u, size_t k) { return (u.*lane)[k]; });
}

// A follower setting: clamped to lo..hi and handed to apply under the engine lock.
template <typename T, typename Apply>
void changeFollower (int ch, T value, T lo, T hi, Apply apply)
{
    changeSettings (ch, [v = std::clamp (value, lo, hi), &apply] (DmxUniverse& u, size_t k) {
        const MeteredLock::ScopedHold sl (u.arrays->engineLock);
        u.changeFollower ((int) k, [&] (StlFollower& f) { apply (f, v); });
    });
}

template <typename T>
T follower (int ch, T StlFollower::*field)
{
    return readChannel (ch, [field] (DmxUniverse& u, size_t k) { return u.follower ((int) k).*field; });
}

Text text (const std::string& s)
{
    return s;
}
} // namespace

//==== Fixture warnings ==============================================================================
void repeatLastFixture()
{
    dmxUserInterface().showWarning ("Macro is no longer available", "New fixtures can be created from the visualiser edit mode.");
}

void removeFixture (int)
{
    dmxUserInterface().showWarning ("Macro is no longer available", "Fixtures can be deleted from the visualiser edit mode.");
}

//==== Output ========================================================================================
int lumorWrite (const std::string& s)
{
    if (pythonBuffer.size() >= kPythonBufferSize)
        pythonBuffer.pop_front();
    pythonBuffer.push_back (s);
    return 0;
}

void message (const std::string& s)
{
    if (auto* root = engineRoot(); root != nullptr && root->errorParam != nullptr)
        root->errorParam->setValueX (juce::String::fromUTF8 (s.data(), (int) s.size()), false);
}

//==== Count and selection ===========================================================================
int getMaxNumCh()
{
    return dmxu != nullptr ? dmxu->numChannels() : DmxChannelArrays::shared().numChannels();
}

int getNumSelCh()
{
    return dmxu != nullptr ? GetNumSelCh() : 0;
}

int getSelCh (unsigned int i)
{
    return i < selCh.size() ? selCh[i] : -1;
}

void selectCh (int ch, int on)
{
    if (auto* u = owner (ch))
    {
        auto* p = u->channels[(size_t) ch];
        if (p->selected != (on != 0))
        {
            p->selected = on != 0;
            p->notify (obsSelectionChanged);
        }
    }
}

//==== Value, invert, enable =========================================================================
Text getChName (int ch)
{
    return readChannel (ch, [] (DmxUniverse& u, size_t k) { return text (u.channels[k]->functionName.toRawUTF8()); });
}

void setChVal (int ch, int value)
{
    if (auto* u = owner (ch))
        u->channels[(size_t) ch]->setEnumVal (value, obsValueChanged);
}

int getChVal (int ch)
{
    // The entry the value selects. A value read back from a preset file lies a little off the
    // middle of its entry, where subtracting half an entry before truncating would give the entry
    // below.
    return readChannel (ch, [] (DmxUniverse& u, size_t k) {
        const auto* p = u.channels[k];
        return p->indexOfValue (p->getUnmodulatedVal());
    });
}

void setChInvert (int ch, int invert)
{
    changeSettings (ch, [invert] (DmxUniverse& u, size_t k) {
        // The universe's own channel state: the driver need not exist for the flag to be kept.
        const MeteredLock::ScopedHold sl (u.arrays->engineLock);
        u.setInvert ((int) k, invert);
    });
}

int getChInvert (int ch) { return setting (ch, &DmxUniverse::invert); }

void setChEnabled (int ch, int enabled)
{
    if (dmxu == nullptr || ch < 0)
        return;
    auto& u = *dmxu;
    if (ch < u.numChannels() && u.enabled[(size_t) ch] != enabled)
    {
        u.enabled[(size_t) ch] = enabled;
        auto* p = u.channels[(size_t) ch];
        if (p->enabled != (enabled != 0))
        {
            p->enabled = enabled != 0;
            p->notify (obsDisplayRefresh);
        }
    }
    u.notify (obsReload);
}

int getChEnabled (int ch) { return setting (ch, &DmxUniverse::enabled); }

//==== Oscillator ====================================================================================
void setOscAmount (int ch, float amount)
{
    changeSettings (ch, [amount] (DmxUniverse& u, size_t k) {
        u.oscAmount[k] = amount;
        if (u.oscType[k] > 0)
            changeOscillator (u, k, oscillatorClock.useSyncToClock, [amount] (Modulator2& m) { m.setDepth (amount); });
    });
}

float getOscAmount (int ch) { return setting (ch, &DmxUniverse::oscAmount); }

void setOscChase (int ch, float chase)
{
    changeSettings (ch, [chase] (DmxUniverse& u, size_t k) {
        u.oscPhase[k] = chase;
        changeOscillator (u, k, true, [chase] (Modulator2& m) { m.setPhaseOffset (chase); });
    });
}

float getOscChase (int ch) { return setting (ch, &DmxUniverse::oscPhase); }

void setOscSpeed (int ch, int step)
{
    changeSettings (ch, [step] (DmxUniverse& u, size_t k) {
        const int s = std::clamp (step, 0, (int) std::size (bar16ths) - 1);
        u.oscSpeed[k] = s;
        if (u.oscType[k] <= 0)
            return;
        const auto beat = (float) (u.sampleRate * 60.0 / (double) u.lastTempo);
        const float cycle = bar16ths[s] * 0.25f * beat;
        changeOscillator (u, k, oscillatorClock.useSyncToClock, [cycle] (Modulator2& m) { m.setFrequency (m.sampleRate / cycle); });
    });
}

int getOscSpeed (int ch) { return setting (ch, &DmxUniverse::oscSpeed); }

void setOscShape (int ch, float shape)
{
    changeSettings (ch, [shape] (DmxUniverse& u, size_t k) {
        u.oscShape[k] = shape;
        if (u.oscType[k] > 0)
            changeOscillator (u, k, oscillatorClock.useSyncToClock, [shape] (Modulator2& m) { m.setWidth (std::clamp (shape, 0.0f, 1.0f)); });
    });
}

float getOscShape (int ch) { return setting (ch, &DmxUniverse::oscShape); }

void setOscType (int ch, int type)
{
    changeSettings (ch, [type] (DmxUniverse& u, size_t k) { u.setModType ((int) k, std::clamp (type, 0, 20)); });
}

int getOscType (int ch) { return setting (ch, &DmxUniverse::oscType); }

//==== Sound-to-light ================================================================================
void setStLevel (int ch, float level)
{
    changeFollower (ch, level, 0.0f, 5.0f, [] (StlFollower& f, float v) { f.gain = v; });
}

float getStLevel (int ch) { return follower (ch, &StlFollower::gain); }

void setStBand (int ch, int band)
{
    changeFollower (ch, band, 0, 3, [] (StlFollower& f, int v) { f.band = v; });
}

int getStBand (int ch) { return follower (ch, &StlFollower::band); }

void setStAttack (int ch, float attack)
{
    changeFollower (ch, attack, 0.0f, 10.0f, [] (StlFollower& f, float v) { f.setAttack (v); });
}

float getStAttack (int ch) { return follower (ch, &StlFollower::attack); }

void setStRelease (int ch, float release)
{
    changeFollower (ch, release, 0.0f, 250.0f, [] (StlFollower& f, float v) { f.setRelease (v); });
}

float getStRelease (int ch) { return follower (ch, &StlFollower::release); }

void setStDir (int ch, int direction)
{
    changeFollower (ch, direction, 0, 1, [] (StlFollower& f, int v) { f.direction = v; });
}

int getStDir (int ch) { return follower (ch, &StlFollower::direction); }

//==== Banks and presets =============================================================================
int getNumBanks()
{
    auto* pc = presetControl();
    return pc != nullptr ? (int) pc->banks().size() : 0;
}

Text getBankName (int i)
{
    auto* pc = presetControl();
    if (pc == nullptr || i < 0 || i >= (int) pc->banks().size())
        return {};
    return pc->banks()[(size_t) i]->name;
}

void loadBank (int i)
{
    if (auto* pc = presetControl())
        pc->loadBank (i, false);
}

void loadBankNamed (const std::string& name)
{
    auto* pc = presetControl();
    if (pc == nullptr)
        return;
    const auto& banks = pc->banks();
    for (auto i = (int) banks.size() - 1; i >= 0; --i)
        if (banks[(size_t) i]->name == name)
            return pc->loadBank (i, false);
}

// Presets are counted by place, as the editor's rows and the MIDI preset notes count them: a preset
// file the show load could not read keeps its place (and its name), and picks nothing.
int getNumPresets()
{
    auto* bank = currentBank();
    return bank != nullptr ? bank->placeCount() : 0;
}

Text getPresetName (int i)
{
    auto* bank = currentBank();
    if (bank == nullptr || i < 0 || i >= bank->placeCount())
        return {};
    return bank->namesByPlace()[(size_t) i];
}

void loadPreset (int i)
{
    auto* pc = presetControl();
    // An index the controller ignores leaves the crossfade time and the request as they are, so
    // that the next preset change does not jump.
    if (pc == nullptr || i < 0 || i >= pc->presetParam->entries.size() || pc->whyNotReadAt (i).isNotEmpty())
        return;
    dmxGlobals.dmxCrossfadeTime = 0.0f;
    pc->loadNow = true;
    pc->loadPreset (i);
    pc->loadNow = false;
}

void loadPresetNamed (const std::string& name)
{
    auto* pc = presetControl();
    auto* bank = currentBank();
    if (pc == nullptr || bank == nullptr)
        return;
    for (auto i = (int) bank->bankPresets.size() - 1; i >= 0; --i)
        if (bank->bankPresets[(size_t) i]->name == name)
            return pc->loadPreset (bank->placeOf (bank->bankPresets[(size_t) i]));
}

void saveCurrentPreset()
{
    if (auto* pc = presetControl())
        pc->overwriteLoadedPreset();
}

//==== Effects =======================================================================================
void enableEffects()
{
    if (auto* fx = fxEngineInstance())
        fx->enableEffects();
}

void disableEffects()
{
    if (auto* fx = fxEngineInstance())
        fx->disableEffects();
}
} // namespace dmx_api
