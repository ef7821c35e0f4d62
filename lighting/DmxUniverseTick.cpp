#include "lighting/DmxUniverse.h"

#include "framework/CmPresetBank.h"
#include "framework/HostInfo.h"
#include "modules/Filt.h"

#include <algorithm>
#include <cstring>
#include <typeinfo>

namespace
{
using Float4 = float __attribute__ ((vector_size (16)));

// The largest of start and v[0..n), four lanes at a time: the largest of a set does not depend on
// the order it is read in (a NaN never wins a comparison).
float largestOf (const float* v, int n, float start)
{
    Float4 top = { start, start, start, start };
    int k = 0;
    for (; k + 4 <= n; k += 4)
    {
        Float4 x;
        std::memcpy (&x, v + k, sizeof x);
        top = top < x ? x : top;
    }
    for (; k < n; ++k)
        top[0] = std::max (top[0], v[k]);
    return std::max ({ top[0], top[1], top[2], top[3] });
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
        float l[4][block], r[4][block];
        const int count = std::min (n, block);
        for (int s = 0; s < count; ++s)
        {
            l[0][s] = left[s] * audioGain;
            r[0][s] = right[s] * audioGain;
        }
        for (int band = 1; band < 4; ++band)
        {
            std::copy_n (l[0], count, l[band]);
            std::copy_n (r[0], count, r[band]);
        }
        // Each band's two filters in turn; SUB with HI and LO with MID side by side, as their
        // designs match.
        const auto filter = [&] (int band, int k) -> Filt& { return *bandFilters[(size_t) (band * 2 + k)]; };
        for (int k = 0; k < 2; ++k)
        {
            Filt::processPair (filter (0, k), l[0], r[0], filter (3, k), l[3], r[3], count);
            Filt::processPair (filter (1, k), l[1], r[1], filter (2, k), l[2], r[2], count);
        }
        // A signed peak: negative samples never raise the level.
        for (int band = 0; band < 4; ++band)
            bandLevels[band] = largestOf (r[band], count, largestOf (l[band], count, bandLevels[band]));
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
        dmxGlobals.modClockSpeed = isUnitSpeed (v) ? 1.0f : v;
    }
    else if (o == tempoParam)
    {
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
    int32_t values[channelRun];
    for (int n = 0; n < count; ++n)
        values[n] = slots[n] < limit ? (int32_t) (channels[(size_t) slots[n]]->getModulatedVal (0) * 255.0f) : 0;

    const juce::ScopedLock sl (arrays->engineLock);
    for (int n = 0; n < count; ++n)
    {
        const auto k = (size_t) slots[n];
        if (slots[n] < limit)
            arrays->values[k] = (uint8_t) ((0 - (int) arrays->invert[k]) ^ values[n]);
    }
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
    if (std::find (banks.begin(), banks.end(), bank) != banks.end() && bank->folder == bankTempoFolder)
        bank->saveConfigFile();
}
