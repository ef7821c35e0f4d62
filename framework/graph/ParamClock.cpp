#include "framework/graph/ParamClock.h"

#include "framework/graph/ADspModule.h"
#include "framework/graph/ADspParam.h"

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
    const bool wasSlow = eraseFirst (slowObservers, m);
    const bool wasFast = eraseFirst (fastObservers, m);
    if (wasSlow || wasFast)
        fastObservers.push_back (m);
}

void ParamClock::addSmoothed (ADspParam* p)
{
    if (smoothedSlots.emplace (p, smoothed.size()).second)
        smoothed.push_back (p);
}

void ParamClock::removeSmoothed (ADspParam* p)
{
    const auto it = smoothedSlots.find (p);
    if (it == smoothedSlots.end())
        return;
    smoothed[it->second] = nullptr;
    smoothedSlots.erase (it);
    if (++smoothedHoles * 2 >= smoothed.size())
        closeUpSmoothed();
}

void ParamClock::closeUpSmoothed()
{
    size_t kept = 0;
    for (auto* p : smoothed)
        if (p != nullptr)
        {
            smoothedSlots[p] = kept;
            smoothed[kept++] = p;
        }
    smoothed.resize (kept);
    smoothedHoles = 0;
}

// The lists are read again after every call.
void ParamClock::tick (int n)
{
    count += n;
    if (count >= 1001)
    {
        count = 0;
        for (size_t i = 0; i < slowObservers.size(); ++i)
            slowObservers[i]->updateParams (n);
    }
    for (size_t i = 0; i < smoothed.size(); ++i)
        if (auto* p = smoothed[i])
            p->doSmoothing (n);
    for (size_t i = 0; i < fastObservers.size(); ++i)
        fastObservers[i]->updateParams (n);
}
