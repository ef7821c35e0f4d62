/*
 * Passes each channel's audio straight from its input pin to the output of the same number, or
 * drops it while the channel is muted. The constructor binds input k to its own instantiation of
 * the process template, so a block arrives with its channel already known. updateParams refreshes
 * the switch states that the process functions and the sleep announcements both consult through
 * muted. An output is announced asleep when its input sleeps or its channel is muted.
 */
#include "modules/solo.h"

#include "framework/graph/TypedParams.h"
#include "modules/FilterSupport.h"
#include "modules/SleepSupport.h"

#include <utility>

namespace
{
using MonoFn = uint32_t (Solo::*) (float*, int, uint32_t, bool);
using StereoFn = uint32_t (Solo::*) (float*, float*, int, uint32_t, bool);

// Turns 0 .. kChannels - 1 into the table { processm<0>, processm<1>, ... }: a MonoFn has no
// argument for the channel, so entry k has to be the instantiation for k.
template <size_t... K>
constexpr std::array<MonoFn, sizeof...(K)> monoChannels (std::index_sequence<K...>)
{
    return { &Solo::processm<(int) K>... };
}

template <size_t... K>
constexpr std::array<StereoFn, sizeof...(K)> stereoChannels (std::index_sequence<K...>)
{
    return { &Solo::processs<(int) K>... };
}

constexpr auto kSoloMono = monoChannels (std::make_index_sequence<Solo::kChannels>());
constexpr auto kSoloStereo = stereoChannels (std::make_index_sequence<Solo::kChannels>());
} // namespace

Solo::Solo (int32_t moduleId, const juce::String& moduleName, double rate, CompoundModule* p, bool isStereo)
    : ADspModule (moduleId, moduleName, rate, p), stereo (isStereo)
{
    className = "Solo";
    soloOn.fill (true);
    for (int k = 0; k < kChannels; ++k)
    {
        const auto name = "In " + juce::String (k + 1);
        if (stereo)
            addInputS (new InputPinS (this, name, kSoloStereo[(size_t) k], false));
        else
            addInput (new InputPinM (this, name, kSoloMono[(size_t) k], false));
    }
    for (int k = 0; k < kChannels; ++k)
    {
        const auto name = "Out " + juce::String (k + 1);
        if (stereo)
            addOutputS (new OutputPinS (this, name, false));
        else
            addOutput (new OutputPinM (this, name, false));
    }
    for (int k = 0; k < kChannels; ++k)
        addParam (switches[(size_t) k] = new IntegerParam (this, "Solo " + juce::String (k + 1), 0.0f, 1.0f, 0.0f, true));
    filtermodules::joinSlowClock (this);
}

Solo::~Solo()
{
    filtermodules::leaveClock (this);
}

void Solo::updateParams (int)
{
    anySolo = false;
    bool changed = false;
    for (size_t k = 0; k < (size_t) kChannels; ++k)
    {
        // Compared exactly with 1, so a value in between counts as off.
        const bool on = switches[k]->getModulatedVal (0) == 1.0f;
        if (on != soloOn[k])
        {
            soloOn[k] = on;
            changed = true;
        }
        anySolo = anySolo || on;
    }
    // Sent after the loop because muted needs the final anySolo, and for all outputs because one
    // switch affects the others: the first solo, on channel 3, mutes the other nineteen and leaves
    // 3 as it was.
    if (changed)
        sendSleepEvents();
}

template <int K>
uint32_t Solo::processm (float* block, int n, uint32_t latency, bool flag)
{
    if (muted (K))
        return 0;
    return monoOutputs[(size_t) K]->push (block, n, latency, flag);
}

template <int K>
uint32_t Solo::processs (float* left, float* right, int n, uint32_t latency, bool flag)
{
    if (muted (K))
        return latency;
    return stereoOutputs[(size_t) K]->push (left, right, n, latency, flag);
}

ADspConnectable* Solo::inputOf (int k) const
{
    if (stereo)
        return stereoInputs[(size_t) k];
    return monoInputs[(size_t) k];
}

void Solo::announce (int k, bool asleep)
{
    if (stereo)
        sleepstate::tellAll (stereoOutputs[(size_t) k], asleep);
    else
        sleepstate::tellAll (monoOutputs[(size_t) k], asleep);
}

void Solo::inputSleeping (ADspConnectable* input, bool sleeping)
{
    for (int k = 0; k < kChannels; ++k)
    {
        if (inputOf (k) != input)
            continue;
        // Kept even while the channel is muted, so that unmuting it later announces the input's
        // real state.
        inputAsleep[(size_t) k] = sleeping;
        announce (k, sleeping || muted (k));
    }
}

void Solo::sendSleepEvents()
{
    for (int k = 0; k < kChannels; ++k)
        announce (k, inputAsleep[(size_t) k] || muted (k));
}
