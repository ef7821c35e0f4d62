#include "lighting/DmxUniverse.h"

#include "framework/presets/CmPresetBank.h"
#include "framework/graph/HostInfo.h"
#include "modules/Filt.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <typeinfo>

namespace
{
using Float4 = float __attribute__ ((vector_size (16)));

Float4 load4 (const float* p)
{
    Float4 v;
    std::memcpy (&v, p, sizeof v);
    return v;
}

// The largest of a and the first two floats of each quad of v[0..4n), and of b and the last two, in
// four independent sets of lanes: the largest of a set does not depend on the order it is read in
// (a NaN never wins a comparison).
void largestOfPairs (const float* v, int n, float& a, float& b)
{
    const auto fold = [] (Float4 top, Float4 x) { return top < x ? x : top; };
    Float4 top[4];
    std::fill (std::begin (top), std::end (top), Float4 { a, a, b, b });
    int k = 0;
    for (; k + 4 <= n; k += 4)
#pragma GCC unroll 4
        for (int j = 0; j < 4; ++j)
            top[j] = fold (top[j], load4 (v + 4 * (k + j)));
    for (; k < n; ++k)
        top[0] = fold (top[0], load4 (v + 4 * k));
    const Float4 all = fold (fold (top[0], top[1]), fold (top[2], top[3]));
    a = std::max (all[0], all[1]);
    b = std::max (all[2], all[3]);
}
} // namespace

uint32_t DmxUniverse::process2 (float* left, float* right, int n, uint32_t latency, bool flag)
{
    // The probe ends here: the universe adds no delay to anything, and a 0 would hide the delay
    // of the real audio path beside it (the output takes the smallest result).
    if (n == 0)
        return kNoLatency;

    if (stlActive)
    {
        constexpr int block = ADspParam::kBlockSize;
        static_assert (block <= Filt::maxChainSamples);
        const int count = std::min (n, block);
        float in[2 * block];
        int s = 0;
        const float g = audioGain;
        const Float4 gain = { g, g, g, g };
        for (; s + 4 <= count; s += 4)
        {
            const Float4 l = load4 (left + s) * gain, r = load4 (right + s) * gain;
            const Float4 pairs[] = { __builtin_shufflevector (l, r, 0, 4, 1, 5), __builtin_shufflevector (l, r, 2, 6, 3, 7) };
            std::memcpy (in + 2 * s, pairs, sizeof pairs);
        }
        for (; s < count; ++s)
        {
            in[2 * s] = left[s] * g;
            in[2 * s + 1] = right[s] * g;
        }
        // Each band's two filters in turn; SUB beside HI and LO beside MID, as their designs match.
        const auto chain = [this] (int band) {
            return std::array<Filt*, 2> { bandFilters[(size_t) (band * 2)].get(), bandFilters[(size_t) (band * 2 + 1)].get() };
        };
        const auto sub = chain (0), lo = chain (1), mid = chain (2), hi = chain (3);
        float subHi[4 * block], loMid[4 * block];
        Filt::processChainPair (sub.data(), hi.data(), 2, in, subHi, count);
        Filt::processChainPair (lo.data(), mid.data(), 2, in, loMid, count);
        // A signed peak: negative samples never raise the level.
        largestOfPairs (subHi, count, bandLevels[0], bandLevels[3]);
        largestOfPairs (loMid, count, bandLevels[1], bandLevels[2]);
    }

    return outPin->push (left, right, n, latency, flag);
}

int DmxUniverse::changeSlot (Observable* o) const
{
    // The engine tick names the channel it notifies, which spares the type test below.
    const int hint = tickChannelHint.load (std::memory_order_relaxed);
    if (hint >= 0 && o == static_cast<Observable*> (channels[(size_t) hint]))
        return hint;
    if (o == speedParam)
        return speedSlot;
    if (o == tempoParam)
        return tempoSlot;
    if (o == nextPageParam)
        return nextPageSlot;
    if (o == prevPageParam)
        return prevPageSlot;
    // The engine tick notifies every changed channel; an exact type test is cheaper than a cast
    // through the parameter hierarchy.
    if (typeid (*o) != typeid (DmxChannelParam))
        return -1;
    const auto* p = static_cast<const DmxChannelParam*> (o);
    if (p->channel >= 1 && p->channel <= numChannels() && channels[(size_t) (p->channel - 1)] == p)
        return p->channel - 1;
    return -1;
}

// Each observable waits in the queue at most once, so the queue never outgrows the room reserved
// at construction however long the timer is kept waiting.
void DmxUniverse::changed (Observable* o, ObsReason)
{
    const int slot = changeSlot (o);
    if (slot < 0)
        return;
    // The timer handles the tempo after the preset load is over, so it learns here whether a
    // preset set it.
    bool applying = false;
    if (slot == tempoSlot)
        if (auto* root = getRoot())
            applying = root->applyingPreset;

    const juce::SpinLock::ScopedLockType sl (changeLock);
    auto& count = pendingChanges[(size_t) slot];
    if (slot == tempoSlot)
        tempoFromPreset = applying && (count == 0 || tempoFromPreset);
    if (count == 0)
    {
        changedQueue.push_back (o);
        changedSlots.push_back (slot);
    }
    if (count < UINT16_MAX)
        ++count;
}

void DmxUniverse::queueTickChanges (int count)
{
    const juce::SpinLock::ScopedLockType sl (changeLock);
    // Keeps the channels not queued yet at the front of tickChanges, then appends those in one
    // piece. The queues never outgrow what the constructor reserved.
    int added = 0;
    for (int k = 0; k < count; ++k)
    {
        const auto slot = tickChanges[(size_t) k];
        auto& pending = pendingChanges[(size_t) slot];
        if (pending == 0)
        {
            pending = 1;
            tickChanges[(size_t) added++] = slot;
        }
    }
    const auto* first = tickChanges.data();
    changedSlots.insert (changedSlots.end(), first, first + added);
    const auto start = changedQueue.size();
    changedQueue.resize (start + (size_t) added);
    auto* queued = changedQueue.data() + start;
    for (int k = 0; k < added; ++k)
        queued[k] = channels[(size_t) first[k]];
}

void DmxUniverse::timerCallback()
{
    loadQueuedPads();
    if (timerDivider++ < 2)
        return;
    timerDivider = 0;

    // Counts of the handled entries, taken with the queue; the queue never holds more entries.
    std::array<uint16_t, slotCount> counts;
    bool fromPreset;
    {
        const juce::SpinLock::ScopedLockType sl (changeLock);
        handledQueue.swap (changedQueue);
        handledSlots.swap (changedSlots);
        for (const auto slot : handledSlots)
        {
            counts[(size_t) slot] = pendingChanges[(size_t) slot];
            pendingChanges[(size_t) slot] = 0;
        }
        fromPreset = tempoFromPreset;
    }
    const auto entries = handledSlots.size();
    for (size_t e = 0; e < entries;)
    {
        const auto slot = handledSlots[e];
        if (slot >= maxChannels)
        {
            handleQueuedChange (handledQueue[e], counts[(size_t) slot], fromPreset);
            ++e;
            continue;
        }
        // A run of channels: their bytes are worked out first and stored under one engine lock.
        size_t end = e;
        while (end < entries && end - e < channelRun && handledSlots[end] < maxChannels)
            ++end;
        handOnChannels (handledSlots.data() + e, (int) (end - e));
        e = end;
    }
    handledQueue.clear();
    handledSlots.clear();

    if (bankTempoWait > 0 && --bankTempoWait == 0)
        flushBankTempo();

    saveIfPending();
}

void DmxUniverse::handleQueuedChange (Observable* o, int notifications, bool fromPreset)
{
    auto* root = getRoot();
    if (o == speedParam)
    {
        const float v = speedParam->getModulatedVal (0);
        oscillatorClock.modClockSpeed = isUnitSpeed (v) ? 1.0f : v;
    }
    else if (o == tempoParam)
    {
        if (dmxGlobals.runningInKLS)
            return; // the controlling host owns the tempo and the banks' tempos
        const float v = tempoParam->getModulatedVal (0);
        if (root != nullptr && root->hostInfo != nullptr && (double) v != root->hostInfo->tempo && v != 0.0f)
        {
            root->hostInfo->tempo = v;
            root->hostInfo->notify (obsGeneric);
        }
        if (root != nullptr && ! root->applyingPreset && ! fromPreset)
        {
            const auto& banks = root->presetBanks;
            const auto current = std::find_if (banks.begin(), banks.end(), [] (auto* b) { return b->bankSelected; });
            if (current != banks.end() && (*current)->bankTempo != (double) v)
            {
                if (bankTempoTarget != nullptr && bankTempoTarget != *current)
                    flushBankTempo();
                (*current)->bankTempo = v;
                bankTempoTarget = *current;
                bankTempoFolder = (*current)->folder;
                bankTempoWait = bankTempoQuietPasses;
            }
        }
    }
    else if (o == nextPageParam)
    {
        for (int k = 0; k < notifications; ++k)
            if (nextPageParam->value == 1.0f && pageParam->value < 16.0f)
                pageParam->setVal (pageParam->value + 1.0f, obsValueChanged);
    }
    else if (o == prevPageParam)
    {
        for (int k = 0; k < notifications; ++k)
            if (prevPageParam->value == 1.0f && pageParam->value > 1.0f)
                pageParam->setVal (pageParam->value - 1.0f, obsValueChanged);
    }
}

void DmxUniverse::handOnChannels (const int32_t* slots, int count)
{
    const int limit = std::min (numChannels(), arrays->numChannels());
    uint8_t values[channelRun];
    for (int n = 0; n < count; ++n)
        values[n] = slots[n] < limit ? dmxByteOf (channels[(size_t) slots[n]]->ownModulatedVal()) : 0;

    const MeteredLock::ScopedHold sl (arrays->engineLock);
    for (int n = 0; n < count; ++n)
    {
        const auto k = (size_t) slots[n];
        if (slots[n] < limit)
            arrays->values[k] = (uint8_t) ((0 - (int) arrays->invert[k]) ^ values[n]);
    }
}

void DmxUniverse::flushBankChanges()
{
    flushBankTempo();
    // A tempo change the timer has not handled yet (at start-up, the algorithm's own value set
    // before any show was read) belongs to no bank of the show about to load: the timer hands it on
    // without storing it in the bank selected by then.
    const juce::SpinLock::ScopedLockType sl (changeLock);
    if (pendingChanges[(size_t) tempoSlot] > 0)
        tempoFromPreset = true;
}

void DmxUniverse::flushBankTempo()
{
    auto* bank = bankTempoTarget;
    bankTempoTarget = nullptr;
    bankTempoWait = 0;
    auto* root = getRoot();
    if (bank == nullptr || root == nullptr)
        return;
    // A show load replaces the banks; a new bank at the old address is recognised by its folder.
    const auto& banks = root->presetBanks;
    if (std::find (banks.begin(), banks.end(), bank) == banks.end() || bank->folder != bankTempoFolder)
        return;
    // The bank keeps the tempo in memory; where its file cannot take it, the banner says so.
    if (juce::String why; ! bank->saveConfigFile (&why) && root->errorParam != nullptr)
        root->errorParam->setValueX ("Flash:The tempo of the bank '" + juce::String::fromUTF8 (bank->name.c_str()) + "' is not saved yet: " + why, true);
}
