#include "lighting/DmxConfigFile.h"
#include "lighting/DmxUniverse.h"
#include "lighting/DmxUserInterface.h"
#include "lighting/FixtureProfile.h"

#include "framework/BoundedRead.h"
#include "framework/FilesNotRead.h"
#include "framework/SafeFiles.h"
#include "framework/WrappedXml.h"

#include <algorithm>
#include <cstdio>

namespace
{
// Serialises saves: two saves never interleave building the text and writing the file.
juce::CriticalSection configSaveLock;

const char* const configFileName = "DmxConfig.xml";
const char* const backupSuffix = ".bak";
} // namespace

juce::File DmxUniverse::configFile()
{
    auto* root = getRoot();
    if (root == nullptr || root->presetsFolder.empty())
        return {};
    return juce::File::getCurrentWorkingDirectory()
        .getChildFile (juce::String::fromUTF8 (root->presetsFolder.c_str()))
        .getChildFile (configFileName);
}

bool DmxUniverse::doSave()
{
    const juce::ScopedLock sl (configSaveLock);
    const auto file = configFile();
    if (file == juce::File())
        return false;

    DmxConfig c;
    c.patches = softPatches;
    c.keptPatches = keptPatches;
    c.fixtures = fixtures;
    c.keptFixtures = keptFixtures;
    if (auto* root = getRoot())
        for (auto* p : root->params)
            c.midiAssignments.push_back ({ p->name.toStdString(), p->midiController, p->nrpn, p->midiChannel });
    std::copy (std::begin (projectedArea), std::end (projectedArea), c.projectedArea);
    c.perfLayoutBanks = perfLayoutBanks;
    c.perfLayoutPresets = perfLayoutPresets;
    c.outs = dmxOuts;
    c.currentModPreset = currentModPreset;
    c.modPresets = modPresets;

    const auto text = writeDmxConfig (c);
    if (writeFileAtomically (file, text.toRawUTF8(), text.getNumBytesAsUTF8()))
        return true;

    std::printf ("Error saving the universe configuration %s.\n", file.getFullPathName().toRawUTF8());
    if (auto* root = getRoot(); root != nullptr && root->errorParam != nullptr)
        root->errorParam->setValueX ("Timeout:The universe configuration could not be saved!", true);
    return false;
}

void DmxUniverse::saveIfPending()
{
    if (! (savePending || saveRequested.load()) || dmxUserInterface().isMouseButtonDown())
        return;
    savePending = false;
    saveRequested.store (false);
    doSave();
}

int DmxUniverse::hiddenFixtureCount() const
{
    return (int) std::count_if (keptFixtures.begin(), keptFixtures.end(), [] (const KeptFixture& f) { return f.hidden; });
}

juce::String DmxUniverse::hiddenFixturesText() const
{
    int count = 0, highest = 0;
    for (const auto& f : keptFixtures)
        if (f.hidden)
        {
            ++count;
            highest = std::max (highest, (configInt (f.element.getStringAttribute ("to")) - 1) / DmxChannelArrays::channelsPerUniverse + 1);
        }
    if (count == 0)
        return {};
    return juce::String (count) + (count == 1 ? " fixture sits" : " fixtures sit") + " on universes above "
           + juce::String (universes) + ", which the setting numUniverses hides: set numUniverses to " + juce::String (highest)
           + " in the user settings and load the plug-in again to show " + (count == 1 ? "it" : "them");
}

void DmxUniverse::reportFixturesNotPatched (const std::vector<juce::String>& warnings)
{
    if (! warnings.empty())
    {
        constexpr size_t shown = 8;
        juce::StringArray lines;
        for (size_t i = 0; i < warnings.size() && i < shown; ++i)
            lines.add (warnings[i]);
        if (warnings.size() > shown)
            lines.add ("... and " + juce::String ((int) (warnings.size() - shown)) + " more.");
        for (const auto& w : warnings)
            std::printf ("%s\n", w.toRawUTF8());
        dmxUserInterface().showWarning ("Fixtures not patched",
                                        lines.joinIntoString ("\n")
                                            + "\n\nThey stay in the show's DmxConfig.xml as they are, and nothing of them goes out: "
                                              "patch such a fixture again where it fits, and take its lines out of the file to forget it.");
    }
    if (const auto hidden = hiddenFixturesText(); hidden.isNotEmpty())
    {
        std::printf ("%s.\n", hidden.toRawUTF8());
        if (auto* root = getRoot(); root != nullptr && root->errorParam != nullptr)
            root->errorParam->setValueX ("Flash:" + hidden, true);
    }
}

bool DmxUniverse::doLoad()
{
    const int n = numChannels();
    const auto file = configFile();
    auto loaded = readBoundedFile (file, file_kinds::universeConfiguration);
    refuseIfNestedTooDeep (loaded, file, file_kinds::universeConfiguration, XmlForm::wrapped);
    const auto read = readDmxConfig (loaded.text(), n, getPublicDir());
    const auto& c = read.config;

    // Keep a file that could not be read before the next save replaces it with an empty set-up. A
    // refused one is only renamed: neither a link nor what it leads to is read.
    if (loaded.outcome == BoundedRead::Outcome::refused)
    {
        tellFileNotRead (getRoot(), loaded.message);
        const auto backup = file.getSiblingFile (juce::String (configFileName) + backupSuffix);
        if (folderWriteRefusal (file.getParentDirectory()).isEmpty()
            && std::rename (file.getFullPathName().toRawUTF8(), backup.getFullPathName().toRawUTF8()) != 0)
            std::printf ("Error renaming %s.\n", file.getFullPathName().toRawUTF8());
    }
    else if (! read.readable && file.existsAsFile() && file.getSize() > 0)
    {
        const auto backup = file.getSiblingFile (juce::String (configFileName) + backupSuffix);
        std::printf ("The universe configuration %s could not be read; kept as %s.\n",
                     file.getFullPathName().toRawUTF8(), backup.getFullPathName().toRawUTF8());
        if (! file.copyFileTo (backup))
            std::printf ("Error copying %s.\n", file.getFullPathName().toRawUTF8());
    }

    fixtures.clear();
    for (int i = 0; i < n; ++i)
    {
        auto* p = channels[(size_t) i];
        p->setChName (std::to_string (i % DmxChannelArrays::channelsPerUniverse + 1));
        p->functionName.clear();
        p->profilePath.clear();
        p->setVals (plainValueLabels());
        const MeteredLock::ScopedHold sl (arrays->engineLock);
        arrays->dimmable[(size_t) i] = 1;
        arrays->blackout[(size_t) i] = -1;
    }

    softPatches = c.patches;
    keptPatches = c.keptPatches;
    // Built aside and swapped in: the old list is freed after the lock is let go.
    std::vector<DmxHandlerPatch> patches;
    for (const auto& p : c.patches)
    {
        const int last = p.endFader == -1 ? p.startFader : p.endFader;
        for (int from = p.startFader, to = p.targetCh; from <= last && to <= n; ++from, ++to)
            patches.push_back ({ from, to });
    }
    {
        const MeteredLock::ScopedHold sl (arrays->engineLock);
        arrays->patches.swap (patches);
    }

    keptFixtures = c.keptFixtures;
    auto warnings = c.warnings;
    for (auto f : c.fixtures)
    {
        f.owner = this;
        std::string shownName;
        const bool present = resolveProfileFile (f.profilePath, shownName).existsAsFile();
        if (parseFixtureFile (f.dispName, f.profilePath, f.firstCh, false, true, false) == 0 && present)
        {
            // Its profile does not fit where it starts: nothing of it goes out on another universe.
            keptFixtures.push_back ({ *fixtureElement (f), f.firstCh, false });
            warnings.push_back ("The fixture \"" + juce::String::fromUTF8 (f.dispName.c_str()) + "\" ("
                                + fixtureSpanText (f.firstCh, f.lastCh) + "): its profile does not fit in universe "
                                + juce::String ((f.firstCh - 1) / DmxChannelArrays::channelsPerUniverse + 1) + " from there.");
            continue;
        }
        f.calcHeads();
        fixtures.push_back (std::move (f));
        std::stable_sort (fixtures.begin(), fixtures.end(), sortFixturesByCh);
    }
    reportFixturesNotPatched (warnings);

    if (auto* root = getRoot())
    {
        for (size_t i = 0; i < c.midiAssignments.size() && i < root->params.size(); ++i)
        {
            const auto& m = c.midiAssignments[i];
            auto* p = root->params[i];
            if (p->name.toStdString() != m.name)
                continue;
            p->setMidiCC ((int8_t) m.channel, (int8_t) m.controller);
            p->setMidiNRPN ((int8_t) m.channel, (int16_t) m.nrpn);
        }
    }

    for (int i = 0; i < 4; ++i)
        if (c.projectedAreaRead[i])
            projectedArea[i] = c.projectedArea[i];

    perfLayoutBanks = c.perfLayoutBanks;
    perfLayoutPresets = c.perfLayoutPresets;

    dmxOuts.clear();
    for (const auto& o : c.outs)
        addDmxOut (o);
    if (dmxOuts.empty())
        addDmxOut (DmxOut());

    modPresets = c.modPresets;
    if (std::none_of (modPresets.begin(), modPresets.end(), [] (const DmxChModPreset& p) { return p.name == "Default"; }))
        createNewModPreset ("Default");
    activateModPreset (c.currentModPreset, true);

    return c.hasPerfLayout;
}
