/*
 * Spreads each tick over three lists in a fixed order: slow observers when enough has accumulated,
 * then smoothed parameters, then fast observers.
 */
#include "framework/ParamClock.h"

#include "framework/ADspModule.h"
#include "framework/ADspParam.h"

#include <algorithm>

namespace
{
template <typename T>
bool eraseFirst (std::vector<T*>& list, T* item)
{
    auto it = std::find (list.begin(), list.end(), item);
    if (it == list.end())
        return false;
    list.erase (it);
    return true;
}
} // namespace

void ParamClock::removeObserver (ADspModule* m)
{
    eraseFirst (slowObservers, m);
    eraseFirst (fastObservers, m);
}

void ParamClock::moveToFast (ADspModule* m)
{
    // Both erasures must run, so they are not joined in one short-circuiting condition. A module
    // found in neither list is not added.
    const bool wasSlow = eraseFirst (slowObservers, m);
    const bool wasFast = eraseFirst (fastObservers, m);
    if (wasSlow || wasFast)
        fastObservers.push_back (m);
}

void ParamClock::removeSmoothed (ADspParam* p)
{
    eraseFirst (smoothed, p);
}

// The lists are read again after every call.
void ParamClock::tick (int n)
{
    count += n;
    // With n = 64 and count at 0, the 16th tick reaches 1024 and fires; the excess is dropped, and
    // observers receive 64, not the total.
    if (count >= 1001)
    {
        count = 0;
        for (size_t i = 0; i < slowObservers.size(); ++i)
            slowObservers[i]->updateParams (n);
    }
    for (size_t i = 0; i < smoothed.size(); ++i)
        smoothed[i]->doSmoothing (n);
    for (size_t i = 0; i < fastObservers.size(); ++i)
        fastObservers[i]->updateParams (n);
}
