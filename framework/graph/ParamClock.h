#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

class ADspModule;
class ADspParam;

// What the parameter clock calls on modules: control-rate work once per tick (n samples).
class ParamClockObserver
{
public:
    virtual ~ParamClockObserver() = default;
    virtual void updateParams (int n) = 0;
};

// What the parameter clock calls on smoothed parameters: one ramp step of n samples.
class ParamClockSmoothable
{
public:
    virtual ~ParamClockSmoothable() = default;
    virtual void doSmoothing (int n) = 0;
};

// Control-rate scheduler of one graph, owned by the root compound and ticked once per 64-sample
// sub-block. Slow observers run on the first tick and then whenever more than 1000 samples have
// passed; fast observers and smoothed parameters run on every tick.
class ParamClock
{
public:
    virtual ~ParamClock() = default;

    void addObserver (ADspModule* m) { slowObservers.push_back (m); }
    void addFastObserver (ADspModule* m) { fastObservers.push_back (m); }

    // Takes one occurrence of m out of each list (a module leaving in its destructor).
    void removeObserver (ADspModule* m);

    // A module whose parameter got a modulation source: when it is in either list, one occurrence
    // leaves each and it is appended to the fast list. A module in neither list stays out.
    void moveToFast (ADspModule* m);

    // Smoothed parameters run in the order they were added. A removed one leaves a null slot, so
    // that taking a whole graph's parameters out stays linear; once half the slots are null the
    // list closes up in order.
    void addSmoothed (ADspParam* p);
    void removeSmoothed (ADspParam* p);

    void tick (int n);

    std::vector<ADspModule*> slowObservers;
    std::vector<ADspModule*> fastObservers;
    std::vector<ADspParam*> smoothed;   // may hold null slots
    int32_t count = 1000;

private:
    void closeUpSmoothed();

    std::unordered_map<ADspParam*, size_t> smoothedSlots;   // each listed parameter's slot
    size_t smoothedHoles = 0;
};
