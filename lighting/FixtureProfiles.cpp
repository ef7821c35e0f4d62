/*
 * Patches fixture profiles from the library onto the channels of a lighting universe and takes
 * them off again. parseFixtureFile finds and reads a profile, parses it into channel blocks,
 * copies these to the channels and, when asked, adds a mapping whose heads calcHeads binds to the
 * channels just filled. Every refusal in it comes before the first write, so a refused profile
 * leaves channels and fixtures as they were. Channel numbers are 1-based, while indexes into
 * channels and arrays start at 0. The dimmable and blackout arrays are written under engineLock,
 * the channel parameters outside it.
 */
#include "lighting/DmxUniverse.h"
#include "lighting/DmxUserInterface.h"
#include "lighting/FixtureProfile.h"

#include "framework/files/BoundedRead.h"
#include "framework/files/SafeFiles.h"

#include <algorithm>
#include <cstdio>

// Zero-based channel indexes, rebuilt by GetNumSelCh as a snapshot, so they can lag behind the
// selected flags until its next call.
std::vector<int> selCh;

// Strict less-than, as std::stable_sort needs; mappings with the same first channel keep their
// order.
bool sortFixturesByCh (const DmxFixtureMapping& a, const DmxFixtureMapping& b)
{
    return a.firstCh < b.firstCh;
}

// Empties the list before looking at dmxu, so without a universe the result is 0 and no old
// selection remains.
int GetNumSelCh()
{
    selCh.clear();
    if (dmxu != nullptr)
        for (int i = 0; i < dmxu->numChannels(); ++i)
            if (dmxu->channels[(size_t) i]->selected)
                selCh.push_back (i);
    return (int) selCh.size();
}

// "Old/DmxLibrary/Par/P7.dmx" gives shownName "Par/P7.dmx" and that file under the current public
// folder, so a path saved with another library location still resolves. An empty File means
// refused: it does not exist as a file, so parseFixtureFile reports it as not found. shownName is
// set on refusal too, for that warning.
juce::File DmxUniverse::resolveProfileFile (const std::string& profilePath, std::string& shownName)
{
    // Profiles are read only from the library: the part of the path after its last "DmxLibrary".
    shownName = profilePath;
    const auto at = profilePath.rfind ("DmxLibrary");
    if (at == std::string::npos)
        return {};
    auto rest = profilePath.substr (at + std::string ("DmxLibrary").size());
    // If only slashes are left, find_first_not_of gives npos and the erase empties rest, which the
    // check below refuses.
    rest.erase (0, rest.find_first_not_of ('/'));
    shownName = rest;

    const auto library = getPublicDir().toStdString() + "/DmxLibrary";
    const auto path = library + "/" + rest;
    if (rest.empty() || ! isInsideFolder (path, library))
        return {};
    return juce::File (juce::String::fromUTF8 (path.c_str()));
}

namespace
{
// Leaves dimmable, blackout, discrete and the fixture name to the callers. It takes no lock; they
// call it before taking engineLock.
void resetChannel (DmxUniverse& u, int index, const std::string& name)
{
    auto* p = u.channels[(size_t) index];
    p->setChName (name);
    p->functionName.clear();
    p->profilePath.clear();
    p->setVals (plainValueLabels());
}
} // namespace

// Returns the number of channel blocks, or 0 when it refuses. With countOnly it returns before
// changing anything, and the count stops at one more than a universe holds. Without createFixture
// the channels are still filled and overlapped fixtures still removed, but no mapping is added.
int DmxUniverse::parseFixtureFile (std::string dispName, std::string profilePath, int startCh, bool createFixture,
                                   bool save, bool countOnly)
{
    const int n = numChannels();
    if (startCh < 1 || startCh > n)
        return 0;

    std::string shownName;
    const auto file = resolveProfileFile (profilePath, shownName);
    if (! file.existsAsFile())
    {
        dmxUserInterface().showWarning ("Fixture file not found!",
                                        "'" + juce::String::fromUTF8 (shownName.c_str()) + "' was not found in your fixture library.");
        return 0;
    }
    const auto read = readBoundedFile (file, file_kinds::fixtureProfile);
    if (! read.ok())
    {
        dmxUserInterface().showWarning ("Fixture file not read!", read.message);
        return 0;
    }
    const auto text = read.text().toStdString();
    if (text.empty())
        return 0;

    // A fixture's channels lie in one universe: one channel more than the universe has room for is
    // enough to tell that a profile does not fit (a count beyond one universe fits nowhere).
    constexpr int perUniverse = DmxChannelArrays::channelsPerUniverse;
    // With 512 channels per universe, startCh 510 leaves 512 - 509 = 3, so at most 4 blocks are
    // read and a fourth means refusal. startCh 513 begins the next universe and has room for 512.
    const int room = countOnly ? perUniverse : perUniverse - (startCh - 1) % perUniverse;
    const auto profile = parseFixtureProfileText (text, room + 1);
    for (const auto& problem : profile.problems)
        std::printf ("Fixture profile %s: %s\n", shownName.c_str(), problem.c_str());
    const int count = (int) profile.channels.size();
    if (countOnly)
        return count;
    if (count > room)
    {
        std::printf ("Fixture %s at channel %d not patched: its channels would run past the end of universe %d.\n",
                     dispName.c_str(), startCh, (startCh - 1) / perUniverse + 1);
        return 0;
    }
    // A new fixture is refused where the universe configuration could then outgrow its reader.
    if (createFixture)
        if (const auto why = configRoomRefusal (config_bytes::fixtureAtMost (profilePath, dispName, (size_t) std::max (count, 1)));
            why.isNotEmpty())
        {
            dmxUserInterface().showWarning ("Fixture not added", why);
            return 0;
        }

    // While no fixture is patched, unpatchFixturesAt leaves all channels dimmable; from the first
    // fixture on, a profile has to say so. This must run before the blocks are applied, or it
    // would wipe the flags they set.
    if (fixtures.empty())
    {
        for (int i = 0; i < n; ++i)
        {
            {
                const MeteredLock::ScopedHold sl (arrays->engineLock);
                arrays->dimmable[(size_t) i] = 0;
            }
            channels[(size_t) i]->dimmable = false;
        }
    }

    for (int b = 0; b < count; ++b)
    {
        const auto& block = profile.channels[(size_t) b];
        const auto k = (size_t) (startCh - 1 + b);
        auto* p = channels[k];
        p->profilePath = profilePath;
        p->setFixtureName (dispName);
        p->setChName ({});
        p->functionName = juce::String::fromUTF8 (block.functionName.c_str());
        // The flag is kept twice, in the array under the lock and in the channel parameter that
        // calcHeads reads, so both have to change together.
        if (block.dimmable.has_value())
        {
            const MeteredLock::ScopedHold sl (arrays->engineLock);
            arrays->dimmable[k] = *block.dimmable ? 1 : 0;
        }
        if (block.dimmable.has_value())
            p->dimmable = *block.dimmable;
        if (block.blackout.has_value())
        {
            const MeteredLock::ScopedHold sl (arrays->engineLock);
            arrays->blackout[k] = *block.blackout;
        }
        p->discrete = block.discrete;
        p->setVals (block.labels);
    }

    // Inclusive 1-based number: startCh 10 with 4 blocks gives 13.
    const int lastCh = startCh - 1 + count;
    channels[(size_t) (startCh - 1)]->setChName (dispName);

    // Fixtures the new one overlaps give up their channels: those outside the new range are reset.
    if (count > 0)
    {
        const auto overlaps = [&] (const DmxFixtureMapping& f) { return f.firstCh <= lastCh && startCh <= f.lastCh; };
        // A new fixture on 10..13 over an old one on 8..11 resets channels 8 and 9, leaves the new
        // settings in 10 and 11 and drops the old mapping. The mappings are erased after the loop
        // because it still reads their ranges.
        for (const auto& f : fixtures)
        {
            if (! overlaps (f))
                continue;
            for (int ch = std::max (f.firstCh, 1); ch <= std::min (f.lastCh, n); ++ch)
            {
                if (ch >= startCh && ch <= lastCh)
                    continue;
                resetChannel (*this, ch - 1, std::to_string (ch));
                const MeteredLock::ScopedHold sl (arrays->engineLock);
                arrays->dimmable[(size_t) (ch - 1)] = 0;
                arrays->blackout[(size_t) (ch - 1)] = -1;
            }
        }
        fixtures.erase (std::remove_if (fixtures.begin(), fixtures.end(), overlaps), fixtures.end());
    }

    if (createFixture)
    {
        DmxFixtureMapping f;
        f.owner = this;
        f.firstCh = startCh;
        f.lastCh = lastCh;
        f.profilePath = profilePath;
        f.dispName = dispName;
        // Needs owner and the range set, and the function names and dimmable flags already written
        // to the channels, because the heads are grouped from these.
        f.calcHeads();
        fixtures.push_back (std::move (f));
        std::stable_sort (fixtures.begin(), fixtures.end(), sortFixturesByCh);
        if (save)
            doSave();
    }
    return count;
}

// Removes each fixture whose range contains the 1-based channel ch and resets its channels. If no
// fixture is left, or there was none, every channel becomes dimmable, the state the first patched
// fixture ends.
void DmxUniverse::unpatchFixturesAt (int ch)
{
    const int n = numChannels();
    const auto makeAllDimmable = [this, n] {
        for (int i = 0; i < n; ++i)
        {
            {
                const MeteredLock::ScopedHold sl (arrays->engineLock);
                arrays->dimmable[(size_t) i] = 1;
            }
            channels[(size_t) i]->dimmable = true;
        }
    };
    if (fixtures.empty())
    {
        makeAllDimmable();
        return;
    }
    for (auto f = fixtures.begin(); f != fixtures.end();)
    {
        if (ch < f->firstCh || ch > f->lastCh)
        {
            ++f;
            continue;
        }
        for (int k = std::max (f->firstCh, 1); k <= std::min (f->lastCh, n); ++k)
        {
            resetChannel (*this, k - 1, std::to_string (k));
            auto* p = channels[(size_t) (k - 1)];
            p->setFixtureName ({});
            p->discrete = false;
            p->dimmable = false;
            const MeteredLock::ScopedHold sl (arrays->engineLock);
            arrays->dimmable[(size_t) (k - 1)] = 0;
            arrays->blackout[(size_t) (k - 1)] = -1;
        }
        f = fixtures.erase (f);
    }
    if (fixtures.empty())
        makeAllDimmable();
}

// Builds the grouping input from the channels themselves, not from the profile, so it must run
// after they are filled. Without an owner it does nothing.
void DmxFixtureMapping::calcHeads()
{
    if (owner == nullptr)
        return;
    const int first = std::max (firstCh, 1), last = std::min (lastCh, owner->numChannels());
    std::vector<HeadChannelInfo> info;
    for (int ch = first; ch <= last; ++ch)
    {
        const auto* p = owner->channels[(size_t) (ch - 1)];
        info.push_back ({ p->functionName.toStdString(), p->dimmable });
    }
    const auto sets = groupChannelsIntoHeads (info);

    // Offsets count from first: with first 10, offset 2 is channel 12, at index 11. A negative
    // offset gives null, so a head without that function holds no channel for it.
    const auto at = [&] (int offset) { return offset < 0 ? nullptr : owner->channels[(size_t) (first - 1 + offset)]; };
    const auto bind = [&] (DmxFixtureHead& h, const HeadChannelSet& s) {
        h.dimmerCh = at (s.dimmer);
        h.panCh = at (s.pan);
        h.tiltCh = at (s.tilt);
        h.redCh = at (s.red);
        h.greenCh = at (s.green);
        h.blueCh = at (s.blue);
        h.amberCh = at (s.amber);
        h.whiteCh = at (s.white);
        h.colourCh = at (s.colour);
    };

    // A mapping without heads gets one per set. Otherwise sets and heads are paired by position up
    // to the shorter list, and surplus heads are not touched.
    if (heads.empty())
    {
        for (const auto& s : sets)
            bind (addHead(), s);
        return;
    }
    // Heads read from the configuration keep their layout; only their channels are bound.
    for (size_t i = 0; i < std::min (heads.size(), sets.size()); ++i)
        bind (heads[i], sets[i]);
}
