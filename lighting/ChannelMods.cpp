/*
 * Keeps the channel modification profiles of a universe and copies the one being edited to the
 * engine. activateModPreset loads a named profile into editingModPreset; setChannelMod changes
 * only that copy, until syncEditingModToEngine writes it to the channel arrays. saveModPresetEdits
 * puts it back in the list. savedModPreset holds the state last loaded or stored, which modEdited
 * compares against.
 */
#include "lighting/DmxUniverse.h"

#include <algorithm>

void DmxChModPreset::setChMod (int channel, const DmxChMod& mod)
{
    const auto entry = chMods.find (channel);
    if (mod.modified || entry == chMods.end())
        chMods[channel] = mod;
    else
        chMods.erase (entry);
}

void DmxUniverse::setChannelMod (int channel, const DmxChMod& mod)
{
    editingModPreset.setChMod (channel, mod);
}

void DmxUniverse::syncEditingModToEngine()
{
    // Every channel takes its record from the profile, or the plain record when it has none; in
    // short pieces of the engine lock, so that the driver and the audio thread never wait for the
    // whole profile.
    const int n = std::min (numChannels(), arrays->numChannels());
    const auto& mods = editingModPreset.chMods;
    // The map is sorted by channel and i rises, so one iterator serves all the pieces; keys below
    // 0 are skipped here. With entries 3 and 7, channel 4 moves it on to 7, and channels 4 to 6
    // get the plain record.
    auto next = mods.lower_bound (0);
    const DmxChMod plain;
    forEachInPieces (arrays->engineLock, 0, arrays->numChannels(), [&] (int i) {
        while (next != mods.end() && next->first < i)
            ++next;
        const bool listed = i < n && next != mods.end() && next->first == i;
        arrays->setChMod (i, listed ? next->second : plain);
    });
}

void DmxUniverse::createNewModPreset (const std::string& name)
{
    DmxChModPreset preset;
    preset.name = name;
    modPresets.push_back (std::move (preset));
}

void DmxUniverse::activateModPreset (const std::string& name, bool force)
{
    // Choosing the current profile again keeps unsaved edits; force reloads it and drops them.
    if (! force && name == currentModPreset)
        return;
    const auto found = std::find_if (modPresets.begin(), modPresets.end(), [&] (const DmxChModPreset& p) { return p.name == name; });
    if (found == modPresets.end())
        return;
    editingModPreset = *found;
    savedModPreset = editingModPreset;
    syncEditingModToEngine();
    currentModPreset = name;
}

void DmxUniverse::saveModPresetEdits()
{
    bool stored = false;
    for (auto& p : modPresets)
        if (p.name == editingModPreset.name)
        {
            p = editingModPreset;
            stored = true;
        }
    // Without a profile of that name nothing is stored, and the baseline stays, so that modEdited
    // still reports the edits.
    if (stored)
        savedModPreset = editingModPreset;
}

namespace
{
bool sameMod (const DmxChMod& a, const DmxChMod& b)
{
    return a.modified == b.modified && a.overrideOn == b.overrideOn && a.overrideVal == b.overrideVal
           && a.scale == b.scale && a.shift == b.shift && a.minVal == b.minVal && a.maxVal == b.maxVal
           && a.range.start == b.range.start && a.range.end == b.range.end && a.range.interval == b.range.interval
           && a.range.skew == b.range.skew && a.range.symmetricSkew == b.range.symmetricSkew;
}
} // namespace

bool DmxUniverse::modEdited() const
{
    const auto& a = editingModPreset.chMods;
    const auto& b = savedModPreset.chMods;
    if (a.size() != b.size())
        return true;
    // Equal sizes let j follow i without an end test of its own.
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (i->first != j->first || ! sameMod (i->second, j->second))
            return true;
    return editingModPreset.name != savedModPreset.name;
}

bool compChPresets (const std::string& a, const std::string& b)
{
    // "Default" sorts before all other names; compared with itself it gives false, as the sort's
    // strict order demands.
    if (a == "Default" || b == "Default")
        return a == "Default" && b != "Default";
    return a < b;
}

std::vector<std::string> DmxUniverse::getChannelPresets() const
{
    std::vector<std::string> names;
    for (const auto& p : modPresets)
        names.push_back (p.name);
    std::stable_sort (names.begin(), names.end(), compChPresets);
    return names;
}
