/*
 * Turns the root's parameters into the host's indexed list and converts values between a
 * parameter's own range and 0..1. The list and its reverse map are filled together by one build
 * and hold raw pointers, so the parameters must outlive them or build must run again. The
 * conversions and the state export use neither.
 */
#include "services/HostParams.h"

#include "framework/graph/ADspParam.h"
#include "framework/presets/CmPreset.h"
#include "framework/graph/CompoundModule.h"

#include <algorithm>
#include <memory>

namespace
{
bool isMeter (const ADspParam* p)
{
    return p->className == "VuParam";
}
} // namespace

void HostParamTable::build (const std::vector<ADspParam*>& published, const juce::StringArray& order,
                            const juce::StringArray& hidden)
{
    params.clear();
    indexes.clear();
    auto publish = [this] (ADspParam* p)
    {
        indexes[p] = (int) params.size();
        params.push_back (p);
    };
    // Hidden names and meters are skipped here too, so being in the order list does not publish
    // them. Parameters sharing a name all follow at that place.
    for (const auto& name : order)
        for (auto* p : published)
            if (p->name == name && ! hidden.contains (p->name) && ! isMeter (p))
                publish (p);
    for (auto* p : published)
        if (! order.contains (p->name) && ! hidden.contains (p->name) && ! isMeter (p))
            publish (p);
}

ADspParam* HostParamTable::param (int index) const noexcept
{
    return index >= 0 && index < (int) params.size() ? params[(size_t) index] : nullptr;
}

int HostParamTable::indexOf (const ADspParam* p) const
{
    const auto it = indexes.find (p);
    return it != indexes.end() ? it->second : -1;
}

// Unlike the overloads taking a value, this does not clamp: a live value outside the range gives a
// result outside 0..1.
float HostParamTable::toNormalised (const ADspParam& p)
{
    const float range = p.max - p.min;
    return range != 0.0f ? (p.getUnmodulatedVal() - p.min) / range : 0.0f;
}

float HostParamTable::toNormalised (const ADspParam& p, float value)
{
    return toNormalised (p.min, p.max, value);
}

float HostParamTable::toNormalised (float min, float max, float value)
{
    const float range = max - min;
    // Dividing by the signed range also handles a reversed one: min 10, max 0, value 2.5 gives
    // -7.5 / -10 = 0.75.
    const float v = range != 0.0f ? (value - min) / range : 0.0f;
    return v > 0.0f ? std::min (v, 1.0f) : 0.0f;   // NaN included
}

float HostParamTable::normalisedForText (ADspParam& p, const juce::String& text)
{
    return toNormalised (p, p.convertDispValToNormVal (text));
}

float HostParamTable::fromNormalised (const ADspParam& p, float v)
{
    return p.min + (p.max - p.min) * v;
}

size_t appendStateChunk (CompoundModule& root, juce::MemoryBlock& block)
{
    // The document takes the live values and custom data and, from the preset, only its names.
    CmPreset names ("Current Preset");
    names.algorithmName = root.name.toStdString();
    char* chunk = nullptr;
    unsigned length = 0;
    root.presetToChunkV4 (&names, chunk, length);
    // Takes ownership of the array, so it is released with delete[] even if append throws.
    std::unique_ptr<char[]> owned (chunk);
    if (chunk != nullptr && length != 0)
        block.append (chunk, length);
    return chunk != nullptr ? length : 0;
}
