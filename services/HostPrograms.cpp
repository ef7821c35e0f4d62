#include "services/HostPrograms.h"

#include "framework/CmPreset.h"
#include "framework/CompoundModule.h"

#include <algorithm>

namespace
{
const std::string& nameOf (const CmPreset* preset)
{
    static const std::string none;
    return preset != nullptr ? preset->name : none;
}
} // namespace

void HostPrograms::select (CompoundModule& root, int n) noexcept
{
    if (currentNumber.exchange (n) != n)
        root.requestPresetAt (n);
}

void HostPrograms::refresh (const CompoundModule& root)
{
    owner = std::this_thread::get_id();
    const auto& list = root.allPresets;
    if (std::equal (names.begin(), names.end(), list.begin(), list.end(),
                    [] (const std::string& kept, const CmPreset* p) { return kept == nameOf (p); }))
        return;
    std::vector<std::string> fresh;
    fresh.reserve (list.size());
    for (auto* p : list)
        fresh.push_back (nameOf (p));
    const juce::SpinLock::ScopedLockType sl (lock);
    names.swap (fresh);
}

int HostPrograms::count (const CompoundModule& root) const
{
    if (onOwnThread())
        return (int) root.allPresets.size();
    const juce::SpinLock::ScopedLockType sl (lock);
    return (int) names.size();
}

juce::String HostPrograms::name (const CompoundModule& root, int n) const
{
    if (onOwnThread())
        return n >= 0 && n < (int) root.allPresets.size() ? juce::String::fromUTF8 (nameOf (root.allPresets[(size_t) n]).c_str())
                                                          : juce::String();
    const juce::SpinLock::ScopedLockType sl (lock);
    return n >= 0 && n < (int) names.size() ? juce::String::fromUTF8 (names[(size_t) n].c_str()) : juce::String();
}
