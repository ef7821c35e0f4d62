/*
 * Reads the GUI preferences, an XML text, into plain structs for the controls, the remote display
 * and the dialog box. Each read parses the text anew, finds its section with child and takes the
 * attributes through typed helpers that accept a null element. A text that does not parse or a
 * missing section therefore needs no special case: the defaults simply stay. The element pointers
 * belong to the parsed tree, so each reader keeps its root alive until it has finished.
 */
#include "gui/GuiPrefs.h"

#include "framework/text/WrappedXml.h"

#include <cmath>
#include <climits>
#include <cstdlib>

namespace gui_prefs
{
namespace
{
// JUCE's parser never returns from text that follows a processing instruction inside an element.
// The preferences have none but the declaration at the start, so a text with another one counts
// as a text that does not parse.
bool hasLaterProcessingInstruction (const juce::String& text)
{
    // Leading white space is dropped so that the declaration is recognised at index 0. For <?xml
    // version="1.0"?> the closing mark is at 19 and the search goes on from 21, behind it. The
    // search is plain text, so a "<?" inside a comment or an attribute also rejects the whole
    // text.
    const auto t = text.trimStart();
    int from = 0;
    if (t.startsWith ("<?"))
    {
        from = t.indexOf ("?>");
        // A declaration that never closes is rejected as well.
        if (from < 0)
            return true;
        from += 2;
    }
    return t.indexOf (from, "<?") >= 0;
}
} // namespace

std::unique_ptr<juce::XmlElement> parse (const juce::String& text)
{
    // The test must come before the parser, which would hang on such a text.
    if (text.isEmpty() || hasLaterProcessingInstruction (text))
        return nullptr;
    return parseXmlText (text);
}

// Looks at direct children only, ignores the case of the tag and returns the first match. Null in
// gives null out, so the result of a failed parse can be passed straight in.
const juce::XmlElement* child (const juce::XmlElement* parent, juce::StringRef tag)
{
    if (parent == nullptr)
        return nullptr;
    for (auto* c : parent->getChildIterator())
        if (c->getTagName().equalsIgnoreCase (tag))
            return c;
    return nullptr;
}

bool has (const juce::XmlElement* e, juce::StringRef name)
{
    return e != nullptr && e->hasAttribute (name);
}

// Keeps the low 32 bits: "1FF00FF00" gives 0xFF00FF00. Six digits leave the top byte 0, so
// "FF8000" gives 0x00FF8000.
juce::uint32 parseColour (const juce::String& s)
{
    return (juce::uint32) (s.getHexValue64() & 0xFFFFFFFF);
}

float parseDecimal (const juce::String& s)
{
    auto p = s.getCharPointer();
    return (float) juce::CharacterFunctions::readDoubleValue (p);
}

int parseWhole (const juce::String& s)
{
    // atoi's reading, with a defined result beyond the int range.
    const long v = std::strtol (s.toRawUTF8(), nullptr, 10);
    // strtol stops at the first character that is no digit, so "12px" gives 12 and a text without
    // a number 0. "3000000000" is held at 2147483647.
    return (int) juce::jlimit ((long) INT_MIN, (long) INT_MAX, v);
}

// Here and in the three helpers below, absent stands in only for a missing attribute or element.
// One that is there but empty is still read, and gives 0, or an empty text.
juce::uint32 colour (const juce::XmlElement* e, juce::StringRef name, juce::uint32 absent)
{
    return has (e, name) ? parseColour (e->getStringAttribute (name)) : absent;
}

float decimal (const juce::XmlElement* e, juce::StringRef name, float absent)
{
    return has (e, name) ? parseDecimal (e->getStringAttribute (name)) : absent;
}

int whole (const juce::XmlElement* e, juce::StringRef name, int absent)
{
    return has (e, name) ? parseWhole (e->getStringAttribute (name)) : absent;
}

juce::String text (const juce::XmlElement* e, juce::StringRef name, const juce::String& absent)
{
    return has (e, name) ? e->getStringAttribute (name) : absent;
}

// Keeps the order of the entries and any duplicates. The tag may be in any case, but the attribute
// must be spelt "name".
juce::StringArray nameList (const juce::String& prefsText, juce::StringRef section)
{
    juce::StringArray names;
    const auto root = parse (prefsText);
    if (auto* list = child (root.get(), section))
        for (auto* p : list->getChildIterator())
            if (p->getTagName().equalsIgnoreCase ("PARAM") && p->hasAttribute ("name"))
                names.add (p->getStringAttribute ("name"));
    return names;
}
} // namespace gui_prefs



ControlLook ControlLook::defaults (float fontSize)
{
    ControlLook look;
    look.fontSize = fontSize;
    return look;
}

// Works in layers: the defaults, then the attributes of GUIPREFS for all controls, then those of
// the control's own CONTROLPREFS entry.
ControlLook ControlLook::read (const juce::String& prefsText, const juce::String& paramName, float defaultFontSize)
{
    auto look = defaults (defaultFontSize);
    const auto root = gui_prefs::parse (prefsText);
    const auto* prefs = gui_prefs::child (root.get(), "GUIPREFS");
    look.nameColour = gui_prefs::colour (prefs, "nameColour", look.nameColour);
    look.valueColour = gui_prefs::colour (prefs, "valueColour", look.valueColour);
    look.fontSize = gui_prefs::decimal (prefs, "fontSize", look.fontSize);
    look.valOffsetX = gui_prefs::whole (prefs, "valOffsetX", look.valOffsetX);
    look.valOffsetY = gui_prefs::whole (prefs, "valOffsetY", look.valOffsetY);

    // The parameter's name must match exactly, case included, and the first matching entry wins.
    const juce::XmlElement* entry = nullptr;
    if (prefs != nullptr)
        for (auto* c : prefs->getChildIterator())
            if (c->getTagName().equalsIgnoreCase ("CONTROLPREFS") && c->hasAttribute ("name")
                && c->getStringAttribute ("name") == paramName)
            {
                entry = c;
                break;
            }
    // Without an entry the general look is returned, and matched is left as defaults() set it.
    if (entry == nullptr)
        return look;

    // A side above kMaxSide becomes -1, the same value as a missing one; negative values pass
    // unchanged.
    auto side = [] (int v) { return v > kMaxSide ? -1 : v; };
    look.matched = true;
    look.nameColour = gui_prefs::colour (entry, "nameColour", look.nameColour);
    look.valueColour = gui_prefs::colour (entry, "valueColour", look.valueColour);
    look.fontSize = gui_prefs::decimal (entry, "fontSize", look.fontSize);
    // Colours and font size fall back on the general look, but the offsets fall back on 0: with a
    // general valOffsetX of 5, an entry that lacks the attribute gets 0, not 5.
    look.nameOffsetX = gui_prefs::whole (entry, "nameOffsetX", 0);
    look.nameOffsetY = gui_prefs::whole (entry, "nameOffsetY", 0);
    look.valOffsetX = gui_prefs::whole (entry, "valOffsetX", 0);
    look.valOffsetY = gui_prefs::whole (entry, "valOffsetY", 0);
    look.icon = gui_prefs::text (entry, "icon");
    look.label = gui_prefs::text (entry, "label");
    look.draw = gui_prefs::whole (entry, "draw", 0);
    look.w = side (gui_prefs::whole (entry, "w", -1));
    look.h = side (gui_prefs::whole (entry, "h", -1));
    look.m = gui_prefs::whole (entry, "m", 6);
    look.colour = gui_prefs::colour (entry, "colour", 0xFFFFFF00);
    return look;
}

RemoteDisplayPrefs RemoteDisplayPrefs::read (const juce::String& prefsText)
{
    RemoteDisplayPrefs p;
    const auto root = gui_prefs::parse (prefsText);
    const auto* e = gui_prefs::child (root.get(), "REMOTEDISP");
    p.x = gui_prefs::whole (e, "xPos", p.x);
    p.y = gui_prefs::whole (e, "yPos", p.y);
    p.width = gui_prefs::whole (e, "width", p.width);
    p.height = gui_prefs::whole (e, "height", p.height);
    // Only the number 1 switches it on; "true" reads as 0 and leaves it off.
    p.showLastPreset = gui_prefs::whole (e, "showlastpreset", 0) == 1;
    return p;
}

DialogBoxPrefs DialogBoxPrefs::read (const juce::String& prefsText)
{
    DialogBoxPrefs p;
    const auto root = gui_prefs::parse (prefsText);
    const auto* e = gui_prefs::child (root.get(), "DIALOGBOX");
    p.w = gui_prefs::whole (e, "w", p.w);
    p.h = gui_prefs::whole (e, "h", p.h);
    p.hratio = gui_prefs::decimal (e, "hratio", p.hratio);
    p.vratio = gui_prefs::decimal (e, "vratio", p.vratio);
    p.bgcolour = gui_prefs::colour (e, "bgcolour", p.bgcolour);
    p.colour = gui_prefs::colour (e, "colour", p.colour);
    p.bright = gui_prefs::decimal (e, "bright", p.bright);
    p.corner = gui_prefs::decimal (e, "corner", p.corner);
    // Read as a decimal and cut to a whole number, so "13.9" gives 13. A value that is not finite,
    // or of a million or more either way, becomes 14, because converting a float beyond the int
    // range is undefined.
    const float fontSize = gui_prefs::decimal (e, "fontSize", (float) p.fontSize);
    p.fontSize = std::isfinite (fontSize) && std::abs (fontSize) < 1.0e6f ? (int) fontSize : 14;
    p.bw = gui_prefs::whole (e, "bw", p.bw);
    p.bh = gui_prefs::whole (e, "bh", p.bh);
    p.bcol = gui_prefs::colour (e, "bcol", p.bcol);
    return p;
}
