#pragma once

#include <juce_core/juce_core.h>

#include <unordered_map>
#include <vector>

class ADspParam;
class CompoundModule;

// The host's flat list of automatable parameters: the root's published parameters named in the
// PARAMORDER list first (in that list's order), then every other one in the root's order; names in
// the HIDDENPARAMS list, names of the order list and meter parameters are left out of the second
// part. The host sees each as a linear 0..1 view of the parameter's own range.
//
// Entries hold the parameters themselves, so a rebuilt published list changes nothing here.
class HostParamTable
{
public:
    void build (const std::vector<ADspParam*>& published, const juce::StringArray& order,
                const juce::StringArray& hidden);

    int size() const noexcept { return (int) params.size(); }
    // The parameter under a host index; null outside the list.
    ADspParam* param (int index) const noexcept;
    // The host index of a parameter; -1 when it is not published to the host.
    int indexOf (const ADspParam* p) const;

    // (value - lo) / (hi - lo) of the unmodulated value; 0 for an empty range.
    static float toNormalised (const ADspParam& p);
    // The same for a value in the parameter's unit, kept within 0..1.
    static float toNormalised (const ADspParam& p, float value);
    static float toNormalised (float min, float max, float value);
    // What a host's text entry sets: the parameter's own reading of the text (its value texts, an
    // entry's label), normalised, so that a text the host shows, typed back, gives that value.
    static float normalisedForText (ADspParam& p, const juce::String& text);
    // lo + (hi - lo) x v.
    static float fromNormalised (const ADspParam& p, float v);

private:
    std::vector<ADspParam*> params;
    std::unordered_map<const ADspParam*, int> indexes;
};

// Appends the live state of the root, as a preset document (UTF-8, its terminating zero included),
// to the block; what the block held stays in front. Returns the number of bytes appended. It reads
// the live show: the message thread only (services/HostStateCopies.h hands hosts a copy).
size_t appendStateChunk (CompoundModule& root, juce::MemoryBlock& block);
