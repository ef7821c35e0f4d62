/*
 * Reads preferences texts, both written here and the embedded one, and checks which values come
 * out. Raw attribute text is turned into a colour, a whole number or a decimal; the readers for
 * control looks, the dialog box and the remote display build on an XML tree and fall back to
 * defaults for what is absent. For a control look, a matching entry comes first, then GUIPREFS for
 * some attributes, then the defaults, with the font default supplied by the caller. A text that
 * cannot be parsed counts as empty as a whole, so nothing is taken from the part before the
 * damage.
 */
#include "gui/GuiPrefs.h"
#include "gui/GuiResources.h"

#include <gtest/gtest.h>

namespace
{
juce::String shippedPrefs()
{
    const auto bytes = EmbeddedGuiResources().getNamedResource ("Pellaro_prefs");
    // The size is passed along, so the bytes need no terminating zero.
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}
} // namespace

TEST (GuiPrefs, ValueKinds)
{
    struct Case
    {
        const char* text;
        juce::uint32 colour;
        int whole;
        float decimal;
    };
    // Each text is read in all three ways. A colour gathers the hex digits wherever they stand, so
    // "14.5" gives 0x145, while a number stops at the first character that does not fit, so "12px"
    // gives 12. Text without a leading number gives 0.
    const Case cases[] = {
        { "zzFF0080C0", 0xFF0080C0, 0, 0.0f }, // characters that are not hex digits are skipped
        { "xyz", 0, 0, 0.0f },
        { "12px", 0x12, 12, 12.0f },
        { "-7", 0x7, -7, -7.0f },
        { "14.5", 0x145, 14, 14.5f },
        { "1FF0080C0", 0xFF0080C0, 1, 1.0f },       // only the low 32 bits of the colour
        { "99999999999", 0x99999999, INT_MAX, 99999999999.0f }, // whole numbers stop at the int range
        { "", 0, 0, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        EXPECT_EQ (gui_prefs::parseColour (c.text), c.colour);
        EXPECT_EQ (gui_prefs::parseWhole (c.text), c.whole);
        EXPECT_FLOAT_EQ (gui_prefs::parseDecimal (c.text), c.decimal);
    }
}

TEST (GuiPrefs, ControlLookLookupRules)
{
    // Three entries resemble "Level": the first differs in the case of its name, the second in the
    // case of its tag, and the third is a repeat. Their draw values 3, 5 and 1 tell which one was
    // used.
    const juce::String prefs = R"(<ORU4PREFS>
        <guiprefs nameColour="FF102030" fontSize="9" valOffsetX="7" valOffsetY="5">
          <CONTROLPREFS name="level" draw="3"/>
          <controlprefs name="Level" draw="5" w="60" h="90" label="Go" icon="knob-075.png"/>
          <CONTROLPREFS name="Level" draw="1"/>
          <CONTROLPREFS name="Speed" fontSize="11" valueColour="FF00FF00" valOffsetY="3" w="5000" h="20"/>
        </guiprefs>
      </ORU4PREFS>)";

    // A lower-case tag is found; the first entry of exactly the parameter's name is used.
    const auto level = ControlLook::read (prefs, "Level", 12.0f);
    EXPECT_TRUE (level.matched);
    EXPECT_EQ (level.draw, 5);
    EXPECT_EQ (level.w, 60);
    EXPECT_EQ (level.h, 90);
    EXPECT_EQ (level.label, "Go");
    EXPECT_EQ (level.icon, "knob-075.png");
    EXPECT_EQ (level.nameColour, 0xFF102030u); // inherited from GUIPREFS
    // The 9 from GUIPREFS replaces the 12 passed by the caller, which applies only where neither
    // element gives a size.
    EXPECT_FLOAT_EQ (level.fontSize, 9.0f);
    EXPECT_EQ (level.valOffsetX, 0) << "an entry does not inherit GUIPREFS' value offsets";
    EXPECT_EQ (level.valOffsetY, 0);
    // Neither the entry nor GUIPREFS sets these two, so they show the reader's own defaults.
    EXPECT_EQ (level.m, 6);
    EXPECT_EQ (level.colour, 0xFFFFFF00u);

    const auto speed = ControlLook::read (prefs, "Speed", 12.0f);
    // The entry's own 11 wins over the 9 of GUIPREFS.
    EXPECT_FLOAT_EQ (speed.fontSize, 11.0f);
    EXPECT_EQ (speed.valueColour, 0xFF00FF00u);
    EXPECT_EQ (speed.valOffsetY, 3);
    EXPECT_EQ (speed.w, -1) << "a side above 4096 counts as absent";
    EXPECT_EQ (speed.h, 20);

    // No entry of that name (a name differing in case does not match): GUIPREFS and the defaults.
    const auto other = ControlLook::read (prefs, "LEVEL", 0.0f);
    EXPECT_FALSE (other.matched);
    EXPECT_EQ (other.draw, 0);
    EXPECT_EQ (other.w, -1);
    // Without a matching entry the offsets do come from GUIPREFS, unlike for "Level" above.
    EXPECT_EQ (other.valOffsetX, 7);
    EXPECT_EQ (other.valOffsetY, 5);
    EXPECT_FLOAT_EQ (other.fontSize, 9.0f);

    // Without GUIPREFS the defaults of the reader apply (a list control starts from font 0).
    const auto none = ControlLook::read ("<ORU4PREFS/>", "Level", 0.0f);
    EXPECT_FLOAT_EQ (none.fontSize, 0.0f);
    EXPECT_EQ (none.nameColour, 0xFFFFFFFFu);
}

TEST (GuiPrefs, RemoteDisplayPlacement)
{
    struct Case
    {
        const char* prefs;
        int x, y, width, height;
        bool showLastPreset;
    };
    // Each missing attribute falls back alone: giving only a width of 300 keeps the height at 100.
    // The tag may be in lower case, and showlastpreset counts as set for 1 but not for 2.
    const Case cases[] = {
        { "<ORU4PREFS/>", 0, 0, 100, 100, false },
        { "<ORU4PREFS><REMOTEDISP width=\"300\"/></ORU4PREFS>", 0, 0, 300, 100, false },
        { "<ORU4PREFS><remotedisp xPos=\"4\" yPos=\"8\" width=\"30\" height=\"40\" showlastpreset=\"1\"/></ORU4PREFS>", 4, 8, 30, 40, true },
        { "<ORU4PREFS><REMOTEDISP showlastpreset=\"2\"/></ORU4PREFS>", 0, 0, 100, 100, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.prefs);
        const auto p = RemoteDisplayPrefs::read (c.prefs);
        EXPECT_EQ (p.x, c.x);
        EXPECT_EQ (p.y, c.y);
        EXPECT_EQ (p.width, c.width);
        EXPECT_EQ (p.height, c.height);
        EXPECT_EQ (p.showLastPreset, c.showLastPreset);
    }
}

TEST (GuiPrefs, NameListsSkipEntriesWithoutName)
{
    const juce::String prefs = R"(<ORU4PREFS><hiddenparams><PARAM name="A"/><PARAM/><param name="B"/><OTHER name="C"/></hiddenparams></ORU4PREFS>)";
    // The list's tag and PARAM match in either case. The nameless PARAM and the OTHER element add
    // nothing, and a list that is absent reads as empty.
    EXPECT_EQ (gui_prefs::nameList (prefs, "HIDDENPARAMS"), juce::StringArray ({ "A", "B" }));
    EXPECT_TRUE (gui_prefs::nameList (prefs, "PARAMORDER").isEmpty());
}

TEST (GuiPrefs, ShippedResource)
{
    const auto prefs = shippedPrefs();
    // Stops here if the resource is missing, since the code below follows pointers into the parsed
    // tree.
    ASSERT_TRUE (prefs.contains ("ORU4PREFS"));

    const std::pair<const char*, int> controls[] = {
        { "Enabled", 4 }, { "Invert", 4 }, { "Level", 5 }, { "Band", 5 }, { "Attack", 5 }, { "Release", 5 },
        { "Dir", 5 }, { "Type", 5 }, { "Amount", 5 }, { "Offset", 5 }, { "Speed", 5 }, { "Shape", 5 },
        { "Fade In", 5 }, { "Crossfade", 5 }, { "MasterTempo", 5 }, { "Autoplay Bank", 5 },
        { "Master Speed", 4 }, { "Grand Master", 4 },
    };
    for (const auto& [name, draw] : controls)
    {
        SCOPED_TRACE (name);
        const auto look = ControlLook::read (prefs, name, 12.0f);
        EXPECT_TRUE (look.matched);
        EXPECT_EQ (look.draw, draw);
        EXPECT_EQ (look.w, 60);
        EXPECT_EQ (look.h, 90);
        // The caller's default is 12, so 14 must come from the text.
        EXPECT_FLOAT_EQ (look.fontSize, 14.0f);
        EXPECT_EQ (look.valueColour, 0xFFFFFFFFu);
        EXPECT_EQ (look.colour, 0xFFFFFF00u);
    }
    // The tree stays in this variable because the elements visited below belong to it.
    const auto root = gui_prefs::parse (prefs);
    int entries = 0;
    for (auto* c : gui_prefs::child (root.get(), "GUIPREFS")->getChildIterator())
        entries += c->hasTagName ("CONTROLPREFS") ? 1 : 0;
    // Equals the length of the table above, so an entry added to the resource without a row there
    // fails here.
    EXPECT_EQ (entries, 18);
    EXPECT_FALSE (ControlLook::read (prefs, "Bank", 12.0f).matched) << "LISTPREFS entries style nothing";

    const auto hidden = gui_prefs::nameList (prefs, "HIDDENPARAMS");
    const auto order = gui_prefs::nameList (prefs, "PARAMORDER");
    // Size, first and last name together catch an entry lost or added at either end. A change to
    // the shipped lists has to be repeated here.
    EXPECT_EQ (hidden.size(), 30);
    EXPECT_EQ (hidden[0], "X Value");
    EXPECT_EQ (hidden[29], "not used 10");
    EXPECT_EQ (order.size(), 16);
    EXPECT_EQ (order[0], "Grand Master");
    EXPECT_EQ (order[15], "not used 7");

    const auto box = DialogBoxPrefs::read (prefs);
    EXPECT_EQ (box.w, 790);
    EXPECT_EQ (box.h, 250);
    EXPECT_FLOAT_EQ (box.hratio, 0.4f);
    EXPECT_FLOAT_EQ (box.vratio, 0.75f);
    EXPECT_EQ (box.bgcolour, 0xC0000000u);
    EXPECT_EQ (box.colour, 0xFF6070B0u);
    EXPECT_FLOAT_EQ (box.bright, 0.3f);
    EXPECT_FLOAT_EQ (box.corner, 30.0f);
    EXPECT_EQ (box.fontSize, 14);
    EXPECT_EQ (box.bw, 50);
    EXPECT_EQ (box.bh, 30);
    EXPECT_EQ (box.bcol, 0xFF5060A0u);

    const auto remote = RemoteDisplayPrefs::read (prefs);
    // 100 is the width used when the element is absent, as in the first placement case.
    EXPECT_EQ (remote.width, 100) << "the shipped text has no REMOTEDISP";
}

TEST (GuiPrefs, DamagedTextsGiveTheDefaults)
{
    const auto shipped = shippedPrefs();
    // About a million digits, far beyond the range of an int or a float.
    const juce::String huge = juce::String::repeatedString ("9", 1 << 20);
    // Covers empty text, text that is not XML, elements left open, numbers that are malformed,
    // negative or out of range, and two shapes the parser itself cannot be given.
    const juce::String texts[] = {
        "",
        "not xml at all",
        shipped.substring (0, shipped.length() / 2),
        "<ORU4PREFS><GUIPREFS fontSize=\"x\"><CONTROLPREFS name=\"Level\" w=\"abc\" h=\"-5\" draw=\"9x\" colour=\"\"/>",
        "<ORU4PREFS><GUIPREFS valOffsetX=\"" + huge + "\"><CONTROLPREFS name=\"Level\" w=\"" + huge + "\" fontSize=\"1e400\"/></GUIPREFS>"
            "<DIALOGBOX fontSize=\"nan\" w=\"" + huge + "\"/><REMOTEDISP width=\"-" + huge + "\"/></ORU4PREFS>",
        "<ORU4PREFS><GUIPREFS><CONTROLPREFS name=\"Level\"/></GUIPREFS>",
        // Text after a processing instruction inside an element (the parser would never return).
        "<?xml version=\"1.0\"?><ORU4PREFS><PARAMORDER><?pi x?>text</PARAMORDER></ORU4PREFS>",
        // A text that stops inside a character reference (the parser would read past its end).
        "<ORU4PREFS><DIALOGBOX fontSize=\"20\">&#x4",
    };
    for (const auto& text : texts)
    {
        // Cut to 60 characters because some of these texts are megabytes long.
        SCOPED_TRACE (text.substring (0, 60).toStdString());
        const auto look = ControlLook::read (text, "Level", 12.0f);
        // -1 stands for an absent side, so any width must be that or lie within the limit.
        EXPECT_GE (look.w, -1);
        EXPECT_LE (look.w, ControlLook::kMaxSide);
        EXPECT_LE (look.h, ControlLook::kMaxSide);
        const auto box = DialogBoxPrefs::read (text);
        // The last text sets 20 before it breaks off, so 14 shows that its readable part is not
        // used either; "nan" also ends at the default.
        EXPECT_EQ (box.fontSize, 14);
        // The results of these two calls are dropped: what counts is that they return for every
        // text.
        RemoteDisplayPrefs::read (text);
        gui_prefs::nameList (text, "HIDDENPARAMS");
    }
    // What did not parse gives exactly the defaults.
    const auto broken = ControlLook::read ("not xml at all", "Level", 12.0f);
    EXPECT_FALSE (broken.matched);
    EXPECT_FLOAT_EQ (broken.fontSize, 12.0f);
    // The complete text gives 790, so 100 shows that its first 40 characters yield only the
    // default.
    EXPECT_EQ (DialogBoxPrefs::read (shipped.substring (0, 40)).w, 100);
    // The valid entry "A" is given up too, because a processing instruction followed by text, here
    // a single space, rejects the whole document.
    EXPECT_TRUE (gui_prefs::nameList ("<?xml version=\"1.0\"?><ORU4PREFS><PARAMORDER><PARAM name=\"A\"/><?pi?>"
                                      " </PARAMORDER></ORU4PREFS>", "PARAMORDER").isEmpty());
    // Spaces before the XML declaration do no harm, and the declaration itself is not mistaken for
    // such an instruction.
    EXPECT_EQ (gui_prefs::nameList ("  <?xml version=\"1.0\"?><ORU4PREFS><PARAMORDER><PARAM name=\"A\"/>"
                                    "</PARAMORDER></ORU4PREFS>", "PARAMORDER"), juce::StringArray ({ "A" }));
}
