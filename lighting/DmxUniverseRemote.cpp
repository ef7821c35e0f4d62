#include "lighting/DmxUniverse.h"

#include "framework/ShowManager.h"

// MIDI remote control is not handled yet: no message is taken.
bool DmxUniverse::processMidiMessage (uint8_t, uint8_t, uint8_t, uint32_t, bool)
{
    return false;
}

// Footswitch actions have no sender yet.
void DmxUniverse::fswChanged (int, FswAction)
{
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
