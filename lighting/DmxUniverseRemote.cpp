#include "lighting/DmxUniverse.h"

#include "framework/graph/GlobalClock.h"
#include "framework/graph/HostInfo.h"
#include "framework/presets/PresetControl.h"
#include "framework/presets/ShowManager.h"
#include "lighting/RemoteInputs.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
struct MidiEvent
{
    int channel, number, value;
    bool noteOn, controller;

    // An assignment (channel, controller or note + 128) matches a controller of that number or a
    // note-on of that note (bit 7 ignored) on its channel.
    bool matchesController (int8_t ch, int8_t cc) const { return controller && channel == ch && number == cc; }
    bool matchesNote (int8_t ch, int8_t cc) const { return noteOn && channel == ch && number == ((uint8_t) cc & 0x7F); }
    bool matches (int8_t ch, int8_t cc) const { return matchesController (ch, cc) || matchesNote (ch, cc); }
};

// A random entry of the list other than the current one (count >= 2).
int otherRandomIndex (int count, int current)
{
    int k;
    do
        k = RemoteInputs::current().randomNumber() % count;
    while (k == current);
    return k;
}
} // namespace

bool DmxUniverse::processMidiMessage (uint8_t status, uint8_t data1, uint8_t data2, uint32_t, bool)
{
    const juce::ScopedLock sl (dmxuSect);
    auto& g = dmxGlobals;
    const int kind = status & 0xF0;
    const MidiEvent e { (status & 0x0F) + 1, data1, data2, kind == 0x90 && data2 != 0, kind == 0xB0 };
    const bool noteOff = kind == 0x80 || (kind == 0x90 && data2 == 0);

    if (e.noteOn && e.channel == g.perfPanelMidiCh && e.number < g.perfPanelRows * g.perfPanelCols)
    {
        // The audio thread never grows the queue: pads beyond its capacity are dropped.
        if (midiQueue.size() < midiQueue.capacity())
            midiQueue.push_back (juce::MidiMessage (status, data1, data2));
        return true;
    }
    if (! e.noteOn && ! noteOff && ! e.controller)
        return false;

    if ((e.matchesController (g.tapTempoCh, g.tapTempoCc) && e.value >= 65)
        || (e.matchesNote (g.tapTempoCh, g.tapTempoCc) && (g.tapTempoCc & 0x80) != 0))
    {
        doTap();
    }
    else if (e.matches (g.midiFadeOnCh, g.midiFadeOnCc))
    {
        if (e.noteOn || e.value >= 65)
        {
            g.dmxCrossFadeOverrideOn = ! g.dmxCrossFadeOverrideOn;
            if (g.dmxCrossFadeOverrideOn)
            {
                g.dmxCrossFadeLast = g.dmxCrossfadeTime;
                g.dmxCrossfadeTime = g.dmxCrossFadeOverride;
                std::snprintf (remoteStatus, sizeof (remoteStatus), "Timeout:Fade override ON");
            }
            else
            {
                g.dmxCrossfadeTime = g.dmxCrossFadeLast;
                std::snprintf (remoteStatus, sizeof (remoteStatus), "Timeout:Fade override OFF");
            }
        }
    }
    else if (e.matches (g.midiFadeCh, g.midiFadeCc))
    {
        const float t = e.value <= 100 ? (float) e.value * 0.1f : (float) (e.value - 100) + 10.0f;
        g.dmxCrossFadeOverride = t;
        if (g.dmxCrossFadeOverrideOn)
            g.dmxCrossfadeTime = t;
        std::snprintf (remoteStatus, sizeof (remoteStatus), "Timeout:Fade override %.2fs", (double) t);
    }
    else if (e.matches (g.audioLevelCh, g.audioLevelCc))
    {
        audioGain = (float) e.value * (2.0f / 127.0f);
    }
    return true;
}

void DmxUniverse::backgroundTasks()
{
    char text[sizeof (remoteStatus)];
    {
        const juce::ScopedLock sl (dmxuSect);
        std::copy (std::begin (remoteStatus), std::end (remoteStatus), text);
        remoteStatus[0] = 0;
        if (midiQueue.capacity() < padQueueCapacity)
            midiQueue.reserve (padQueueCapacity);
    }
    auto* root = getRoot();
    if (text[0] != 0 && root != nullptr && root->errorParam != nullptr)
        root->errorParam->setValueX (text, true);
}

void DmxUniverse::restartOscillators()
{
    // Oscillators that follow the clock start their cycles here too, at the next tick.
    oscillatorClock.origin = clockInst->samplePosition.load();
    const MeteredLock::ScopedHold sl (arrays->engineLock);
    for (int i = 0; i < numChannels(); ++i)
        if (oscType[(size_t) i] > 0)
            changeOscillator (i, [] (Modulator2& m) { m.resetPhase(); });
}

void DmxUniverse::doTap()
{
    tap (tapTempo, parentCompound != nullptr ? parentCompound->hostInfo : nullptr);
}

TapTempo::Tap DmxUniverse::tap (TapTempo& series, HostInfo* info)
{
    const auto result = series.tap (RemoteInputs::current().millisecondCounter());
    if (result == TapTempo::Tap::pause)
    {
        restartOscillators();
        if (fx != nullptr)
            fx->resyncOscillators();
    }
    if (result != TapTempo::Tap::tempo || info == nullptr)
        return result;

    const double tempo = series.average;
    if (info->tempo != tempo && tempo != 0.0)
    {
        info->tempo = tempo;
        info->notify (obsGeneric);
    }
    // The host's tempo replaces the tapped one at its next audio block: the status line says so, in
    // full at the first tempo of a series and shorter at later taps, never over another text that
    // waits to be shown. Nothing here opens a window: tapping goes on mid-show.
    if (const double host = info->hostTempo.load (std::memory_order_relaxed); host > 0.0 && host != tempo)
    {
        const juce::ScopedLock sl (dmxuSect);
        if (remoteStatus[0] != 0 && std::strncmp (remoteStatus, "Timeout:", 8) != 0)
            return result;
        if (series.count == 1.0)
            std::snprintf (remoteStatus, sizeof (remoteStatus), "Timeout:The host's tempo (%.0f bpm) rules: Tap cannot change it",
                           host);
        else if (remoteStatus[0] == 0)   // the first one is read before a shorter one replaces it
            std::snprintf (remoteStatus, sizeof (remoteStatus), "Timeout:Tempo %.0f bpm from the host (tapped %.0f)",
                           host, tempo);
    }
    return result;
}

void DmxUniverse::fswChanged (int, FswAction action)
{
    if (parentCompound == nullptr)
        return;
    for (auto* m : std::vector<ADspModule*> (parentCompound->modules))
    {
        auto* pc = dynamic_cast<PresetControl*> (m);
        if (pc == nullptr)
            continue;
        auto* presets = pc->presetParam;
        auto* banks = pc->bankParam;
        const int presetCount = presets->entries.size();
        switch (action)
        {
            case fswNextPreset: pc->nextPreset(); break;
            case fswPrevPreset: pc->prevPreset(); break;
            case fswNextBank: pc->nextBank(); break;
            case fswPrevBank: pc->prevBank(); break;
            case fswTap: doTap(); break;
            case fswRandomPreset:
                if (presetCount >= 2)
                {
                    // The place of a preset file not read passes to the next preset.
                    const int k = pc->readablePlaceFrom (otherRandomIndex (presetCount, PresetControl::listIndex (presets)), 1);
                    if (k < 0)
                        break;
                    pc->forceSelectPreset (k);
                    presets->notify (obsReload);
                    pc->editPresetParam->text = presets->entries[k];
                }
                break;
            case fswRandomBank:
                if (banks->entries.size() >= 2)
                {
                    const int k = otherRandomIndex (banks->entries.size(), PresetControl::listIndex (banks));
                    banks->setEnumVal (k, obsValueChanged);
                    pc->bankChanged = true;
                    pc->editBankParam->text = banks->entries[k];
                    pc->editPresetParam->text = {};
                }
                break;
            case fswJumpToLast:
                if (presetCount > 0)
                {
                    pc->rememberedPreset = PresetControl::listIndex (presets);
                    pc->forceSelectPreset (presetCount - 1);
                    presets->notify (obsReload);
                }
                break;
            case fswReturn:
                if (presetCount > 0)
                {
                    pc->forceSelectPreset (std::clamp (pc->rememberedPreset, 0, presetCount - 1));
                    presets->notify (obsReload);
                }
                break;
            default: break;
        }
    }
}

// Performance-pad notes queued by the MIDI handler: each loads its button's bank and preset.
void DmxUniverse::loadQueuedPads()
{
    std::vector<juce::MidiMessage> pads;
    {
        const juce::ScopedLock sl (dmxuSect);
        if (midiQueue.empty())
            return;
        pads.assign (midiQueue.begin(), midiQueue.end());
        midiQueue.clear();   // keeps its room, so queueing on the audio thread does not allocate
    }
    for (const auto& m : pads)
    {
        const auto k = (size_t) m.getNoteNumber();
        if (k < perfLayoutBanks.size() && k < perfLayoutPresets.size() && ! perfLayoutBanks[k].empty()
            && ! perfLayoutPresets[k].empty())
            ShowManager::getInstance()->loadBankAndPreset (perfLayoutBanks[k], perfLayoutPresets[k]);
    }
}
