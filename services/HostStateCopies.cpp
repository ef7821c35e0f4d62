#include "services/HostStateCopies.h"

#include "framework/CmPreset.h"
#include "framework/CompoundModule.h"
#include "framework/TypedParams.h"
#include "services/HostParams.h"

#include <algorithm>
#include <cmath>

namespace
{
int32_t assignmentOf (const ADspParam& p)
{
    return (int32_t) ((uint32_t) (uint8_t) p.midiChannel.load() << 24 | (uint32_t) (uint8_t) p.midiController.load() << 16
                      | (uint32_t) (uint16_t) p.nrpn.load());
}

const StringParam* asText (const ADspParam* p)
{
    return dynamic_cast<const StringParam*> (p);
}
} // namespace

size_t HostStateCopies::appendChunk (juce::MemoryBlock& block) const
{
    const auto copy = copies.read();
    block.append (copy->chunk.getData(), copy->chunk.getSize());
    return copy->chunk.getSize();
}

int HostStateCopies::programCount() const
{
    return (int) copies.read()->programNames.size();
}

juce::String HostStateCopies::programName (int n) const
{
    const auto copy = copies.read();
    return n >= 0 && n < (int) copy->programNames.size() ? copy->programNames[(size_t) n] : juce::String();
}

float HostStateCopies::parameterValue (int index) const
{
    return index >= 0 && index < valueCount ? values[(size_t) index].load() : 0.0f;
}

juce::String HostStateCopies::parameterText (int index) const
{
    const auto copy = copies.read();
    return index >= 0 && index < (int) copy->parameterTexts.size() ? copy->parameterTexts[(size_t) index] : juce::String();
}

void HostStateCopies::noteParameterSet (int index, float normalised) noexcept
{
    if (index < 0 || index >= valueCount)
        return;
    values[(size_t) index].store (normalised);
    setByHost[(size_t) index].store (true);
}

bool HostStateCopies::setByHostSinceCopy (int index) const noexcept
{
    return index >= 0 && index < valueCount && setByHost[(size_t) index].load();
}

void HostStateCopies::setParameterCount (int count)
{
    valueCount = 0;
    values = std::make_unique<std::atomic<float>[]> ((size_t) std::max (count, 0));
    setByHost = std::make_unique<std::atomic<bool>[]> ((size_t) std::max (count, 0));
    valueCount = std::max (count, 0);
}

std::unique_ptr<const HostStateCopy> HostStateCopies::build (CompoundModule& root, const HostParamTable& table)
{
    const double started = juce::Time::getMillisecondCounterHiRes();
    auto copy = std::make_unique<HostStateCopy>();
    appendStateChunk (root, copy->chunk);
    copy->programNames.reserve (root.allPresets.size());
    for (const auto* preset : root.allPresets)
        copy->programNames.push_back (preset != nullptr ? juce::String::fromUTF8 (preset->name.c_str()) : juce::String());
    for (int i = 0; i < table.size(); ++i)
    {
        auto* p = table.param (i);
        copy->parameterValues.push_back (HostParamTable::toNormalised (*p));
        copy->parameterTexts.push_back (p->getDispVal (false));
    }

    made.showLoads = root.showLoads;
    made.listEdits = root.presetListEdits;
    made.presetsApplied = root.presetsApplied;
    made.customData = root.customDataFingerprint();
    made.params = root.params;
    made.values.clear();
    made.assignments.clear();
    made.texts.clear();
    for (const auto* p : root.params)
    {
        made.values.push_back (p->getUnmodulatedVal());
        made.assignments.push_back (assignmentOf (*p));
        if (const auto* s = asText (p))
            made.texts.emplace_back ((int) made.values.size() - 1, s->text);
    }
    passesSinceBuilt = 0;
    // A show whose copies take long is looked at less often, so that values that never stop
    // changing (automation) cost the message thread about a tenth of its time at most.
    const double tookMs = juce::Time::getMillisecondCounterHiRes() - started;
    passesBetweenChecks = std::max (kFullCheckPasses, (int) std::ceil (tookMs / kCheckBudgetMsPerPass));
    return copy;
}

bool HostStateCopies::countersUnchanged (const CompoundModule& root) const
{
    return root.showLoads == made.showLoads && root.presetListEdits == made.listEdits && root.presetsApplied == made.presetsApplied;
}

bool HostStateCopies::contentUnchanged (const CompoundModule& root) const
{
    if (root.params != made.params)
        return false;
    for (size_t i = 0; i < made.params.size(); ++i)
        if (made.params[i]->getUnmodulatedVal() != made.values[i] || assignmentOf (*made.params[i]) != made.assignments[i])
            return false;
    return std::all_of (made.texts.begin(), made.texts.end(),
                        [this] (const auto& t) { return asText (made.params[(size_t) t.first])->text == t.second; });
}

void HostStateCopies::publishCopy (std::unique_ptr<const HostStateCopy> copy)
{
    for (int i = 0; i < valueCount && i < (int) copy->parameterValues.size(); ++i)
    {
        setByHost[(size_t) i].store (false);
        values[(size_t) i].store (copy->parameterValues[(size_t) i]);
    }
    copies.publish (std::move (copy));
}

void HostStateCopies::publish (CompoundModule& root, const HostParamTable& table)
{
    publishCopy (build (root, table));
}

void HostStateCopies::publishIfChanged (CompoundModule& root, const HostParamTable& table)
{
    const bool fullCheck = ++passesSinceBuilt % passesBetweenChecks == 0;
    if (countersUnchanged (root) && (! fullCheck || (contentUnchanged (root) && root.customDataFingerprint() == made.customData)))
        copies.freeRetired();
    else
        publish (root, table);
}

void HostStateCopies::clear()
{
    copies.clear();
    made = Made();
    for (int i = 0; i < valueCount; ++i)
        values[(size_t) i].store (0.0f);
}
