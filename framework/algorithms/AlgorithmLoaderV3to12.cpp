// The pipe-separated algorithm texts of versions 3 to 12: one algorithm per section "N|" + name,
// read as a fixed sequence of counts and lines.
#include "framework/algorithms/AlgorithmLoading.h"
#include "framework/algorithms/AlgorithmText.h"

#include <algorithm>
#include <unordered_map>

using namespace algorithm_loading;
using algorithm_text::Lines;
using algorithm_text::Scan;
using algorithm_text::scan;

namespace
{
enum class Version
{
    v3,  // version 3
    v4,  // versions 4 to 7
    v8,  // version 8
    v10  // versions 9 to 12
};

// The layouts have 7, 10, 11 and 13 fields. Positions agree where applyParameter relies on them: 1
// value, 2 minimum, 3 maximum, 5 published, 6 name. Field 4 is scanned to keep the later ones in
// place but is not applied. Field 7 is text in version 3 and the smoothing flag in the other
// layouts.
const char* parameterPattern (Version v)
{
    switch (v)
    {
        case Version::v3: return "%f|%f|%f|%d|%d|%[^|\n]|%[^|\n]";
        case Version::v4: return "%f|%f|%f|%d|%d|%[^|\n]|%d|%f|%d|%d";
        case Version::v8: return "%f|%f|%f|%d|%d|%[^|\n]|%d|%f|%d|%d|%d";
        case Version::v10: break;
    }
    return "%f|%f|%f|%d|%d|%[^|\n]|%d|%f|%d|%d|%d|%d|%d";
}

// How far reading a part of a section got: on to the next part, the text ended (the rest is
// skipped and the algorithm counts as read), or the load failed.
enum class Step
{
    go,
    end,
    fail
};

// Loads algorithms from one text, which the constructor splits into lines and indexes by name.
// load walks a section with its own line cursor; a nested compound calls load again on the same
// object, so it shares the lines, the index and the error text but not the cursor.
class LegacyLoad : public AlgorithmLoad
{
public:
    LegacyLoad (std::string_view text, std::string& errorText);

    bool load (CompoundModule& c, std::string_view name, Version v);
    // A module of that id; a nested compound first loads its algorithm with the version 8 layout.
    ADspModule* addModuleV8 (CompoundModule& c, DspId id, std::string_view nestedName);

private:
    // Names the algorithm being read in error texts.
    bool failHere (const juce::String& what)
    {
        fail ("Algorithm [" + algorithmName + "] " + what);
        return false;
    }
    Step failStep (const juce::String& what)
    {
        failHere (what);
        return Step::fail;
    }
    // A nested compound that has loaded the algorithm nestedName, registered with c; null on failure.
    ADspModule* nestedCompound (CompoundModule& c, std::string_view nestedName, Version v);
    // Reads a count line; false (failed) when the text ends or the line holds no count.
    bool count (Lines& lines, const char* pattern, int32_t& n, const char* what);
    // The same after the connections, where the text may end.
    Step countOrEnd (Lines& lines, const char* pattern, int32_t& n, const char* what);

    bool readModule (CompoundModule& c, Lines& lines, Version v);
    void applyParameter (CompoundModule& c, ADspParam& p, const Scan& f, Version v);
    template <class Pin>
    bool readPins (CompoundModule& c, Lines& lines, const std::vector<Pin*>& pins, const char* pattern);
    Step readConnections (CompoundModule& c, Lines& lines, bool stereo, bool mayEnd);
    Step readPublished (CompoundModule& c, Lines& lines, const ParamsByName& published, Version v);
    Step readFactoryPresets (CompoundModule& c, Lines& lines, Version v);
    Step readBackground (CompoundModule& c, Lines& lines, Version v);
    Step readPageVisibility (CompoundModule& c, Lines& lines, const ParamsByName& published);
    Step readTextView (CompoundModule& c, Lines& lines, const ParamsByName& published);
    Step readDescription (CompoundModule& c, Lines& lines, Version v);

    // The keys of sections are views of these lines, so the lines must stay unchanged once the
    // constructor has run.
    Lines all;
    // Line index after the first "N|" + name line of every name.
    std::unordered_map<std::string_view, size_t> sections;
    juce::String algorithmName;
};

LegacyLoad::LegacyLoad (std::string_view text, std::string& errorText) : AlgorithmLoad (errorText), all (text)
{
    // With N|Echo at index 4 the map gets Echo and 5, the index of the line with its module count.
    // try_emplace leaves an existing entry alone, so a repeated name keeps its first section.
    for (size_t i = 0; i < all.size(); ++i)
        if (all[i].starts_with ("N|"))
            sections.try_emplace (all[i].substr (2), i + 1);
}

bool LegacyLoad::count (Lines& lines, const char* pattern, int32_t& n, const char* what)
{
    std::string_view line;
    if (! lines.next (line))
        return failHere (juce::String ("ends before its ") + what);
    const auto f = scan (line, pattern);
    if (! f.has (1))
        return failHere (juce::String ("has no number of ") + what);
    // A negative number is accepted and makes the callers' loops run zero times, like 0.
    n = f.i (1);
    return true;
}

Step LegacyLoad::countOrEnd (Lines& lines, const char* pattern, int32_t& n, const char* what)
{
    std::string_view line;
    if (! lines.next (line))
        return Step::end;
    const auto f = scan (line, pattern);
    // Only a missing line is forgiven; one that is there without a number fails the load.
    if (! f.has (1))
        return failStep (juce::String ("has no number of ") + what);
    n = f.i (1);
    return Step::go;
}

ADspModule* LegacyLoad::addModuleV8 (CompoundModule& c, DspId id, std::string_view nestedName)
{
    return id != CompoundModule::kModuleId ? addModule (c, id) : nestedCompound (c, nestedName, Version::v8);
}

ADspModule* LegacyLoad::nestedCompound (CompoundModule& c, std::string_view nestedName, Version v)
{
    auto* nested = newCompound (c);
    if (nested == nullptr)
        return nullptr;
    // load overwrites algorithmName, so that errors inside the nested section name the nested
    // algorithm. Putting the outer name back makes later errors of the outer section name the
    // right one.
    const auto outer = algorithmName;
    const bool loaded = load (*nested, nestedName, v);
    algorithmName = outer;
    if (! loaded)
    {
        discardCompound (nested);
        return nullptr;
    }
    c.registerModule (nested);
    return nested;
}

// Applies the fields the line holds; a missing field leaves what the module had. Range and
// smoothing come before the value so that setVal works with the loaded settings.
void LegacyLoad::applyParameter (CompoundModule& c, ADspParam& p, const Scan& f, Version v)
{
    if (f.has (2))
        p.setMinimum (f.f (2));
    if (f.has (3))
        p.setMaximum (f.f (3));
    // Version 3 has text in field 7 and no fields after it, so none of these settings can be read
    // from its lines.
    if (v != Version::v3)
    {
        if (f.has (7))
        {
            p.smoothing = f.i (7) != 0;
            p.smoothTarget = p.value;
        }
        if (f.has (8))
            p.smoothFactor = std::clamp (f.f (8), 0.001f, 1.0f);
        if (f.has (9))
            p.curve = f.i (9);
        if (f.has (10))
            p.chaos = f.i (10) != 0;
    }
    if (f.has (1))
        p.setVal (f.f (1), obsValueChanged);
    if (f.has (5))
        publish (c, &p, f.i (5) != 0);
    if (f.has (6))
        rename (p, f.text (6));
    // The text stores controller (11), channel (12) and NRPN number (13), while the setters take
    // the channel first. A line with exactly 11 fields has no channel and passes -1. A version 10
    // line ending in 7|2|300 has 13 fields: it sets controller 7 on channel 2, then NRPN 300 on
    // channel 2.
    if ((v == Version::v8 || v == Version::v10) && f.count == 11)
        p.setMidiCC (-1, (int8_t) f.i (11));
    if (v == Version::v10 && f.has (12))
        p.setMidiCC ((int8_t) f.i (12), (int8_t) f.i (11));
    if (v == Version::v10 && f.count == 13)
        p.setMidiNRPN ((int8_t) f.i (12), (int16_t) f.i (13));
}

template <class Pin>
bool LegacyLoad::readPins (CompoundModule& c, Lines& lines, const std::vector<Pin*>& pins, const char* pattern)
{
    int32_t n = 0;
    if (! count (lines, pattern, n, "pins"))
        return false;
    for (int32_t k = 0; k < n; ++k)
    {
        std::string_view line;
        if (! lines.next (line))
            return failHere ("ends inside a pin list");
        // Lines beyond the module's pins are still consumed, or the next count would be read from
        // the middle of this list. With n = 3 and 2 pins, the third line is read and dropped
        // unparsed.
        if ((size_t) k >= pins.size())
            continue;
        const auto f = scan (line, "%d|%[^|\n]");
        if (! f.has (2))
            return failHere ("has a malformed pin line");
        rename (*pins[(size_t) k], f.text (2));
        c.setPinVisible (pins[(size_t) k], f.i (1) == 1);
    }
    return true;
}

// Reads one module block: the module line, the algorithm name if it is a compound, the counted
// parameters and four counted pin lists. Position alone tells what a line means, so each part must
// use up exactly its own lines.
bool LegacyLoad::readModule (CompoundModule& c, Lines& lines, Version v)
{
    std::string_view line;
    if (! lines.next (line))
        return failHere ("ends inside its module list");
    const auto f = scan (line, "%d|%d|%d|%[^|\n]");
    if (! f.has (4))
        return failHere ("has a malformed module line");

    const auto id = f.i (1);
    ADspModule* m = nullptr;
    if (id != CompoundModule::kModuleId)
    {
        m = addModule (c, id);
    }
    else
    {
        std::string_view nestedName;
        if (! lines.next (nestedName))
            return failHere ("ends before the name of a nested algorithm");
        // Versions 8 to 12 read nested algorithms with the version 8 layout.
        const bool asV8 = v == Version::v8 || v == Version::v10;
        // The nested load takes its own cursor from the section index, so lines still stands after
        // the name line when it returns. With the version 8 layout, a section nested in a version
        // 10 text is read without preset page image, page visibility or text view.
        m = asV8 ? addModuleV8 (c, id, nestedName) : nestedCompound (c, nestedName, v);
    }
    if (m == nullptr)
        return false;
    m->x = f.i (2);
    m->y = f.i (3);
    m->name = f.text (4);

    int32_t n = 0;
    if (! count (lines, "%d", n, "parameters"))
        return false;
    const auto params = m->params;
    for (int32_t k = 0; k < n; ++k)
    {
        if (! lines.next (line))
            return failHere ("ends inside a parameter list");
        if ((size_t) k < params.size())
            applyParameter (c, *params[(size_t) k], scan (line, parameterPattern (v)), v);
    }
    // The lists follow each other in this order in the text. && goes left to right and stops at
    // the first failure, so no list is read from a wrong position.
    return readPins (c, lines, m->monoInputs, "IM|%d") && readPins (c, lines, m->stereoInputs, "IS|%d")
           && readPins (c, lines, m->monoOutputs, "OM|%d") && readPins (c, lines, m->stereoOutputs, "OS|%d");
}

Step LegacyLoad::readConnections (CompoundModule& c, Lines& lines, bool stereo, bool mayEnd)
{
    int32_t n = 0;
    const char* what = stereo ? "stereo connections" : "mono connections";
    if (mayEnd)
    {
        if (const auto s = countOrEnd (lines, "%d", n, what); s != Step::go)
            return s;
    }
    else if (! count (lines, "%d", n, what))
    {
        return Step::fail;
    }
    for (int32_t k = 0; k < n; ++k)
    {
        std::string_view line;
        // load passes mayEnd as false for the mono list alone, so the message can name it. If the
        // stereo list is cut off, the connections already read are kept.
        if (! lines.next (line))
            return mayEnd ? Step::end : failStep ("ends inside its mono connections");
        const auto f = scan (line, "%d|%[^|\n]|%d|%[^|\n]\n");
        if (! f.has (4))
            return failStep ("has a malformed connection line");
        if (stereo)
            connectStereo (c, f.i (1), f.text (2), f.i (3), f.text (4), error);
        else
            connectMono (c, f.i (1), f.text (2), f.i (3), f.text (4), error);
    }
    return Step::go;
}

Step LegacyLoad::readPublished (CompoundModule& c, Lines& lines, const ParamsByName& published, Version v)
{
    int32_t n = 0;
    if (const auto s = countOrEnd (lines, "%d", n, "published parameters"); s != Step::go)
        return s;
    const char* pattern = v == Version::v3 ? "%d|%d|%[^|\n]|%[^|\n]|%d|%d" : "%d|%d|%[^|\n]|%[^|\n]|%d|%d|%d";
    for (int32_t k = 0; k < n; ++k)
    {
        std::string_view line;
        if (! lines.next (line))
            return Step::end;
        const auto f = scan (line, pattern);
        if (! f.has (3))
            continue;
        for (auto* p : published.named (f.text (3)))
        {
            c.setPluginX (p, f.i (1));
            c.setPluginY (p, f.i (2));
            if (f.has (4))
                c.setPluginGraphicFile (p, f.text (4));
            if (f.has (5))
                c.setPluginShowName (p, f.i (5) == 1);
            if (f.has (6))
                c.setPluginShowValue (p, f.i (6) == 1);
            if (f.has (7))
                c.setPluginControlBehaviour (p, f.i (7));
        }
    }
    return Step::go;
}

Step LegacyLoad::readFactoryPresets (CompoundModule& c, Lines& lines, Version v)
{
    std::string_view line;
    if (! lines.next (line))
        return Step::end;
    // This line is consumed whether or not it is a preset header. Without a count of at least 1,
    // reading goes on with the background on the following line.
    const auto header = scan (line, "FP|%d");
    if (header.count != 1 || header.i (1) < 1)
        return Step::go;
    // Lines carry a name and a value, in the version 8 and 10 layouts also a controller held as a
    // single character (%c) instead of digits, and in version 10 a channel and an NRPN number as
    // well.
    const char* valuePattern = v == Version::v10  ? "%[^|\n]|%f|%c|%d|%d\n"
                               : v == Version::v8 ? "%[^|\n]|%f|%c\n"
                                                  : "%[^|\n]|%f\n";
    for (int32_t k = 0; k < header.i (1); ++k)
    {
        if (! lines.next (line))
            return Step::end;
        const auto f = scan (line, "%[^|\n]|%d\n");
        if (! f.has (2))
            return failStep ("has a malformed factory preset line");
        auto preset = newFactoryPreset (c, f.text (1));
        if (preset == nullptr)
            return Step::fail;
        for (int32_t i = 0; i < f.i (2); ++i)
        {
            // If the text ends here, the smart pointer frees the unfinished preset; the presets
            // completed before it stay in c and the load still succeeds.
            if (! lines.next (line))
                return Step::end;
            const auto value = scan (line, valuePattern);
            if (! value.has (2))
                continue;
            // A missing controller character counts as no controller.
            const auto controller = (int8_t) (value.has (3) ? value.i (3) : -1);
            const auto channel = (int8_t) (value.has (4) ? value.i (4) : -1);
            const auto nrpn = (int16_t) (value.count == 5 ? value.i (5) : -1);
            // The text puts the controller before the channel, the call takes the channel first.
            // For a version 8 line the channel and the NRPN number are -1.
            preset->setParamVal (value.text (1).toStdString(), value.f (2), channel, controller, nrpn);
        }
        c.addFactoryPreset (preset.release());
    }
    return Step::go;
}

Step LegacyLoad::readBackground (CompoundModule& c, Lines& lines, Version v)
{
    std::string_view line;
    if (! lines.next (line))
        return Step::end;
    const auto f = scan (line, "%d|%d|%[^|\n]");
    if (f.has (2))
    {
        c.bgWidth = f.i (1);
        c.bgHeight = f.i (2);
    }
    if (f.count == 3)
        c.mainPageImage = f.text (3);
    // The other layouts have a single background line; reading on would swallow the [D] line that
    // readDescription expects.
    if (v != Version::v10)
        return Step::go;

    if (! lines.next (line))
        return Step::end;
    const auto page = scan (line, "%[^|\n]");
    // A line without a name clears the image, so an earlier one does not remain.
    c.presetPageImage = page.has (1) ? page.text (1) : juce::String();
    c.notify (obsBackgroundSet);
    return Step::go;
}

Step LegacyLoad::readPageVisibility (CompoundModule& c, Lines& lines, const ParamsByName& published)
{
    int32_t n = 0;
    if (const auto s = countOrEnd (lines, "%d", n, "page visibility lines"); s != Step::go)
        return s;
    for (int32_t k = 0; k < n; ++k)
    {
        std::string_view line;
        if (! lines.next (line))
            return Step::end;
        const auto f = scan (line, "%[^|\n]|%d|%d");
        if (! f.has (1))
            continue;
        for (auto* p : published.named (f.text (1)))
        {
            c.setPluginViewConnection (p, 0, f.i (2) == 1);
            c.setPluginViewConnection (p, 1, f.i (3) == 1);
        }
    }
    return Step::go;
}

Step LegacyLoad::readTextView (CompoundModule& c, Lines& lines, const ParamsByName& published)
{
    std::string_view line;
    if (! lines.next (line))
        return Step::end;
    // For example, TV|2|1|10|20|1|0|a.png announces 2 entries and sets the view visible at x 10, y
    // 20, on page 0 but not page 1, with the graphic file a.png.
    const auto f = scan (line, "TV|%d|%d|%d|%d|%d|%d|%[^|\n]");
    auto& view = *c.textView;
    view.setVisible (f.i (2) == 1);
    view.x = f.i (3);
    view.y = f.i (4);
    view.setPageFlag (0, f.i (5) == 1);
    view.setPageFlag (1, f.i (6) == 1);
    view.graphicFile = f.has (7) ? f.text (7) : juce::String();
    for (int32_t k = 0; k < f.i (1); ++k)
    {
        if (! lines.next (line))
            return Step::end;
        const auto entry = scan (line, "%[^|\n]|%d");
        // Entries with another flag are consumed but not added. DMX channels get no special
        // treatment here, unlike in the XML loader.
        if (entry.i (2) == 1)
            for (auto* p : published.named (entry.text (1)))
                view.addParam (p);
    }
    return Step::go;
}

// The description is optional: at the end of the text, or on a line other than [D], it stays empty
// as load left it.
Step LegacyLoad::readDescription (CompoundModule& c, Lines& lines, Version v)
{
    std::string_view line;
    if (! lines.next (line) || line != "[D]")
        return Step::go;
    const bool joinWithLineFeeds = v == Version::v8 || v == Version::v10;
    std::string description;
    for (bool first = true; lines.next (line) && line != "[EOD]"; first = false)
    {
        if (joinWithLineFeeds)
        {
            if (! first)
                description += '\n';
            description += line;
            continue;
        }
        // Nothing is put between the lines in this layout; instead a line feed follows each
        // carriage return inside them. Lines a\r and b\r give a\r\nb\r\n, from which the step
        // below removes the last line feed.
        for (char ch : line)
        {
            description += ch;
            if (ch == '\r')
                description += '\n';
        }
    }
    if (! joinWithLineFeeds && ! description.empty() && description.back() == '\n')
        description.pop_back();
    c.algorithmDescription = algorithm_text::fromLatin1 (description);
    return Step::go;
}

// Modules and mono connections are mandatory. From the stereo list on, Step::end makes the tests
// on step skip the remaining parts, and the result is still true.
bool LegacyLoad::load (CompoundModule& c, std::string_view name, Version v)
{
    algorithmName = algorithm_text::fromLatin1 (name);
    const auto section = sections.find (name);
    if (section == sections.end())
    {
        fail ("Could not find module [" + algorithmName + "] in file");
        return false;
    }
    const Entered entered (*this, algorithmName);
    if (! entered)
        return false;

    // Registering modules and publishing parameters leave the rebuild of the lists to the explicit
    // one below (or, on failure, to the end of the load).
    const CompoundModule::DeferredRebuild deferred (c);
    // The text may end before readDescription or hold no [D], and then an old description must not
    // remain.
    c.algorithmDescription.clear();
    auto lines = all.from (section->second);
    int32_t modules = 0;
    if (! count (lines, "%d", modules, "modules"))
        return false;
    for (int32_t k = 0; k < modules; ++k)
        if (! readModule (c, lines, v))
            return false;
    if (readConnections (c, lines, false, false) == Step::fail)
        return false;

    auto step = readConnections (c, lines, true, true);
    if (step == Step::fail)
        return false;
    // Runs even when the text ended in the stereo list, because the modules read so far still need
    // their lists built. The index of published parameters is taken from the result, so it has to
    // come after.
    c.initPinsAndParams();
    const ParamsByName published (c.params);
    if (step == Step::go)
        step = readPublished (c, lines, published, v);
    if (step == Step::go)
        step = readFactoryPresets (c, lines, v);
    if (step == Step::go)
        step = readBackground (c, lines, v);
    // Only the version 10 layout has these two parts between background and description; looking
    // for them in the others would use up the description's lines.
    if (v == Version::v10)
    {
        if (step == Step::go)
            step = readPageVisibility (c, lines, published);
        if (step == Step::go)
            step = readTextView (c, lines, published);
    }
    if (step == Step::go)
        step = readDescription (c, lines, v);
    return step != Step::fail;
}

bool loadLegacy (CompoundModule& c, const std::string& text, const std::string& name, std::string& error, Version v)
{
    LegacyLoad load (text, error);
    return load.load (c, name, v);
}
} // namespace

bool CompoundModule::loadV3 (std::string& text, std::string algorithmName, std::string& error)
{
    return loadLegacy (*this, text, algorithmName, error, Version::v3);
}

bool CompoundModule::loadV4 (std::string& text, std::string algorithmName, std::string& error)
{
    return loadLegacy (*this, text, algorithmName, error, Version::v4);
}

bool CompoundModule::loadV8 (std::string& text, std::string algorithmName, std::string& error)
{
    return loadLegacy (*this, text, algorithmName, error, Version::v8);
}

bool CompoundModule::loadV10 (std::string& text, std::string algorithmName, std::string& error)
{
    return loadLegacy (*this, text, algorithmName, error, Version::v10);
}

ADspModule* CompoundModule::addModuleV8 (DspId id, std::string text, const char* algorithmName, std::string& error)
{
    LegacyLoad load (text, error);
    // A null name must not reach the string_view, as building one from a null pointer is
    // undefined. For an id other than kModuleId the name is not used.
    return load.addModuleV8 (*this, id, algorithmName != nullptr ? algorithmName : "");
}
