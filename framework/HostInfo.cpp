/*
 * Sets the class name and owner of a host-information record.
 */
#include "framework/HostInfo.h"

HostInfo::HostInfo (CompoundModule* o) : owner (o)
{
    className = "HostInfo";
}
