#include "lighting/DmxUniverse.h"

// MIDI remote control is not handled yet: no message is taken.
bool DmxUniverse::processMidiMessage (uint8_t, uint8_t, uint8_t, uint32_t, bool)
{
    return false;
}

// Footswitch actions have no sender yet.
void DmxUniverse::fswChanged (int, FswAction)
{
}

// Performance-pad notes queued by the MIDI handler; loading their presets needs the show manager,
// so they are dropped for now.
void DmxUniverse::loadQueuedPads()
{
    const juce::ScopedLock sl (dmxuSect);
    midiQueue.clear();
}
