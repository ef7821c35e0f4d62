/*
 * Builds whole copies of the show for the publisher and answers the host's questions from the
 * latest one. make() reads the root and the host parameter table and takes over shared lists of
 * the last copy where their sources are the same; publishCopy() then brings the atomic values up
 * to date and hands the copy to the readers. Two arrays of packed words run beside the copies:
 * normalised values for answers, and values in the parameter's own unit for saves. The set counts
 * in both decide whether the copy or a host's set is the newer.
 */
#include "services/HostStateCopies.h"

#include "framework/presets/CmPreset.h"
#include "framework/graph/CompoundModule.h"
#include "framework/graph/TypedParams.h"
#include "services/HostParams.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace
{
// Packs the channel into bits 24 to 31, the controller into 16 to 23 and the NRPN into 0 to 15.
// Each field passes through its unsigned type first, because a negative one would otherwise fill
// the bits above it with ones: channel -1, controller 7 and NRPN -1 give 0xFF07FFFF.
int32_t assignmentOf (const ADspParam& p)
{
    return (int32_t) ((uint32_t) (uint8_t) p.midiChannel.load() << 24 | (uint32_t) (uint8_t) p.midiController.load() << 16
                      | (uint32_t) (uint16_t) p.nrpn.load());
}

const StringParam* asText (const ADspParam* p)
{
    return dynamic_cast<const StringParam*> (p);
}

// A host value: the float's bits, then the count of the host's sets (31 bits, wrapping) and
// whether the host set it since the copy was made (the lowest bit), in one atomic word.
constexpr uint32_t kSetCountMask = 0x7fffffffu;

// The flag lands in bit 32 and the count in bits 33 to 63: 0.5 with 3 sets and the flag gives
// 0x000000073F000000. With all three in one word, a single exchange replaces them together and no
// reader sees a mix.
uint64_t hostValue (float value, uint32_t sets, bool setSinceCopy)
{
    uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof bits);
    return (uint64_t) bits | (uint64_t) ((sets & kSetCountMask) << 1 | (setSinceCopy ? 1u : 0u)) << 32;
}

// Serves both word layouts, since each keeps the float's bits in the low half.
float valueOf (uint64_t v)
{
    const auto bits = (uint32_t) v;
    float value = 0.0f;
    std::memcpy (&value, &bits, sizeof value);
    return value;
}

// Only for words from hostValue(). Those from stateValue() have a full 32-bit count and no flag,
// and need stateSetsOf().
uint32_t setsOf (uint64_t v)
{
    return (uint32_t) (v >> 33) & kSetCountMask;
}

bool setSinceCopy (uint64_t v)
{
    return ((v >> 32) & 1u) != 0;
}

// What the save holds of a host value: the value the parameter took (its bits), then the count of
// the host's sets, in one atomic word.
uint64_t stateValue (float value, uint32_t sets)
{
    uint32_t bits = 0;
    std::memcpy (&bits, &value, sizeof bits);
    return (uint64_t) bits | (uint64_t) sets << 32;
}

uint32_t stateSetsOf (uint64_t v)
{
    return (uint32_t) (v >> 32);
}
} // namespace

// Names, values and assignments run in parallel by root index, so values must not be longer than
// the other two. The values come as an argument of their own so that chunkWith() can replace some
// of them without touching the state, which other threads may be reading.
juce::MemoryBlock HostStateCopy::document (const State& state, const std::vector<float>& values)
{
    if (state.names == nullptr)
        return {};
    const auto& names = *state.names;
    std::vector<CmPresetParam> stored;
    for (size_t i = 0; i < values.size(); ++i)
        if (storedInState (names[i], values[i]))
        {
            // The narrowing casts undo assignmentOf(): a top byte of 0xFF comes back as channel
            // -1, and low bits of 0xFFFF as NRPN -1.
            const auto a = (uint32_t) state.assignments[i];
            stored.emplace_back (names[i], values[i], (int8_t) (a >> 24), (int8_t) (a >> 16), (int16_t) (a & 0xffffu));
        }
    auto element = makePresetElement (state.header, stored);
    if (state.customData != nullptr)
        state.customData->write (*element);
    return xmlPresetChunk (*element);
}

// The reference points into this copy, so a caller has to keep hold of the copy while it uses the
// bytes.
const juce::MemoryBlock& HostStateCopy::chunk() const
{
    std::call_once (chunkMade, [this] { chunkBytes = document (state, state.values); });
    return chunkBytes;
}

// Returns the bytes by value, because another thread's call may replace the cached ones at any
// moment. The lock covers only the look at the cache and its update, not the making of the
// document: two saves with different values may build side by side, and the last to finish leaves
// its result in the cache.
juce::MemoryBlock HostStateCopy::chunkWith (const std::vector<std::pair<size_t, float>>& newer) const
{
    {
        // A host often saves twice in a row (the whole state and the current program's).
        const std::lock_guard lock (lastWithLock);
        if (! lastWith.isEmpty() && newer == lastNewer)
            return lastWith;
    }
    auto values = state.values;
    for (const auto& [place, value] : newer)
        if (place < values.size())
            values[place] = value;
    auto bytes = document (state, values);
    const std::lock_guard lock (lastWithLock);
    lastNewer = newer;
    lastWith = bytes;
    return bytes;
}

size_t HostStateCopies::appendChunk (juce::MemoryBlock& block) const
{
    // Held to the end of the function, so that the copy outlives the reading of its chunk.
    const auto copy = copies.read();
    if (const auto newer = setsSince (*copy); ! newer.empty())
    {
        const auto chunk = copy->chunkWith (newer);
        block.append (chunk.getData(), chunk.getSize());
        return chunk.getSize();
    }
    const auto& chunk = copy->chunk();
    block.append (chunk.getData(), chunk.getSize());
    return chunk.getSize();
}

std::vector<std::pair<size_t, float>> HostStateCopies::setsSince (const HostStateCopy& copy) const
{
    std::vector<std::pair<size_t, float>> newer;
    // One comparison settles the usual case, in which the host has set nothing since the copy
    // began. The empty copy has no places and ends here too.
    if (copy.statePlaces == nullptr || allSets.load() == copy.allSetsAtStart)
        return newer;
    const auto& places = *copy.statePlaces;
    const auto n = std::min ({ (size_t) valueCount, places.size(), copy.stateSetsAtStart.size() });
    // Counts are compared for being different, not larger, so a wrapped count still shows. If host
    // index 2 has place 7 and its count went from 4 to 5, the result gains place 7 with the value
    // of that set. A place of -1 means the parameter is not in the state, and its set is left out.
    for (size_t i = 0; i < n; ++i)
        if (const auto v = stateValues[i].load(); stateSetsOf (v) != copy.stateSetsAtStart[i] && places[i] >= 0)
            newer.emplace_back ((size_t) places[i], valueOf (v));
    return newer;
}

int HostStateCopies::programCount() const
{
    const auto copy = copies.read();
    return copy->programNames != nullptr ? (int) copy->programNames->size() : 0;
}

juce::String HostStateCopies::programName (int n) const
{
    const auto copy = copies.read();
    const auto* names = copy->programNames.get();
    return names != nullptr && n >= 0 && n < (int) names->size() ? (*names)[(size_t) n] : juce::String();
}

// Needs no copy: publishCopy() writes the copy's values into these slots and leaves those the host
// has set since.
float HostStateCopies::parameterValue (int index) const
{
    return index >= 0 && index < valueCount ? valueOf (hostValues[(size_t) index].load()) : 0.0f;
}

juce::String HostStateCopies::parameterText (int index) const
{
    const auto copy = copies.read();
    if (index < 0 || index >= (int) copy->parameterTexts.size())
        return {};
    const auto i = (size_t) index;
    // A value set since the copy is mapped back to the parameter's unit before it becomes text:
    // 0.25 in a range of -10 to 10 is -5. Without such a set, or without texts, the copy's own
    // text answers.
    if (index < valueCount)
        if (const auto v = hostValues[i].load(); setSinceCopy (v))
            if (const auto& form = copy->parameterForms[i]; form.texts != nullptr)
                return form.texts->text (form.min + (form.max - form.min) * valueOf (v));
    return copy->parameterTexts[i];
}

float HostStateCopies::parameterValueForText (int index, const juce::String& text) const
{
    const auto copy = copies.read();
    if (index < 0 || index >= (int) copy->parameterForms.size())
        return 0.0f;
    const auto& form = copy->parameterForms[(size_t) index];
    if (form.texts == nullptr)
        return parameterValue (index);
    // The texts give a value in the parameter's unit, which the range held in the copy turns into
    // 0..1.
    return HostParamTable::toNormalised (form.min, form.max, form.texts->value (text));
}

void HostStateCopies::noteParameterSet (int index, float normalised, float value) noexcept
{
    if (index < 0 || index >= valueCount)
        return;
    // What the save holds first: a save that finds the set counted below finds its value here.
    auto& saved = stateValues[(size_t) index];
    auto wasSaved = saved.load();
    // A failed exchange reloads wasSaved, so the new count always follows from the word it
    // replaces, and two sets of one index at once raise it by two.
    while (! saved.compare_exchange_weak (wasSaved, stateValue (value, stateSetsOf (wasSaved) + 1)))
    {
    }
    allSets.fetch_add (1);
    auto& slot = hostValues[(size_t) index];
    auto was = slot.load();
    while (! slot.compare_exchange_weak (was, hostValue (normalised, setsOf (was) + 1, true)))
    {
    }
    // Raised last, so that a pass that sees the flag also sees the value and the counts written
    // above.
    setSincePass.store (true);
}

bool HostStateCopies::setByHostSinceCopy (int index) const noexcept
{
    return index >= 0 && index < valueCount && setSinceCopy (hostValues[(size_t) index].load());
}

// Both arrays start with zero words: value 0, no sets, no flag. A negative count is treated as 0.
void HostStateCopies::setParameterCount (int count)
{
    valueCount = 0;
    hostValues = std::make_unique<std::atomic<uint64_t>[]> ((size_t) std::max (count, 0));
    stateValues = std::make_unique<std::atomic<uint64_t>[]> ((size_t) std::max (count, 0));
    valueCount = std::max (count, 0);
}

std::unique_ptr<const HostStateCopy> HostStateCopies::make (CompoundModule& root, const HostParamTable& table)
{
    const double started = juce::Time::getMillisecondCounterHiRes();
    auto copy = std::make_unique<HostStateCopy>();
    // The host's sets counted before anything is read: a later one is not undone by this copy, and
    // a save holds its value.
    copy->allSetsAtStart = allSets.load();
    made.setsAtStart.resize ((size_t) valueCount);
    copy->stateSetsAtStart.resize ((size_t) valueCount);
    for (int i = 0; i < valueCount; ++i)
    {
        copy->stateSetsAtStart[(size_t) i] = stateSetsOf (stateValues[(size_t) i].load());
        made.setsAtStart[(size_t) i] = setsOf (hostValues[(size_t) i].load());
    }
    setSincePass.store (false);

    const auto& last = copies.latest();
    // Null names mean the last copy is the empty one, with nothing to take over. Otherwise the
    // lists must hold the same pointers in the same order, since names and places go by index.
    const bool sameParams = last.state.names != nullptr && root.params == made.params;
    const bool sameCounters = sameParams && countersUnchanged (root);

    // The values, assignments and texts: the copy's, and what the next check compares against.
    auto& state = copy->state;
    state.header = { root.product, root.versionMajor, root.versionMinor, root.versionPatch, "Current Preset",
                     root.name.toStdString() };
    if (sameParams)
        state.names = last.state.names;
    else
    {
        auto names = std::make_shared<std::vector<std::string>>();
        names->reserve (root.params.size());
        for (const auto* p : root.params)
            names->push_back (p->name.toStdString());
        state.names = std::move (names);
    }
    state.values.reserve (root.params.size());
    state.assignments.reserve (root.params.size());
    made.texts.clear();
    for (const auto* p : root.params)
    {
        // contentUnchanged() compares against this same reading. If the two read different values,
        // a pass could see a change where there is none, or miss one.
        state.values.push_back (p->getUnmodulatedVal());
        state.assignments.push_back (assignmentOf (*p));
        if (const auto* s = asText (p))
            made.texts.emplace_back ((int) state.values.size() - 1, s->text);
    }

    // The custom data, again only when it may have changed.
    const auto fingerprint = root.customDataFingerprint();
    // An equal fingerprint alone is not enough: after a show load, a list edit or an applied
    // preset the data is copied afresh.
    if (sameCounters && fingerprint == made.customData && last.state.customData != nullptr)
        state.customData = last.state.customData;
    else
        state.customData = root.copyCustomData();

    // The program names, again only when the list changed.
    const std::vector<const CmPreset*> programs (root.allPresets.begin(), root.allPresets.end());
    // Equal pointers do not prove equal names, as a preset may be edited in place or a new one may
    // sit at an old address. Hence the counters must match as well.
    if (sameCounters && programs == made.programs && last.programNames != nullptr)
        copy->programNames = last.programNames;
    else
    {
        auto names = std::make_shared<std::vector<juce::String>>();
        names->reserve (programs.size());
        // A null preset gets an empty name, so that the programs after it keep their numbers.
        for (const auto* preset : programs)
            names->push_back (preset != nullptr ? juce::String::fromUTF8 (preset->name.c_str()) : juce::String());
        copy->programNames = std::move (names);
    }

    std::vector<const ADspParam*> hostParams;
    hostParams.reserve ((size_t) table.size());
    copy->parameterValues.reserve ((size_t) table.size());
    copy->parameterTexts.reserve ((size_t) table.size());
    copy->parameterForms.reserve ((size_t) table.size());
    for (int i = 0; i < table.size(); ++i)
    {
        auto* p = table.param (i);
        hostParams.push_back (p);
        copy->parameterValues.push_back (HostParamTable::toNormalised (*p));
        copy->parameterTexts.push_back (p->getDispVal (false));
        copy->parameterForms.push_back ({ p->min, p->max, p->valueTexts() });
    }

    // Where each host parameter's value sits in the state, again only when either list changed.
    if (sameParams && hostParams == made.hostParams && last.statePlaces != nullptr)
        copy->statePlaces = last.statePlaces;
    else
    {
        // Finds all places in one walk over each list. With root parameters A, B, C and host
        // parameters C, X the places are 2 and -1. A parameter listed twice in the root keeps its
        // first place, as emplace does not overwrite.
        std::unordered_map<const ADspParam*, int> placeOf;
        placeOf.reserve (root.params.size());
        for (size_t i = 0; i < root.params.size(); ++i)
            placeOf.emplace (root.params[i], (int) i);
        auto places = std::make_shared<std::vector<int>> (hostParams.size(), -1);
        for (size_t i = 0; i < hostParams.size(); ++i)
            if (const auto at = placeOf.find (hostParams[i]); at != placeOf.end())
                (*places)[i] = at->second;
        copy->statePlaces = std::move (places);
    }

    // These are replaced only now, because the comparisons above need what the last copy was made
    // from.
    made.showLoads = root.showLoads;
    made.listEdits = root.presetListEdits;
    made.presetsApplied = root.presetsApplied;
    made.customData = fingerprint;
    made.params = root.params;
    made.programs = programs;
    made.hostParams = std::move (hostParams);
    passesSinceBuilt = 0;
    // A show whose copies take long is looked at less often, so that values that never stop
    // changing (automation) cost the message thread about a tenth of its time at most.
    const double tookMs = juce::Time::getMillisecondCounterHiRes() - started;
    // A copy that took 25 ms gives ceil (25 / 2) = 13 passes until the next full check; up to 10
    // ms the usual 5 remain.
    passesBetweenChecks = std::max (kFullCheckPasses, (int) std::ceil (tookMs / kCheckBudgetMsPerPass));
    return copy;
}

bool HostStateCopies::countersUnchanged (const CompoundModule& root) const
{
    return root.showLoads == made.showLoads && root.presetListEdits == made.listEdits && root.presetsApplied == made.presetsApplied;
}

bool HostStateCopies::contentUnchanged (const CompoundModule& root) const
{
    const auto& last = copies.latest().state;
    // This comes first because the loop calls through the pointers in made.params: equal lists
    // mean the root still holds those same parameters.
    if (root.params != made.params || last.values.size() != made.params.size())
        return false;
    for (size_t i = 0; i < made.params.size(); ++i)
        if (made.params[i]->getUnmodulatedVal() != last.values[i] || assignmentOf (*made.params[i]) != last.assignments[i])
            return false;
    // The cast needs no null test, as made.texts lists only places where asText() succeeded, and
    // the parameter list has just been found the same.
    return std::all_of (made.texts.begin(), made.texts.end(),
                        [this] (const auto& t) { return asText (made.params[(size_t) t.first])->text == t.second; });
}

void HostStateCopies::publishCopy (std::unique_ptr<const HostStateCopy> copy)
{
    for (int i = 0; i < valueCount && i < (int) copy->parameterValues.size(); ++i)
    {
        auto& slot = hostValues[(size_t) i];
        auto was = slot.load();
        // A set since the making began stays; so does one that lands now (the exchange fails).
        if (setsOf (was) == made.setsAtStart[(size_t) i])
            slot.compare_exchange_strong (was, hostValue (copy->parameterValues[(size_t) i], setsOf (was), false));
    }
    copies.publish (std::move (copy));
}

void HostStateCopies::publish (CompoundModule& root, const HostParamTable& table)
{
    publishCopy (make (root, table));
}

void HostStateCopies::publishIfChanged (CompoundModule& root, const HostParamTable& table)
{
    // Taken before the checks, so that a set landing during them raises the flag again for the
    // next pass.
    const bool setByHost = setSincePass.exchange (false);
    // The increment has to stay on the left of the ||, otherwise a host's set would skip the
    // counting of that pass.
    const bool fullCheck = ++passesSinceBuilt % passesBetweenChecks == 0 || setByHost;
    // The counters are compared every pass; the walk over all parameters and the fingerprint run
    // only on a full check. A pass without changes still lets retired copies go.
    if (countersUnchanged (root) && (! fullCheck || (contentUnchanged (root) && root.customDataFingerprint() == made.customData)))
        copies.freeRetired();
    else
        publish (root, table);
}

void HostStateCopies::clear()
{
    copies.clear();
    // Drops the raw pointers into the show, which must not be compared or followed once the engine
    // is gone.
    made = Made();
    for (int i = 0; i < valueCount; ++i)
    {
        auto& slot = hostValues[(size_t) i];
        auto was = slot.load();
        // Value and flag are reset but the count runs on, so that a later set does not repeat a
        // count recorded earlier.
        while (! slot.compare_exchange_weak (was, hostValue (0.0f, setsOf (was), false)))
        {
        }
    }
}
