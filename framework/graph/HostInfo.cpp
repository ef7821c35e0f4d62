#include "framework/graph/HostInfo.h"

HostInfo::HostInfo (CompoundModule* o) : owner (o)
{
    className = "HostInfo";
}
