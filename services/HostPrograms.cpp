/*
 * Turns each change of program number into one preset request.
 */
#include "services/HostPrograms.h"

#include "framework/graph/CompoundModule.h"

void HostPrograms::select (CompoundModule& root, int n) noexcept
{
    if (currentNumber.exchange (n) != n)
        root.requestPresetAt (n);
}
