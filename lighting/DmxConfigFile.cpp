/*
 * Turns a universe configuration into XML text and back, and computes upper bounds for the size of
 * that text. Reading ends in readDmxConfigTree, which fills the configuration section by section
 * and leaves the defaults where a section is missing. Patches and fixtures that need more
 * universes than are in use stay as XML elements, and writeDmxConfig puts them back among the
 * others, so saving with fewer universes does not lose them. The writer, the reader and the size
 * functions name the same tags and attributes separately, so a new attribute has to be added in
 * all three.
 */
#include "lighting/DmxConfigFile.h"

#include "lighting/DmxChannelArrays.h"

#include "framework/files/BoundedRead.h"
#include "framework/text/NumberText.h"
#include "framework/presets/PresetFile.h"
#include "framework/text/WrappedXml.h"
#include "framework/text/XmlBytes.h"
#include "framework/text/XmlLists.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <map>
#include <string_view>
#include <unordered_map>

//==============================================================================
// Value texts

juce::String configRealText (double value)
{
    // Infinity and NaN have no text the reader could rely on and are stored as 0.0.
    if (! std::isfinite (value))
        value = 0.0;
    // Whole numbers get one decimal, so 3 becomes "3.0", where the shortest form below would be
    // "3". From 1e15 on they take the shortest form too, which may use an exponent.
    if (value == std::trunc (value) && std::abs (value) < 1.0e15)
        return juce::String (value, 1);
    char text[64];
    // Gives the shortest text that reads back as the same double, with a point whatever the
    // locale. That takes at most 24 characters, so the buffer always suffices and the error code
    // is not tested. A float arrives widened: 0.1f is written as 0.10000000149011612.
    const auto r = std::to_chars (text, text + sizeof (text), value);
    return juce::String (text, (size_t) (r.ptr - text));
}

int configInt (const juce::String& text)
{
    return textToInt (text.toRawUTF8());
}

double configReal (const juce::String& text)
{
    return textToReal (text.toRawUTF8());
}

bool configBool (const juce::String& text)
{
    // Only the first character after leading white space counts: "true", "Yes" and "1" are true,
    // while "on", "2" and an empty text are false.
    const auto c = text.trimStart()[0];
    return c == '1' || c == 't' || c == 'T' || c == 'y' || c == 'Y';
}

//==============================================================================
// Writing

namespace
{
juce::String text (const std::string& s)
{
    return juce::String::fromUTF8 (s.data(), (int) s.size());
}

void setReal (juce::XmlElement& e, const char* name, double v)
{
    e.setAttribute (name, configRealText (v));
}

// Written as "1" or "0", the two texts on which readFlag and readBool agree.
void setFlag (juce::XmlElement& e, const char* name, bool v)
{
    e.setAttribute (name, v ? "1" : "0");
}

// The attribute names must match those in readHead, and headAtMost must count each of them, or a
// stored head loses a value or outgrows its bound.
void writeHead (juce::XmlElement& e, const DmxFixtureHead& h)
{
    setReal (e, "xpos", h.xpos);
    setReal (e, "ypos", h.ypos);
    setReal (e, "sz", h.sz);
    setReal (e, "scale", h.scale);
    e.setAttribute ("showLbl", h.showLbl);
    setReal (e, "beamHue", h.beamHue);
    setReal (e, "beamSat", h.beamSat);
    setReal (e, "beamDist", h.beamDist);
    setReal (e, "beamDir", h.beamDir);
    setReal (e, "beamWidth", h.beamWidth);
    setReal (e, "panRange", h.panRange);
    setReal (e, "tiltRange", h.tiltRange);
    setReal (e, "orientX", h.orientX);
    setReal (e, "orientY", h.orientY);
    setReal (e, "orientZ", h.orientZ);
    setFlag (e, "panRev", h.panRev);
    setFlag (e, "tiltRev", h.tiltRev);
    setFlag (e, "movingYoke", h.movingYoke);
}

void writeChMod (juce::XmlElement& e, int channel, const DmxChMod& m)
{
    e.setAttribute ("chNum", channel);
    setFlag (e, "overrideOn", m.overrideOn);
    e.setAttribute ("overrideVal", m.overrideVal);
    setReal (e, "skew", m.range.skew);
    // Both limits go through the real format, so 255 is stored as "255.0". The reader takes them
    // back with configInt, and profileEntryAtMost allows for the two extra characters.
    setReal (e, "minVal", m.minVal);
    setReal (e, "maxVal", m.maxVal);
    setReal (e, "scale", m.scale);
    setFlag (e, "symmetric", m.range.symmetricSkew);
    // The shift is stored as well, so that a save keeps it; files without it read 0.
    setReal (e, "shift", m.shift);
}
} // namespace

std::unique_ptr<juce::XmlElement> fixtureElement (const DmxFixtureMapping& f)
{
    auto e = std::make_unique<juce::XmlElement> ("DmxFixture");
    // The attribute "name" holds the path of the profile; the name shown to the user is in "disp".
    e->setAttribute ("name", text (f.profilePath));
    e->setAttribute ("disp", text (f.dispName));
    e->setAttribute ("from", f.firstCh);
    e->setAttribute ("to", f.lastCh);
    e->setAttribute ("colour", f.colour);
    for (const auto& h : f.heads)
        writeHead (*e->createNewChildElement ("DmxHead"), h);
    return e;
}

juce::String writeDmxConfig (const DmxConfig& c)
{
    // Every list is built without a search per item (framework/text/XmlLists.h): a universe configuration
    // holds thousands of patches, fixtures, assignments and profile entries, and the performance
    // panel thousands of attributes.
    juce::XmlElement root ("DmxUniverse");
    // The appenders of the sections below sit in blocks of their own, so that each is finished
    // before the next section is created.
    XmlChildAppender sections (root);

    {
        XmlChildAppender patches (sections.create ("DmxPatches"));
        for (const auto& p : c.patches)
        {
            auto& e = patches.create ("DmxPatch");
            e.setAttribute ("startFader", p.startFader);
            e.setAttribute ("endFader", p.endFader);
            e.setAttribute ("targetCh", p.targetCh);
        }
        // Kept patches follow the fitting ones, whatever their places in the file were. They are
        // copied because the configuration is constant here and the tree needs elements of its
        // own.
        for (const auto& kept : c.keptPatches)
            patches.add (std::make_unique<juce::XmlElement> (kept));
    }

    // Patched and kept fixtures in the order of their first channels (patched ones first where
    // they start alike); those no count can patch last, in their order, so that the next read meets
    // them after the fixtures whose channels they met.
    std::vector<std::pair<int, size_t>> order;   // first channel, index (kept ones after the patched)
    // One index covers both lists: with 3 patched fixtures, index 4 means the second kept one. The
    // loop that writes them subtracts the number of patched fixtures again.
    for (size_t i = 0; i < c.fixtures.size(); ++i)
        order.emplace_back (c.fixtures[i].firstCh, i);
    // INT_MAX sorts a fixture that no count can patch behind all channel numbers. A hidden one
    // keeps its place by its first channel, so it lies where it belongs once more universes are in
    // use.
    for (size_t i = 0; i < c.keptFixtures.size(); ++i)
        order.emplace_back (c.keptFixtures[i].hidden ? c.keptFixtures[i].firstCh : INT_MAX, c.fixtures.size() + i);
    // The sort must be stable: among equal first channels, and among all entries at INT_MAX, the
    // order in which they were added above has to survive.
    std::stable_sort (order.begin(), order.end(), [] (const auto& a, const auto& b) { return a.first < b.first; });

    {
        XmlChildAppender fixtures (sections.create ("DmxFixtures"));
        for (const auto& [first, index] : order)
        {
            if (index >= c.fixtures.size())
                fixtures.add (std::make_unique<juce::XmlElement> (c.keptFixtures[index - c.fixtures.size()].element));
            else
                fixtures.add (fixtureElement (c.fixtures[index]));
        }
    }

    {
        XmlChildAppender midi (sections.create ("MidiAssignments"));
        for (const auto& m : c.midiAssignments)
        {
            auto& e = midi.create ("Param");
            e.setAttribute ("name", text (m.name));
            // The controller number is stored under "val"; the reader takes it from there by
            // position in the initialiser.
            e.setAttribute ("val", m.controller);
            e.setAttribute ("nrpn", m.nrpn);
            e.setAttribute ("channel", m.channel);
        }
        for (const auto& kept : c.keptAssignments)
            midi.add (std::make_unique<juce::XmlElement> (kept));
    }

    // The four names stand in the order of projectedArea, x, y, width and height, and the reader
    // walks the same order.
    auto& window = sections.create ("FxWindow");
    const char* areaNames[] = { "x", "y", "w", "h" };
    for (int i = 0; i < 4; ++i)
        setReal (window, areaNames[i], c.projectedArea[i]);

    XmlAttributeList perf { { "numButtons", juce::String ((int) c.perfLayoutBanks.size()) } };
    // The bank list sets the number of buttons. A button without a preset gets an empty "p"
    // attribute, and presets beyond the last bank are not written. Two banks give numButtons 2
    // with b0, p0, b1 and p1.
    for (size_t i = 0; i < c.perfLayoutBanks.size(); ++i)
    {
        perf.emplace_back ("b" + juce::String ((int) i), text (c.perfLayoutBanks[i]));
        perf.emplace_back ("p" + juce::String ((int) i), i < c.perfLayoutPresets.size() ? text (c.perfLayoutPresets[i]) : juce::String());
    }
    sections.add (elementWithAttributes ("FxPerfPanel", perf));

    {
        XmlChildAppender outs (sections.create ("DmxOuts"));
        for (const auto& o : c.outs)
        {
            // All nine attributes are written whatever the kind of output, so settings that the
            // present kind may not need also survive a save.
            auto& e = outs.create ("DmxOut");
            setFlag (e, "isArtnet", o.isArtnet);
            setFlag (e, "isOpenBox", o.isOpenBox);
            e.setAttribute ("universeMask", o.universeMask);
            e.setAttribute ("hwSerial", o.hwSerial);
            setFlag (e, "broadcast", o.broadcast);
            e.setAttribute ("ipAddress", o.ipAddress);
            e.setAttribute ("net", o.net);
            e.setAttribute ("subnet", o.subnet);
            e.setAttribute ("universe", o.universe);
        }
    }

    {
        auto& profiles = sections.create ("DmxChModPresets");
        profiles.setAttribute ("currentPreset", text (c.currentModPreset));
        XmlChildAppender presets (profiles);
        for (const auto& p : c.modPresets)
        {
            // A preset without any modified channel is still written as an empty element, so its
            // name is not lost.
            auto& e = presets.create ("DmxChMods");
            e.setAttribute ("name", text (p.name));
            XmlChildAppender entries (e);
            for (const auto& [channel, mod] : p.chMods)
                if (mod.modified)
                    writeChMod (entries.create ("DmxChMod"), channel, mod);
        }
    }

    // The appender for the sections is still alive when the text is made, so it has to be finished
    // by hand first.
    sections.finish();
    return xmlDocumentText (root, true);
}

//==============================================================================
// Reading

namespace
{
// Element tags are matched without regard to case.
const juce::XmlElement* section (const juce::XmlElement& parent, const char* tag)
{
    // The first match wins; a second section with the same tag is ignored.
    for (auto* e : parent.getChildIterator())
        if (e->getTagName().equalsIgnoreCase (tag))
            return e;
    return nullptr;
}

template <typename Visit>
void forEachChild (const juce::XmlElement* parent, const char* tag, Visit visit)
{
    // A missing section comes in as null from section() and simply means no visits, so callers can
    // pass that result on without a test.
    if (parent == nullptr)
        return;
    for (auto* e : parent->getChildIterator())
        if (e->getTagName().equalsIgnoreCase (tag))
            visit (*e);
}

std::string str (const juce::XmlElement& e, const char* name)
{
    return e.getStringAttribute (name).toStdString();
}

// An absent attribute leaves the field as it was, so the defaults of the structures hold for files
// that lack it. The three readers below work in the same way.
void readInt (const juce::XmlElement& e, const char* name, int& field)
{
    if (e.hasAttribute (name))
        field = configInt (e.getStringAttribute (name));
}

void readFlag (const juce::XmlElement& e, const char* name, bool& field)
{
    // Any number other than 0 counts as true here, so "2" is true. readBool looks at the first
    // character instead and takes "2" as false, so the two are not interchangeable.
    if (e.hasAttribute (name))
        field = configInt (e.getStringAttribute (name)) != 0;
}

void readBool (const juce::XmlElement& e, const char* name, bool& field)
{
    if (e.hasAttribute (name))
        field = configBool (e.getStringAttribute (name));
}

void readReal (const juce::XmlElement& e, const char* name, float& field)
{
    if (e.hasAttribute (name))
        field = (float) configReal (e.getStringAttribute (name));
}

DmxFixtureHead readHead (const juce::XmlElement& e, int firstCh)
{
    // The head starts with the defaults for the fixture's first channel, and the attributes found
    // then replace them one by one.
    DmxFixtureHead h (firstCh);
    readReal (e, "xpos", h.xpos);
    readReal (e, "ypos", h.ypos);
    readReal (e, "sz", h.sz);
    readReal (e, "scale", h.scale);
    readInt (e, "showLbl", h.showLbl);
    readReal (e, "beamHue", h.beamHue);
    readReal (e, "beamSat", h.beamSat);
    readReal (e, "beamDist", h.beamDist);
    readReal (e, "beamDir", h.beamDir);
    readReal (e, "beamWidth", h.beamWidth);
    readReal (e, "panRange", h.panRange);
    readReal (e, "tiltRange", h.tiltRange);
    readReal (e, "orientX", h.orientX);
    readReal (e, "orientY", h.orientY);
    readReal (e, "orientZ", h.orientZ);
    readBool (e, "panRev", h.panRev);
    readBool (e, "tiltRev", h.tiltRev);
    readBool (e, "movingYoke", h.movingYoke);
    // The limits come after reading, so they hold for stored values and defaults alike: an xpos of
    // 1.2 becomes 0.95. Position and scale are the only fields limited here.
    h.xpos = std::clamp (h.xpos, 0.0f, 0.95f);
    h.ypos = std::clamp (h.ypos, 0.0f, 0.95f);
    h.scale = std::clamp (h.scale, 0.2f, 4.0f);
    return h;
}

DmxChMod readChMod (const juce::XmlElement& e)
{
    DmxChMod m;
    readFlag (e, "overrideOn", m.overrideOn);
    readInt (e, "overrideVal", m.overrideVal);
    if (e.hasAttribute ("skew"))
    {
        // A curve needs a positive skew; anything else would make the output undefined.
        const double skew = configReal (e.getStringAttribute ("skew"));
        // Written as a test for what is accepted, it also turns away NaN, and the default skew
        // stays.
        if (skew > 0.0)
            m.range.skew = skew;
    }
    if (e.hasAttribute ("minVal"))
        m.minVal = configInt (e.getStringAttribute ("minVal"));
    if (e.hasAttribute ("maxVal"))
        m.maxVal = configInt (e.getStringAttribute ("maxVal"));
    if (e.hasAttribute ("scale"))
        m.scale = configReal (e.getStringAttribute ("scale"));
    readFlag (e, "symmetric", m.range.symmetricSkew);
    if (e.hasAttribute ("shift"))
        m.shift = configReal (e.getStringAttribute ("shift"));
    // Has to come last, when all fields are in place. writeDmxConfig skips entries whose modified
    // flag is off, so with a stale flag the entry would vanish at the next save.
    m.updateModified();
    return m;
}

// Why a stored fixture cannot be patched whatever the universe count; empty when it can.
juce::String impossibleFixtureReason (int first, int last, int universeChannels)
{
    constexpr int allChannels = DmxChannelArrays::maxUniverses * DmxChannelArrays::channelsPerUniverse;
    // The range of the first channel is tested before anything else, so the divisions further down
    // work on positive channel numbers.
    if (first < 1 || first > allChannels)
        return "its first channel " + juce::String (first) + " lies outside the " + juce::String (allChannels) + " channels of 16 universes";
    if (last < first)
        return "its last channel " + juce::String (last) + " comes before its first " + juce::String (first);
    if (last > allChannels)
        return "its last channel " + juce::String (last) + " lies outside the " + juce::String (allChannels) + " channels of 16 universes";
    // Channel numbers start at 1, hence the subtraction before the division. With 512 channels per
    // universe, 510 to 515 gives 509 / 512 = 0 and 514 / 512 = 1, so the fixture runs past the end
    // of universe 1, while 513 to 515 lies wholly in universe 2.
    if ((first - 1) / universeChannels != (last - 1) / universeChannels)
        return "it runs past the end of universe " + juce::String ((first - 1) / universeChannels + 1);
    return {};
}

// The channels of the fixtures patched so far, which never meet, by their first channels: which of
// them a fixture's channels meet is found among those alone (a file may hold many thousands).
class PatchedSpans
{
public:
    // The caller adds a fixture only after firstMet has found nothing, which keeps the spans
    // apart. Two of them can then never share a first channel, so the map loses none.
    void add (int firstCh, size_t index) { byFirst.emplace (firstCh, index); }

    // The one patched earliest among those the channels first..last meet, or -1.
    int firstMet (int first, int last, const std::vector<DmxFixtureMapping>& fixtures) const
    {
        int earliest = -1;
        // Starts behind the last span that begins at or before the channel last and walks
        // backwards. With 11-20 patched as number 0 and 1-10 as number 1, asking for 8 to 12 meets
        // both and returns 0, the one patched first.
        for (auto it = byFirst.upper_bound (last); it != byFirst.begin();)
        {
            --it;
            // As the spans do not overlap, those further back end even earlier, so the first one
            // that ends before the channel first ends the search.
            if (fixtures[it->second].lastCh < first)
                break;
            if (earliest < 0 || (int) it->second < earliest)
                earliest = (int) it->second;
        }
        return earliest;
    }

private:
    std::map<int, size_t> byFirst;
};

// A stored path that runs through a folder "LUMOR" continues from "DmxLibrary" below the public
// folder (the public folder itself when it names no library).
std::string relocateProfilePath (const std::string& path, const juce::String& publicDir)
{
    // The letters are looked for anywhere in the path, with regard to case. A path without them is
    // returned as it is.
    if (path.find ("LUMOR") == std::string::npos)
        return path;
    const auto at = path.find ("DmxLibrary");
    // The tail is joined without a separator, so publicDir has to end with one: "/pub/" and
    // "DmxLibrary/a.xml" give "/pub/DmxLibrary/a.xml".
    return publicDir.toStdString() + (at == std::string::npos ? std::string() : path.substr (at));
}
} // namespace

std::vector<int> matchMidiAssignments (const std::vector<DmxMidiAssignment>& stored, const std::vector<std::string>& paramNames)
{
    // -1 stands for a stored assignment that finds no parameter, and stays in the result as such.
    std::vector<int> target (stored.size(), -1);
    std::vector<bool> taken (paramNames.size(), false);
    // First pass: names that agree at the same position are paired before anything else, so an
    // unchanged list maps onto itself even when names occur more than once.
    for (size_t i = 0; i < stored.size() && i < paramNames.size(); ++i)
        if (stored[i].name == paramNames[i])
        {
            target[i] = (int) i;
            taken[i] = true;
        }
    // Second pass: the parameters still free, grouped by name in their own order. The keys are
    // views into paramNames, which stays unchanged for the whole function.
    std::unordered_map<std::string_view, std::vector<int>> byName;
    for (size_t k = 0; k < paramNames.size(); ++k)
        if (! taken[k])
            byName[paramNames[k]].push_back ((int) k);
    for (size_t i = 0; i < stored.size(); ++i)
    {
        if (target[i] >= 0)
            continue;
        const auto found = byName.find (stored[i].name);
        if (found == byName.end())
            continue;
        // Each parameter is given away once, the lowest free index first. Stored A, B, A against
        // parameters A, A, B gives 0 for the first in the first pass, then 2 for B and 1 for the
        // second A.
        for (const int k : found->second)
            if (! taken[(size_t) k])
            {
                target[i] = k;
                taken[(size_t) k] = true;
                break;
            }
    }
    return target;
}

bool isHiddenChannelName (const std::string& name, int numUniverses)
{
    const auto colon = name.find (':');
    if (colon == std::string::npos)
        return false;
    int universe = 0, channel = 0;
    // A part that holds no number leaves its variable at 0, and the range tests below then fail.
    std::from_chars (name.data(), name.data() + colon, universe);
    std::from_chars (name.data() + colon + 1, name.data() + name.size(), channel);
    // Only the names the universe gives its channels ("2:89"), nothing spelt otherwise.
    return universe > numUniverses && universe <= DmxChannelArrays::maxUniverses && channel >= 1
           && channel <= DmxChannelArrays::channelsPerUniverse && name == std::to_string (universe) + ":" + std::to_string (channel);
}

juce::String fixtureSpanText (int firstCh, int lastCh)
{
    const auto place = [] (int ch) {
        // Turns a global channel into universe and channel, both counted from 1: with 512 channels
        // per universe, 513 becomes "U2:1", and 513 to 520 reads "U2:1 to U2:8".
        return "U" + juce::String ((ch - 1) / DmxChannelArrays::channelsPerUniverse + 1) + ":"
               + juce::String ((ch - 1) % DmxChannelArrays::channelsPerUniverse + 1);
    };
    return firstCh == lastCh ? place (firstCh) : place (firstCh) + " to " + place (lastCh);
}

DmxConfigReadResult readDmxConfig (const juce::String& fileText, int n, const juce::String& publicDir)
{
    // The parsed tree is a temporary that lives until the call returns. That is enough, because
    // the result holds copies of the elements it keeps.
    return readDmxConfigTree (parseWrappedXml (fileText).get(), n, publicDir);
}

juce::String dmxConfigWhyNotRead (const juce::File& file, int numChannels)
{
    auto read = readBoundedFile (file, file_kinds::universeConfiguration);
    const auto xml = readXmlOfFile (read, file, file_kinds::universeConfiguration, XmlForm::wrapped);
    if (read.outcome == BoundedRead::Outcome::refused)
        return read.reason;
    // Runs the whole reader but uses only its verdict, so no public folder is needed. An empty
    // answer means that the file can be read.
    return readDmxConfigTree (xml.root.get(), numChannels, {}).readable ? juce::String() : xmlFileNotOfItsKind (xml, kNoConfigurationElement);
}

DmxConfigReadResult readDmxConfigTree (const juce::XmlElement* wrapped, int n, const juce::String& publicDir)
{
    DmxConfigReadResult result;
    auto& c = result.config;

    const juce::XmlElement* config = nullptr;
    if (wrapped != nullptr)
    {
        // The configuration is looked for among the children of the given element, so the caller
        // has to pass the wrapper and not the configuration itself. Finding the element is enough
        // for readable, even when it is empty.
        config = section (*wrapped, "DmxUniverse");
        result.readable = config != nullptr;
    }
    if (config == nullptr)
        return result;

    forEachChild (section (*config, "DmxPatches"), "DmxPatch", [&] (const juce::XmlElement& e) {
        DmxChannelPatch p;
        p.startFader = configInt (e.getStringAttribute ("startFader"));
        p.endFader = configInt (e.getStringAttribute ("endFader"));
        p.targetCh = configInt (e.getStringAttribute ("targetCh"));
        const auto inRange = [] (int ch, int last) { return ch >= 1 && ch <= last; };
        // An end fader of -1 marks a single channel and needs no range of its own; the other
        // numbers must lie within 1 and the given last channel.
        const auto fits = [&] (int last) {
            return inRange (p.startFader, last) && inRange (p.targetCh, last) && (p.endFader == -1 || inRange (p.endFader, last));
        };
        // There are three outcomes. With n = 1024 and 512 channels in each of 16 universes, a
        // target of 1000 is patched, one of 1500 is kept as an element for a larger count, and one
        // of 9000 is dropped.
        if (fits (n))
            c.patches.push_back (p);
        else if (fits (DmxChannelArrays::maxUniverses * DmxChannelArrays::channelsPerUniverse))
            c.keptPatches.push_back (e);
    });

    PatchedSpans patchedByFirstChannel;
    forEachChild (section (*config, "DmxFixtures"), "DmxFixture", [&] (const juce::XmlElement& e) {
        DmxFixtureMapping f;
        f.profilePath = relocateProfilePath (str (e, "name"), publicDir);
        f.dispName = str (e, "disp");
        f.firstCh = configInt (e.getStringAttribute ("from"));
        f.lastCh = configInt (e.getStringAttribute ("to"));
        // Messages name a fixture by its display name or, when that is empty, by the last part of
        // its profile path.
        const auto shownName = [&] {
            const auto name = juce::String::fromUTF8 (f.dispName.c_str());
            return "\"" + (name.isNotEmpty() ? name : juce::String::fromUTF8 (f.profilePath.c_str()).fromLastOccurrenceOf ("/", false, false)) + "\"";
        };
        const auto keep = [&] (bool hidden, const juce::String& why) {
            // The element is kept as the file had it, including the path before it was relocated.
            // An empty reason adds no warning, so fixtures that are merely hidden are kept
            // silently.
            c.keptFixtures.push_back ({ e, f.firstCh, hidden });
            if (why.isNotEmpty())
                c.warnings.push_back ("The fixture " + shownName() + " (from " + juce::String (f.firstCh) + " to "
                                      + juce::String (f.lastCh) + "): " + why + ".");
        };
        // The order of the three tests matters: a fixture that no count can hold is reported even
        // if it also lies beyond n, and a hidden one is not compared with the patched ones.
        if (const auto why = impossibleFixtureReason (f.firstCh, f.lastCh, DmxChannelArrays::channelsPerUniverse); why.isNotEmpty())
            return keep (false, why);
        if (f.lastCh > n)
            return keep (true, {});
        // The fixture that stands earlier in the file gets the channels; the later one is kept
        // with a warning that names the one it meets.
        if (const auto met = patchedByFirstChannel.firstMet (f.firstCh, f.lastCh, c.fixtures); met >= 0)
        {
            const auto& other = c.fixtures[(size_t) met];
            const auto name = juce::String::fromUTF8 ((other.dispName.empty() ? other.profilePath : other.dispName).c_str());
            return keep (false, "its channels " + fixtureSpanText (f.firstCh, f.lastCh) + " meet those of \"" + name + "\" ("
                                    + fixtureSpanText (other.firstCh, other.lastCh) + ")");
        }
        // Colour and heads are read only for fixtures that get patched; the kept ones carry them
        // inside their element.
        readInt (e, "colour", f.colour);
        forEachChild (&e, "DmxHead", [&] (const juce::XmlElement& h) { f.heads.push_back (readHead (h, f.firstCh)); });
        // Must come before push_back: the size is then the index the fixture is about to get, and
        // f has not been moved from yet.
        patchedByFirstChannel.add (f.firstCh, c.fixtures.size());
        c.fixtures.push_back (std::move (f));
    });

    forEachChild (section (*config, "MidiAssignments"), "Param", [&] (const juce::XmlElement& e) {
        c.midiAssignments.push_back ({ str (e, "name"), configInt (e.getStringAttribute ("val")),
                                       configInt (e.getStringAttribute ("nrpn")),
                                       configInt (e.getStringAttribute ("channel")) });
        // Added along with the parsed assignment, so that the same index in both lists means the
        // same entry of the file.
        c.assignmentElements.push_back (e);
    });

    if (auto* window = section (*config, "FxWindow"))
    {
        const char* areaNames[] = { "x", "y", "w", "h" };
        for (int i = 0; i < 4; ++i)
            if ((c.projectedAreaRead[i] = window->hasAttribute (areaNames[i])))
                c.projectedArea[i] = (float) configReal (window->getStringAttribute (areaNames[i]));
    }

    if (auto* perf = section (*config, "FxPerfPanel"); perf != nullptr && perf->hasAttribute ("numButtons"))
    {
        c.hasPerfLayout = true;
        // The count comes from the file and is limited before it drives the loop. A negative one
        // becomes 0, which still counts as a layout, but one without buttons.
        const int count = std::clamp (configInt (perf->getStringAttribute ("numButtons")), 0, maxPerfButtons);
        const XmlAttributeIndex buttons (*perf); // thousands of names asked of one element
        for (int i = 0; i < count; ++i)
        {
            // Both lists grow together, so after reading they have the same length.
            c.perfLayoutBanks.push_back (buttons.get ("b" + juce::String (i)).toStdString());
            c.perfLayoutPresets.push_back (buttons.get ("p" + juce::String (i)).toStdString());
        }
    }

    forEachChild (section (*config, "DmxOuts"), "DmxOut", [&] (const juce::XmlElement& e) {
        DmxOut o;
        readFlag (e, "isArtnet", o.isArtnet);
        readFlag (e, "isOpenBox", o.isOpenBox);
        readInt (e, "universeMask", o.universeMask);
        // Passing the present value as the fallback has the same effect as the read functions:
        // without the attribute the default stays.
        o.hwSerial = e.getStringAttribute ("hwSerial", o.hwSerial);
        readFlag (e, "broadcast", o.broadcast);
        o.ipAddress = e.getStringAttribute ("ipAddress", o.ipAddress);
        readInt (e, "net", o.net);
        readInt (e, "subnet", o.subnet);
        readInt (e, "universe", o.universe);
        c.outs.push_back (o);
    });

    if (auto* profiles = section (*config, "DmxChModPresets"))
    {
        // Set even when the section holds no presets, so that an empty list can be told from a
        // file without the section.
        c.hasModPresets = true;
        c.currentModPreset = profiles->getStringAttribute ("currentPreset", "Default").toStdString();
        forEachChild (profiles, "DmxChMods", [&] (const juce::XmlElement& e) {
            DmxChModPreset p;
            p.name = str (e, "name");
            forEachChild (&e, "DmxChMod", [&] (const juce::XmlElement& m) {
                const int channel = m.hasAttribute ("chNum") ? configInt (m.getStringAttribute ("chNum")) : -1;
                p.setChMod (channel, readChMod (m));
            });
            c.modPresets.push_back (std::move (p));
        });
    }
    return result;
}

//==============================================================================
// Sizes

namespace
{
using xml_bytes::ElementStart;
using xml_bytes::escapedUtf8;
constexpr auto longestInt = xml_bytes::longestInt;
constexpr auto longestReal = xml_bytes::longestReal;
constexpr auto longestFlag = xml_bytes::longestFlag;

size_t headAtMost()
{
    // The first number grows by 2 with each level of nesting: 0 for the root, 2 for a section, 4
    // for its entries and 6 for their children, as here.
    ElementStart e (6, "DmxHead");
    for (auto* real : { "xpos", "ypos", "sz", "scale" })
        e.attribute (real, longestReal);
    e.attribute ("showLbl", longestInt);
    for (auto* real : { "beamHue", "beamSat", "beamDist", "beamDir", "beamWidth", "panRange", "tiltRange", "orientX", "orientY", "orientZ" })
        e.attribute (real, longestReal);
    for (auto* flag : { "panRev", "tiltRev", "movingYoke" })
        e.attribute (flag, longestFlag);
    return e.empty();
}

size_t profileEntryAtMost (size_t channelText)
{
    ElementStart e (6, "DmxChMod");
    e.attribute ("chNum", channelText).attribute ("overrideOn", longestFlag).attribute ("overrideVal", longestInt);
    // The 2 added to both limits is the ".0" that configRealText puts behind a whole number.
    e.attribute ("skew", longestReal).attribute ("minVal", longestInt + 2).attribute ("maxVal", longestInt + 2);
    e.attribute ("scale", longestReal).attribute ("symmetric", longestFlag).attribute ("shift", longestReal);
    return e.empty();
}

} // namespace

namespace config_bytes
{
size_t patchAtMost()
{
    return ElementStart (4, "DmxPatch").attribute ("startFader", longestInt).attribute ("endFader", longestInt)
        .attribute ("targetCh", longestInt).empty();
}

size_t fixtureAtMost (const std::string& profilePath, const std::string& dispName, size_t heads)
{
    ElementStart e (4, "DmxFixture");
    e.attribute ("name", escapedUtf8 (profilePath)).attribute ("disp", escapedUtf8 (dispName));
    e.attribute ("from", longestInt).attribute ("to", longestInt).attribute ("colour", longestInt);
    // Without heads the element closes in its own tag; with them it needs a closing tag as well,
    // which withChildren adds to the size of the children.
    return heads == 0 ? e.empty() : e.withChildren (heads * headAtMost());
}

size_t assignmentAtMost (const juce::String& name)
{
    return ElementStart (4, "Param").attribute ("name", xml_bytes::escaped (name)).attribute ("val", longestInt)
        .attribute ("nrpn", longestInt).attribute ("channel", longestInt).empty();
}

size_t outputAtMost (const DmxOut& o)
{
    ElementStart e (4, "DmxOut");
    e.attribute ("isArtnet", longestFlag).attribute ("isOpenBox", longestFlag).attribute ("universeMask", longestInt);
    // Takes the larger of the present text and a full-length one, so that the bound still holds
    // after the serial or the address is changed within those lengths. For the address, four
    // numbers of three digits and three dots make 15.
    e.attribute ("hwSerial", std::max (xml_bytes::escaped (o.hwSerial), (size_t) maxSerialLength * 10));
    e.attribute ("broadcast", longestFlag).attribute ("ipAddress", std::max (xml_bytes::escaped (o.ipAddress), (size_t) 15));
    e.attribute ("net", longestInt).attribute ("subnet", longestInt).attribute ("universe", longestInt);
    return e.empty();
}

size_t perfLayoutAtMost (const std::vector<std::string>& banks, const std::vector<std::string>& presets, size_t buttons)
{
    ElementStart e (2, "FxPerfPanel");
    e.attribute ("numButtons", longestInt);
    const auto nameAt = [] (const std::vector<std::string>& names, size_t i) {
        // Each name is counted with at least the longest file name, so that giving a button
        // another bank or preset of that length stays within the bound. A button beyond the end of
        // a list counts the same way.
        return std::max (i < names.size() ? escapedUtf8 (names[i]) : 0, xml_bytes::longestFileName);
    };
    // Runs to the largest of the three counts, so neither a list longer than the number of buttons
    // nor a layout about to grow is counted short.
    for (size_t i = 0; i < std::max ({ buttons, banks.size(), presets.size() }); ++i)
    {
        // The attribute name is one letter and the digits of the index: "b7" takes 2 characters,
        // "b12" takes 3.
        const auto number = std::to_string (i).size();
        e.attribute (1 + number, nameAt (banks, i)).attribute (1 + number, nameAt (presets, i));
    }
    return e.empty();
}

size_t profileAtMost (const std::string& name, size_t entriesOutside)
{
    constexpr size_t channels = DmxChannelArrays::maxUniverses * DmxChannelArrays::channelsPerUniverse;
    const auto start = ElementStart (4, "DmxChMods").attribute ("name", escapedUtf8 (name));
    // Counts a full entry for each channel of all universes, whose numbers need at most 4 digits
    // (8192 for 16 times 512). Entries with other channel numbers are counted separately with the
    // longest integer.
    return start.withChildren (channels * profileEntryAtMost (4) + entriesOutside * profileEntryAtMost (longestInt));
}

size_t frameAtMost (const std::string& currentModPreset)
{
    // The declaration and an empty line, the root's and the sections' tags at their longest (each
    // section written with children), the projected area, and the profiles' section with its name.
    const auto declaration = std::strlen ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + 2 * xml_bytes::newLine;
    // The performance panel is not among these sections, since perfLayoutAtMost counts its whole
    // element. The entries of the other lists come from the functions above, and the caller adds
    // those to this frame.
    size_t sections = 0;
    for (auto* tag : { "DmxPatches", "DmxFixtures", "MidiAssignments", "DmxOuts" })
        sections += ElementStart (2, tag).withChildren (0);
    ElementStart window (2, "FxWindow");
    for (auto* real : { "x", "y", "w", "h" })
        window.attribute (real, longestReal);
    const auto profiles = ElementStart (2, "DmxChModPresets").attribute ("currentPreset", escapedUtf8 (currentModPreset));
    return declaration + ElementStart (0, "DmxUniverse").withChildren (sections + window.empty() + profiles.withChildren (0));
}
} // namespace config_bytes
