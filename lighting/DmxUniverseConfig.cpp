/*
 * Copies an output into dmxOuts, which owns what the returned pointer addresses.
 */
#include "lighting/DmxUniverse.h"

DmxOut* DmxUniverse::addDmxOut (const DmxOut& out)
{
    return &dmxOuts.emplace_back (out);
}
