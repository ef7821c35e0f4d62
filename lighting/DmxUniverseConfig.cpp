#include "lighting/DmxUniverse.h"

DmxOut* DmxUniverse::addDmxOut (const DmxOut& out)
{
    return &dmxOuts.emplace_back (out);
}

// The configuration file is not written yet.
bool DmxUniverse::doSave()
{
    return false;
}

void DmxUniverse::saveIfPending()
{
    if (! savePending)
        return;
    savePending = false;
    doSave();
}
