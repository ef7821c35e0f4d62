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
