#include "DmxUniverseFixture.h"

namespace
{
DmxChMod windowMod (int minVal)
{
    DmxChMod m;
    m.minVal = minVal;
    m.updateModified();
    return m;
}

int driverMin (DmxChannelArrays& arrays, int i)
{
    const MeteredLock::ScopedHold sl (arrays.engineLock);
    return arrays.chMod (i).minVal;
}

DmxChModPreset profile (const std::string& name, std::initializer_list<std::pair<int, int>> minVals)
{
    DmxChModPreset p;
    p.name = name;
    for (auto [ch, v] : minVals)
        p.setChMod (ch, windowMod (v));
    return p;
}
} // namespace

TEST (ChannelModProfile, StoringEntries)
{
    DmxChModPreset p;
    p.setChMod (4, windowMod (10));
    EXPECT_TRUE (p.chMods.at (4).modified);
    p.setChMod (4, DmxChMod());
    EXPECT_TRUE (p.chMods.empty());
    // An unmodified record on a channel without an entry is stored: the editor then edits it.
    p.setChMod (5, DmxChMod());
    ASSERT_EQ (p.chMods.size(), 1u);
    EXPECT_FALSE (p.chMods.at (5).modified);
}

TEST (ChannelModProfile, EditDiscardAndSave)
{
    UniverseRig rig;
    auto& u = *rig.universe;
    u.modPresets = { profile ("Default", {}), profile ("Stage", { { 3, 20 } }), profile ("Stage", { { 3, 30 } }) };
    u.activateModPreset ("Stage", false);
    EXPECT_EQ (u.currentModPreset, "Stage");
    EXPECT_EQ (driverMin (rig.arrays, 3), 20);   // the first of two equal names
    EXPECT_FALSE (u.modEdited());

    // Edits act on the output at once.
    u.setChannelMod (7, windowMod (50));
    u.syncEditingModToEngine();
    EXPECT_TRUE (u.modEdited());
    EXPECT_EQ (driverMin (rig.arrays, 7), 50);

    // Discarding re-activates the stored profile.
    u.activateModPreset ("Stage", false);
    EXPECT_TRUE (u.modEdited());
    u.activateModPreset ("Stage", true);
    EXPECT_FALSE (u.modEdited());
    EXPECT_EQ (driverMin (rig.arrays, 7), 0);
    EXPECT_EQ (driverMin (rig.arrays, 3), 20);

    // Saving writes every stored profile of that name.
    u.setChannelMod (7, windowMod (60));
    u.setChannelMod (3, DmxChMod());
    u.saveModPresetEdits();
    EXPECT_FALSE (u.modEdited());
    for (size_t i : { 1u, 2u })
    {
        EXPECT_EQ (u.modPresets[i].chMods.size(), 1u);
        EXPECT_EQ (u.modPresets[i].chMods.at (7).minVal, 60);
    }

    // A default record on a channel without an entry adds one: edited, though the output is the same.
    u.setChannelMod (9, DmxChMod());
    EXPECT_TRUE (u.modEdited());
    u.setChannelMod (9, DmxChMod());
    EXPECT_FALSE (u.modEdited());

    // Switching profiles replaces the driver's table; unknown names change nothing, even forced.
    u.activateModPreset ("Default", false);
    EXPECT_EQ (driverMin (rig.arrays, 7), 0);
    u.setChannelMod (1, windowMod (5));
    u.activateModPreset ("Nope", true);
    EXPECT_EQ (u.currentModPreset, "Default");
    EXPECT_TRUE (u.modEdited());
    u.saveModPresetEdits();
    EXPECT_EQ (u.modPresets[0].chMods.size(), 1u);

    // A renamed editing profile that matches no stored one saves nothing.
    u.editingModPreset.name = "Gone";
    u.saveModPresetEdits();
    EXPECT_TRUE (u.modEdited());
}

TEST (ChannelModProfile, EntriesOutsideTheUniversesNeverReachTheDriver)
{
    UniverseRig rig (1);
    auto& u = *rig.universe;
    u.modPresets = { profile ("Default", { { -1, 9 }, { 511, 11 }, { 512, 12 }, { 8191, 13 } }) };
    u.activateModPreset ("Default", true);
    EXPECT_EQ (driverMin (rig.arrays, 511), 11);
    EXPECT_EQ (rig.arrays.numChannels(), 512);
}

TEST (ChannelModProfile, NamesInDisplayOrder)
{
    UniverseRig rig;
    auto& u = *rig.universe;
    for (const char* n : { "b", "Default", "A", "a", "Default" })
        u.createNewModPreset (n);
    EXPECT_EQ (u.getChannelPresets(), (std::vector<std::string> { "Default", "Default", "A", "a", "b" }));
}
