// Arbitrary bytes typed into the range display's text entry, in every unit (and one outside the
// list), with ordinary, reversed, degenerate and unbounded ranges, host sync off and on: the entry
// never crashes, "Value" always ends a number within its range, and the display text is built.
#include "framework/graph/CompoundModule.h"
#include "modules/DspModules.h"
#include "modules/RangeDisplay.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace
{
struct Ranges
{
    float outLo, outHi, dispLo, dispHi;
};

constexpr float kLargest = std::numeric_limits<float>::max();
constexpr Ranges kRanges[] = {
    { 0, 100, 0, 1 },  { 0, 20000, 0, 20000 }, { -5, 5, 1, 0 },
    { 0, 100, 3, 3 },  { -kLargest, kLargest, -kLargest, kLargest },
    { 5, 5, 0, 1 },
};

RangeDisplay& display()
{
    static const bool registered = (registerDspModules(), true);
    (void) registered;
    static CompoundModule root ("Pellaro", 44100, nullptr, true);
    static auto* d = static_cast<RangeDisplay*> (root.addModule (RangeDisplay::kModuleId));
    return *d;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& d = display();
    const auto text = juce::String::fromUTF8 (reinterpret_cast<const char*> (data), (int) size);
    for (const bool synced : { false, true })
    {
        rdSyncToHost = synced;
        for (const auto& r : kRanges)
        {
            d.outMinParam->setVal (r.outLo, obsValueChanged);
            d.outMaxParam->setVal (r.outHi, obsValueChanged);
            d.dispMinParam->setVal (r.dispLo, obsValueChanged);
            d.dispMaxParam->setVal (r.dispHi, obsValueChanged);
            for (int unit = 0; unit <= 6; ++unit)
            {
                d.value->unit = unit;
                d.value->setDispVal (text);
                const float v = d.value->getUnmodulatedVal();
                const float lo = std::min (d.value->min, d.value->max), hi = std::max (d.value->min, d.value->max);
                if (! (v >= lo && v <= hi))
                    __builtin_trap();
                (void) d.value->getDispVal (false);
            }
        }
    }
    rdSyncToHost = false;
    return 0;
}
