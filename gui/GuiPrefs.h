#pragma once

#include <juce_core/juce_core.h>

#include <memory>

// The GUI preferences text (root ORU4PREFS): control looks, hidden and ordered host parameters, the
// message box, the remote display and the panel designs. Every reader parses the whole text each
// time; a text that does not parse, a missing section or attribute gives the defaults.
//
// Rules shared by every reader: an element is the first child of its parent whose tag matches
// without regard to case; attribute names match exactly. Colours are hex digits AARRGGBB (other
// characters skipped, the low 32 bits kept), decimals are read with JUCE's reader, whole numbers by
// their leading digits as C's atoi (beyond the int range: its nearest end).
namespace gui_prefs
{
// The document element of the text, or null when it does not parse. Text made from bytes of a
// file goes through textFromBytes (framework/text/TextBytes.h) first.
std::unique_ptr<juce::XmlElement> parse (const juce::String& text);
// The first child of parent whose tag equals tag in any case; null without one (also for a null
// parent).
const juce::XmlElement* child (const juce::XmlElement* parent, juce::StringRef tag);

bool has (const juce::XmlElement* e, juce::StringRef name);
juce::uint32 colour (const juce::XmlElement* e, juce::StringRef name, juce::uint32 absent);
float decimal (const juce::XmlElement* e, juce::StringRef name, float absent);
int whole (const juce::XmlElement* e, juce::StringRef name, int absent);
juce::String text (const juce::XmlElement* e, juce::StringRef name, const juce::String& absent = {});

// The number parsers on their own.
juce::uint32 parseColour (const juce::String& s);
float parseDecimal (const juce::String& s);
int parseWhole (const juce::String& s);

// The "name" attributes of the PARAM children of a section; children without one are skipped.
juce::StringArray nameList (const juce::String& prefsText, juce::StringRef section);
} // namespace gui_prefs

// The look of one control: GUIPREFS, then the first CONTROLPREFS child whose name equals the
// parameter's name exactly.
struct ControlLook
{
    // Defaults of a control without preferences; knobs start from a 12-point font, lists from 0.
    static ControlLook defaults (float fontSize);
    // The look of the named control; w or h above kMaxSide counts as absent.
    static ControlLook read (const juce::String& prefsText, const juce::String& paramName, float defaultFontSize);

    static constexpr int kMaxSide = 4096;

    juce::uint32 nameColour = 0xFFFFFFFF;
    juce::uint32 valueColour = 0xFFFFFFFF;
    float fontSize = 12.0f;
    int nameOffsetX = 0, nameOffsetY = 0;
    int valOffsetX = 0, valOffsetY = 0;
    juce::String icon;  // a graphic file in place of the parameter's own
    juce::String label; // caption of a push button
    int draw = 0;       // VectorDrawStyle
    int w = -1, h = -1; // below 1: the view chooses its size
    int m = 6;          // margin of a knob drawing
    juce::uint32 colour = 0xFFFFFF00;
    bool matched = false; // a CONTROLPREFS entry named the control
};

// REMOTEDISP: where the remote display sits in its panel.
struct RemoteDisplayPrefs
{
    static RemoteDisplayPrefs read (const juce::String& prefsText);

    int x = 0, y = 0, width = 100, height = 100;
    bool showLastPreset = false; // "showlastpreset" 1
};

// DIALOGBOX: the look of the message box.
struct DialogBoxPrefs
{
    static DialogBoxPrefs read (const juce::String& prefsText);

    int w = 100, h = 50;
    float hratio = 0.9f, vratio = 0.9f;
    juce::uint32 bgcolour = 0xFF404060;
    juce::uint32 colour = 0xFF8888FF;
    float bright = 0.0f;
    float corner = 6.0f;
    int fontSize = 14;
    int bw = 36, bh = 18;
    juce::uint32 bcol = 0xFFFFFF00;
};
