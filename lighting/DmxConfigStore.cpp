/*
 * Saves a universe's set-up to its configuration file, loads it back, and estimates beforehand
 * whether a change would outgrow the size the reader takes. Loading turns the file into a
 * DmxConfig and spreads it over channels, patches, fixtures, MIDI assignments, outputs and
 * profiles; saving gathers the same members into a new DmxConfig and writes its text. What a load
 * cannot use goes to keptPatches, keptFixtures and keptAssignments, which the next save writes
 * back. The flag unreadConfigInPlace links the two directions: a load sets it when an unreadable
 * file could not be moved away, and a save must move that file before writing.
 */
#include "lighting/DmxConfigFile.h"
#include "lighting/DmxUniverse.h"
#include "lighting/DmxUserInterface.h"
#include "lighting/FixtureProfile.h"

#include "framework/files/BoundedRead.h"
#include "framework/graph/FilesNotRead.h"
#include "framework/files/SafeFiles.h"
#include "framework/text/WrappedXml.h"
#include "framework/files/SetAside.h"
#include "framework/text/XmlBytes.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// Serialises saves: two saves never interleave building the text and writing the file.
juce::CriticalSection configSaveLock;

const char* const configFileName = "DmxConfig.xml";

// Counts the entries whose channel key is below 0 or at least maxChannels. It relies on chMods
// being ordered by key: the two lower bounds enclose the keys inside the range, and the rest are
// outside. Keys -1, 0, 5 and maxChannels give 2 inside and so 2 outside.
size_t entriesOutsideTheChannels (const DmxChModPreset& p)
{
    const auto inside = std::distance (p.chMods.lower_bound (0), p.chMods.lower_bound (DmxUniverse::maxChannels));
    return p.chMods.size() - (size_t) inside;
}

// Counts in units of 1048576 bytes with one decimal, so 1572864 bytes read as "1.5 MB".
juce::String megabytes (size_t bytes)
{
    return juce::String ((double) bytes / (1 << 20), 1) + " MB";
}
} // namespace

// An empty File means there is no root or no presets folder yet, and doSave gives up on it. A
// relative presets folder is resolved against the current working directory; an absolute one is
// taken as it is, because getChildFile returns an absolute path unchanged.
juce::File DmxUniverse::configFile()
{
    auto* root = getRoot();
    if (root == nullptr || root->presetsFolder.empty())
        return {};
    return juce::File::getCurrentWorkingDirectory()
        .getChildFile (juce::String::fromUTF8 (root->presetsFolder.c_str()))
        .getChildFile (configFileName);
}

// Returns true only when the new text has been written. Each earlier way out leaves the members as
// they are, so a later save can try again with the same set-up.
bool DmxUniverse::doSave()
{
    const juce::ScopedLock sl (configSaveLock);
    const auto file = configFile();
    if (file == juce::File())
        return false;
    // This has to come before any writing: the save goes to the same path and would replace the
    // only copy of a file that someone may still want to mend.
    if (unreadConfigInPlace)
    {
        // The file the last load could not read is still where the save would go.
        const auto keptAs = setAsideUnreadFile (file);
        // An empty File says the old file could not be moved. The save is given up rather than
        // overwriting it, and unreadConfigInPlace stays set, so the next save tries the move
        // again.
        if (keptAs == juce::File())
        {
            std::printf ("The universe configuration %s was not saved.\n", file.getFullPathName().toRawUTF8());
            if (auto* root = getRoot(); root != nullptr && root->errorParam != nullptr)
                root->errorParam->setValueX ("Flash:The universe configuration was not saved: " + setAsideText (file, keptAs), true);
            return false;
        }
        // Cleared only once the old file is out of the way. Were it left set, the next save would
        // set aside the file this one is about to write.
        unreadConfigInPlace = false;
        tellFileSetAside (getRoot(), "The universe configuration that could not be read: " + setAsideText (file, keptAs) + ".");
    }

    DmxConfig c;
    c.patches = softPatches;
    c.keptPatches = keptPatches;
    c.fixtures = fixtures;
    c.keptFixtures = keptFixtures;
    // Written in the order of the root's parameters, because matchMidiAssignments compares names
    // position by position first when the file is read back.
    if (auto* root = getRoot())
        for (auto* p : root->params)
            c.midiAssignments.push_back ({ p->name.toStdString(), p->midiController, p->nrpn, p->midiChannel });
    c.keptAssignments = keptAssignments;
    std::copy (std::begin (projectedArea), std::end (projectedArea), c.projectedArea);
    c.perfLayoutBanks = perfLayoutBanks;
    c.perfLayoutPresets = perfLayoutPresets;
    c.outs = dmxOuts;
    c.currentModPreset = currentModPreset;
    c.modPresets = modPresets;

    const auto text = writeDmxConfig (c);
    // Checked before the file is touched, so a set-up that is too large leaves the last saved file
    // in place instead of replacing it with one the next load would refuse.
    if ((size_t) text.getNumBytesAsUTF8() > file_kinds::universeConfiguration.maxBytes)
    {
        // Only a file from elsewhere holds more than the steps of this program let a set-up grow to.
        std::printf ("The universe configuration %s was not saved: it would be too large.\n", file.getFullPathName().toRawUTF8());
        if (auto* root = getRoot(); root != nullptr && root->errorParam != nullptr)
            root->errorParam->setValueX ("Flash:The universe configuration was not saved: it would hold "
                                             + megabytes ((size_t) text.getNumBytesAsUTF8()) + ", more than its reader takes. "
                                             "Delete channel modification profiles or fixtures.",
                                         true);
        return false;
    }
    if (writeFileAtomically (file, text.toRawUTF8(), text.getNumBytesAsUTF8()))
        return true;

    std::printf ("Error saving the universe configuration %s (%s).\n", file.getFullPathName().toRawUTF8(), std::strerror (errno));
    if (auto* root = getRoot(); root != nullptr && root->errorParam != nullptr)
        root->errorParam->setValueX ("Timeout:The universe configuration could not be saved!", true);
    return false;
}

// Adds up an upper bound for the text doSave would write, without building it. The terms mirror
// the parts doSave puts into DmxConfig, so a part added there needs its term here, or the bound no
// longer holds. Elements that are kept as read are measured as they stand; the others count at
// their longest.
size_t DmxUniverse::configBytesAtMost()
{
    namespace bytesOf = config_bytes;
    size_t bytes = bytesOf::frameAtMost (currentModPreset) + softPatches.size() * bytesOf::patchAtMost();
    for (const auto& e : keptPatches)
        bytes += xml_bytes::element (e, 4);
    for (const auto& f : fixtures)
        bytes += bytesOf::fixtureAtMost (f.profilePath, f.dispName, f.heads.size());
    for (const auto& f : keptFixtures)
        bytes += xml_bytes::element (f.element, 4);
    if (auto* root = getRoot())
        for (auto* p : root->params)
            bytes += bytesOf::assignmentAtMost (p->name);
    for (const auto& e : keptAssignments)
        bytes += xml_bytes::element (e, 4);
    // Each side is clamped before the conversion to size_t, where a negative number would become a
    // huge one. Sides of -3 and 200 count as 0 and 64, and the product never exceeds
    // maxPerfButtons.
    const auto side = [] (int32_t n) { return (size_t) std::clamp (n, 0, maxPerfSide); };
    bytes += bytesOf::perfLayoutAtMost (perfLayoutBanks, perfLayoutPresets, side (dmxGlobals.perfPanelRows) * side (dmxGlobals.perfPanelCols));
    for (const auto& o : dmxOuts)
        bytes += bytesOf::outputAtMost (o);
    for (const auto& p : modPresets)
        bytes += bytesOf::profileAtMost (p.name, entriesOutsideTheChannels (p));
    return bytes;
}

// Gives the reason why a change that adds this many bytes must not be made, or an empty string
// when it fits; reaching the bound exactly still fits. The set-up is measured as it is now, so the
// caller asks before making the change.
juce::String DmxUniverse::configRoomRefusal (size_t added)
{
    const auto bound = file_kinds::universeConfiguration.maxBytes;
    const auto needed = configBytesAtMost() + added;
    if (needed <= bound)
        return {};
    return "The show's DmxConfig.xml could then outgrow the " + megabytes (bound) + " a universe configuration may hold (up to "
           + megabytes (needed) + " with every channel modified in every profile). Delete a channel modification profile, "
             "fixtures or outputs first.";
}

// The replaced profile is already part of configBytesAtMost, so only the growth over it is asked
// for. The new profile is charged with the same outside entries as the replaced one, which leaves
// the names as the only difference.
juce::String DmxUniverse::profileRoomRefusal (const std::string& name, const DmxChModPreset* replaced)
{
    const auto added = config_bytes::profileAtMost (name, replaced != nullptr ? entriesOutsideTheChannels (*replaced) : 0);
    const auto gone = replaced != nullptr ? config_bytes::profileAtMost (replaced->name, entriesOutsideTheChannels (*replaced)) : 0;
    // The sizes are unsigned, so a shorter replacement must count as 0: 500 against 480 adds 20,
    // while 480 against 500 would otherwise wrap round to an enormous number.
    return configRoomRefusal (added > gone ? added - gone : 0);
}

void DmxUniverse::saveIfPending()
{
    // While a mouse button is down both flags stay as they are, so the save is put off to a later
    // call and not lost.
    if (! (savePending || saveRequested.load()) || dmxUserInterface().isMouseButtonDown())
        return;
    // Both flags are cleared before the save starts. A request that arrives while doSave is
    // running then sets its flag again and leads to another save; clearing afterwards would
    // swallow it.
    savePending = false;
    saveRequested.store (false);
    doSave();
}

int DmxUniverse::hiddenFixtureCount() const
{
    return (int) std::count_if (keptFixtures.begin(), keptFixtures.end(), [] (const KeptFixture& f) { return f.hidden; });
}

// Empty when no kept fixture is hidden. Fixtures kept because their channels are not possible are
// left out, since a higher universe count would not bring them back.
juce::String DmxUniverse::hiddenFixturesText() const
{
    int count = 0, highest = 0;
    for (const auto& f : keptFixtures)
        if (f.hidden)
        {
            ++count;
            // Channels count from 1, hence the subtraction before the division. With 512 channels
            // per universe, an end at 1024 gives 1023 / 512 + 1 = 2, and one at 1025 gives 3. The
            // highest such universe is the count that shows all hidden fixtures at once.
            highest = std::max (highest, (configInt (f.element.getStringAttribute ("to")) - 1) / DmxChannelArrays::channelsPerUniverse + 1);
        }
    if (count == 0)
        return {};
    return juce::String (count) + (count == 1 ? " fixture sits" : " fixtures sit") + " on universes above "
           + juce::String (universes) + ", which the setting numUniverses hides: set numUniverses to " + juce::String (highest)
           + " in the user settings and load the plug-in again to show " + (count == 1 ? "it" : "them");
}

namespace
{
// One warning naming the first few of a list (all of them on standard output).
void warnAboutList (const juce::String& title, const std::vector<juce::String>& items, const juce::String& footer)
{
    if (items.empty())
        return;
    constexpr size_t shown = 8;
    juce::StringArray lines;
    for (size_t i = 0; i < items.size() && i < shown; ++i)
        lines.add (items[i]);
    // Ten items give eight lines and "... and 2 more.", which keeps the window small however long
    // the list is.
    if (items.size() > shown)
        lines.add ("... and " + juce::String ((int) (items.size() - shown)) + " more.");
    for (const auto& w : items)
        std::printf ("%s\n", w.toRawUTF8());
    dmxUserInterface().showWarning (title, lines.joinIntoString ("\n") + "\n\n" + footer);
}
} // namespace

// Tells about two separate groups: the warnings are for fixtures that cannot be patched as they
// stand, while hidden ones only need a higher universe count and get a message of their own.
void DmxUniverse::reportFixturesNotPatched (const std::vector<juce::String>& warnings)
{
    warnAboutList ("Fixtures not patched", warnings,
                   "They stay in the show's DmxConfig.xml as they are, and nothing of them goes out: "
                   "patch such a fixture again where it fits, and take its lines out of the file to forget it.");
    if (const auto hidden = hiddenFixturesText(); hidden.isNotEmpty())
    {
        std::printf ("%s.\n", hidden.toRawUTF8());
        if (auto* root = getRoot(); root != nullptr && root->errorParam != nullptr)
            root->errorParam->setValueX ("Flash:" + hidden, true);
    }
}

// Hands the stored assignments to the root's parameters and keeps those that find none. The
// entries of midiAssignments, assignmentElements and target belong together by index.
void DmxUniverse::applyMidiAssignments (const DmxConfig& c)
{
    keptAssignments.clear();
    auto* root = getRoot();
    if (root == nullptr)
    {
        // Without a root there are no parameters to match, so every assignment is kept and a save
        // still writes them all.
        keptAssignments = c.assignmentElements;
        return;
    }
    // Built in the order of root->params, so that an index from matchMidiAssignments can be used
    // on the parameters directly.
    std::vector<std::string> names;
    names.reserve (root->params.size());
    for (auto* p : root->params)
        names.push_back (p->name.toStdString());
    const auto target = matchMidiAssignments (c.midiAssignments, names);
    std::vector<juce::String> notApplied;
    for (size_t i = 0; i < target.size(); ++i)
    {
        const auto& m = c.midiAssignments[i];
        if (target[i] >= 0)
        {
            auto* p = root->params[(size_t) target[i]];
            p->setMidiCC ((int8_t) m.channel, (int8_t) m.controller);
            p->setMidiNRPN ((int8_t) m.channel, (int16_t) m.nrpn);
            continue;
        }
        // Kept as it came; a channel the universe count hides takes it again when the count is back.
        keptAssignments.push_back (c.assignmentElements[i]);
        if (isHiddenChannelName (m.name, universes))
            continue;
        // A name that exists but got no target was already taken by another assignment in the
        // file, which is a different message from a name no parameter has.
        const bool known = std::find (names.begin(), names.end(), m.name) != names.end();
        notApplied.push_back ("\"" + juce::String::fromUTF8 (m.name.c_str()) + "\": "
                              + (known ? "a second assignment for that parameter" : "no parameter has that name"));
    }
    warnAboutList ("MIDI assignments not applied", notApplied,
                   "They stay in the show's DmxConfig.xml as they are: take their lines out of the file to forget them.");
}

// Replaces the universe's set-up with what the file holds; a missing or unreadable file gives an
// empty one. The result does not say whether the load succeeded, only whether the file held a
// performance layout.
bool DmxUniverse::doLoad()
{
    const int n = numChannels();
    const auto file = configFile();
    auto loaded = readBoundedFile (file, file_kinds::universeConfiguration);
    const auto xml = readXmlOfFile (loaded, file, file_kinds::universeConfiguration, XmlForm::wrapped);
    const auto read = readDmxConfigTree (xml.root.get(), n, getPublicDir());
    const auto& c = read.config;

    // A file that could not be read is set aside before anything is saved in its place. A refused
    // one is only renamed: neither a link nor what it leads to is read.
    unreadConfigInPlace = false;
    // A file with no bytes at all is not set aside: it holds nothing to rescue and simply loads as
    // an empty set-up.
    if (loaded.outcome == BoundedRead::Outcome::refused || (loaded.ok() && ! read.readable && ! loaded.bytes.isEmpty()))
    {
        const auto why = loaded.outcome == BoundedRead::Outcome::refused
                             ? loaded.message
                             : "The universe configuration " + file.getFullPathName() + " was not read: "
                                   + xmlFileNotOfItsKind (xml, kNoConfigurationElement) + ".";
        const auto keptAs = setAsideUnreadFile (file);
        // Set only when the move failed, which leaves it to doSave to try once more before it
        // writes.
        unreadConfigInPlace = keptAs == juce::File();
        tellFileSetAside (getRoot(), why + " " + setAsideText (file, keptAs) + "; the show starts with an empty set-up.");
    }
    // One a load before this one set aside (a later start, or a host that made an instance before
    // this one), with nothing saved in its place since.
    else if (loaded.outcome == BoundedRead::Outcome::missing)
        tellIfOnlyTheCopyIsLeft (getRoot(), file, "The universe configuration",
                                 "the show starts with an empty set-up; to bring it back, mend the copy and rename it to "
                                 + file.getFileName() + " while no host runs the plug-in.",
                                 [n] (const juce::File& copy) { return dmxConfigWhyNotRead (copy, n); });

    fixtures.clear();
    // Puts every channel back to its plain state first, so that no label or profile from a set-up
    // loaded earlier remains on a channel the new one does not use.
    for (int i = 0; i < n; ++i)
    {
        auto* p = channels[(size_t) i];
        p->setChName (std::to_string (i % DmxChannelArrays::channelsPerUniverse + 1));
        p->functionName.clear();
        p->profilePath.clear();
        p->setVals (plainValueLabels());
        // Held just for the two array writes of one channel; the string work above stays outside
        // the lock, so whoever else needs it waits only briefly.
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
        // An endFader of -1 marks a patch of a single fader. Faders 10 to 12 on target 100 become
        // the pairs 10 to 100, 11 to 101 and 12 to 102; with -1 only the first remains. The pairs
        // stop where the target would pass the last channel.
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
    // Taken by copy because the loop changes each fixture and then moves it into the list, while c
    // stays as it was read.
    for (auto f : c.fixtures)
    {
        f.owner = this;
        std::string shownName;
        // Tells a profile that does not fit from one whose file is gone. With the file missing, a
        // result of 0 does not put the fixture aside: it stays patched with the heads the
        // configuration stored.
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
    }
    // Sorted once: a sort after each fixture made a show of thousands take seconds to load.
    std::stable_sort (fixtures.begin(), fixtures.end(), sortFixturesByCh);
    reportFixturesNotPatched (warnings);

    applyMidiAssignments (c);

    // A value the file did not give keeps what projectedArea held before, rather than the default
    // in DmxConfig.
    for (int i = 0; i < 4; ++i)
        if (c.projectedAreaRead[i])
            projectedArea[i] = c.projectedArea[i];

    perfLayoutBanks = c.perfLayoutBanks;
    perfLayoutPresets = c.perfLayoutPresets;

    dmxOuts.clear();
    for (const auto& o : c.outs)
        addDmxOut (o);
    // A file without outputs still leaves the universe with one, built from the defaults.
    if (dmxOuts.empty())
        addDmxOut (DmxOut());

    modPresets = c.modPresets;
    // A profile named "Default" must exist before one is activated, since DmxConfig starts with
    // that name as the current profile.
    if (std::none_of (modPresets.begin(), modPresets.end(), [] (const DmxChModPreset& p) { return p.name == "Default"; }))
        createNewModPreset ("Default");
    activateModPreset (c.currentModPreset, true);

    return c.hasPerfLayout;
}
