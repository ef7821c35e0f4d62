/*
 * Checks the backdrop that a panel draws from a section of its preferences. A test hands Design
 * some XML elements; these become the preferences, the panel is built over them, and single pixels
 * of panel.generatedBackground are read at places worked out by hand. The panel reads the
 * preferences while it is constructed, so they have to be in place before it exists. Later tests
 * change the panel's size, the section or the source of the preferences, and check when the
 * picture is made anew or goes away.
 */
#include "ControlFixtures.h"
#include "framework/graph/DiskImage.h"
#include "gui/PanelDesign.h"
#include "support/PresetFakes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

using namespace gui_test;

namespace
{
// A panel of 400 x 300 whose DESIGN section holds the given elements.
struct Design
{
    explicit Design (const juce::String& elements, int w = 400, int h = 300)
        : prefs ("<ORU4PREFS><DESIGN>" + elements + "</DESIGN></ORU4PREFS>"), panel (&main.component, {}, false, false, w, h)
    {
    }

    const juce::Image& image() const { return *panel.generatedBackground; }
    juce::Colour at (int x, int y) const { return image().getPixelAt (x, y); }
    // Above half brightness counts as lit, which leaves out the dim rim that smoothing puts around
    // white shapes on black.
    bool lit (int x, int y) const { return at (x, y).getBrightness() > 0.5f; }

    // The first column of row y, from the left, that is lit; -1 without one.
    int firstLitColumn (int y) const
    {
        for (int x = 0; x < image().getWidth(); ++x)
            if (lit (x, y))
                return x;
        return -1;
    }
    // The first lit column within rows y0..y1.
    int firstLitColumn (int y0, int y1) const
    {
        int best = -1;
        for (int y = y0; y <= y1; ++y)
            if (const int x = firstLitColumn (y); x >= 0 && (best < 0 || x < best))
                best = x;
        return best;
    }

    bool uniform() const
    {
        const auto first = at (0, 0);
        for (int y = 0; y < image().getHeight(); ++y)
            for (int x = 0; x < image().getWidth(); ++x)
                if (at (x, y) != first)
                    return false;
        return true;
    }

    // The order of these members matters: panel takes main.component and reads what prefs has set,
    // so it is built last and destroyed first.
    MainView main;
    ScopedPrefs prefs;
    PluginViewContainer panel;
};

// Opaque black behind the elements, so a lit pixel comes from what a test adds to it.
constexpr const char* kBlack = "<BG colour=\"FF000000\"/>";
} // namespace

TEST (PanelDesign, EmptyBackdropIsAFlatFill)
{
    Design d ("<bg/>");
    ASSERT_NE (d.panel.generatedBackground, nullptr);
    EXPECT_EQ (d.image().getWidth(), 400);
    EXPECT_EQ (d.image().getHeight(), 300);
    EXPECT_EQ (d.at (0, 0), juce::Colour (0xFF8888FF));
    EXPECT_TRUE (d.uniform());

    // The panel paints the design, not its picture.
    EXPECT_EQ (paintOnce (d.panel).getPixelAt (200, 150), juce::Colour (0xFF8888FF));
}

TEST (PanelDesign, ShineAndOutlineOnlyWhenAsked)
{
    const struct
    {
        const char* bg;
        bool flat;
    } rows[] = {
        { "<BG colour=\"FF405080\" gradLight=\"0\" outline=\"0\"/>", true },
        { "<BG colour=\"FF405080\" outline=\"-2\"/>", true },
        { "<BG colour=\"FF405080\" outline=\"3\"/>", false },
        { "<BG colour=\"FF405080\" gradLight=\"0.5\"/>", false },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.bg);
        Design d (r.bg);
        EXPECT_EQ (d.uniform(), r.flat);
    }

    // The outline is drawn at the edge, lighter than the fill inside.
    Design outlined ("<BG colour=\"FF405080\" outline=\"4\"/>");
    // Column 1 lies within the 4 pixels of the outline. The fill's brightness is 0x80 / 255, about
    // 0.5, so the edge must come out above 0.6.
    EXPECT_GT (outlined.at (1, 150).getBrightness(), outlined.at (200, 150).getBrightness() + 0.1f);
    EXPECT_EQ (outlined.at (200, 150), juce::Colour (0xFF405080));
}

// A rounded backdrop fills its inside in its colour and leaves the cut corners to the panel behind.
TEST (PanelDesign, RoundedBackdropFillsAllButItsCorners)
{
    Design d ("<BG colour=\"FF405080\" corner=\"40\" gradLight=\"0\"/>");
    EXPECT_EQ (d.at (200, 150), juce::Colour (0xFF405080));
    // With a radius of 40 the top left arc meets the top edge at column 40, so the full colour is
    // due from here on.
    EXPECT_EQ (d.at (40, 1), juce::Colour (0xFF405080));
    EXPECT_EQ (d.at (1, 150), juce::Colour (0xFF405080));
    for (auto [x, y] : { std::pair { 0, 0 }, { 399, 0 }, { 0, 299 }, { 399, 299 } })
        EXPECT_NE (d.at (x, y), juce::Colour (0xFF405080)) << x << "," << y;
}

TEST (PanelDesign, BoxesFollowEachOther)
{
    const juce::String box = "<BOX xd=\"5\" y=\"0\" w=\"100\" h=\"50\" r1=\"0\" colour=\"FFFF0000\"/>";
    Design d (kBlack + box + box + box);
    const int y = 25;
    // xd counts from the right end of the box before. The first box starts at 10 + 5 = 15, the
    // second at 115 + 5 = 120, the third at 220 + 5 = 225. These are their first and last columns;
    // the next loop takes the neighbours just outside.
    for (int x : { 15, 114, 120, 219, 225, 324 })
        EXPECT_EQ (d.at (x, y), juce::Colour (0xFFFF0000)) << x;
    for (int x : { 14, 115, 119, 220, 224, 325 })
        EXPECT_EQ (d.at (x, y), juce::Colour (0xFF000000)) << x;

    // yd stacks them; alpha replaces the colour's own; bright shades from top to bottom.
    Design stacked (juce::String (kBlack) + "<BOX x=\"10\" y=\"10\" w=\"50\" h=\"40\" r1=\"0\"/>"
                    + "<BOX x=\"10\" yd=\"10\" w=\"50\" h=\"100\" r1=\"0\" colour=\"00FFFFFF\" alpha=\"1\" bright=\"1\"/>");
    // The first box ends at row 10 + 40 = 50, so a yd of 10 puts the second at rows 60 to 159. Row
    // 59 is still gap; rows 61 and 158 are just inside its two ends.
    EXPECT_EQ (stacked.at (30, 59), juce::Colour (0xFF000000));
    EXPECT_TRUE (stacked.lit (30, 61));
    EXPECT_GT (stacked.at (30, 61).getBrightness(), stacked.at (30, 158).getBrightness() + 0.3f);
}

TEST (PanelDesign, SkirtDotsFromFirstToLast)
{
    Design d (juce::String (kBlack)
              + "<SKIRT x=\"100\" y=\"100\" w=\"100\" h=\"100\" dotSz=\"6\" first=\"3\" last=\"7\" colour=\"FFFFFFFF\"/>");
    // Dot i sits 44 pixels from the centre (150, 150), at its angle clockwise from 12 o'clock.
    int drawn = 0;
    for (int i = 0; i <= 10; ++i)
    {
        // The angle comes from panel_design itself, so this loop checks which dots are drawn and
        // how far out. Dot 5 below, at the fixed point (150, 150 - 44), ties the scale to 12
        // o'clock.
        const float a = panel_design::skirtDotAngle (i);
        const int x = (int) std::lround (150.0f + 44.0f * std::sin (a)), y = (int) std::lround (150.0f - 44.0f * std::cos (a));
        EXPECT_EQ (d.lit (x, y), i >= 3 && i <= 7) << "dot " << i;
        drawn += d.lit (x, y) ? 1 : 0;
    }
    EXPECT_EQ (drawn, 5);
    EXPECT_TRUE (d.lit (150, 106)) << "dot 5 straight above the centre";
    EXPECT_FALSE (d.lit (140, 110)) << "nothing joins the dots";

    // A joining curve runs between the dots; radii below 0 draw none.
    auto arcCovered = [] (const Design& s) {
        // Counts touched pixels in a short piece of column 160, to the right of dot 5. At radius
        // 44 the curve crosses it near row 107; ten rows leave room for another radius, and the
        // low threshold accepts a thin line.
        int lit = 0;
        for (int y = 103; y <= 112; ++y)
            lit += s.at (160, y).getBrightness() > 0.1f ? 1 : 0;
        return lit;
    };
    Design joined (juce::String (kBlack)
                   + "<SKIRT x=\"100\" y=\"100\" w=\"100\" h=\"100\" first=\"3\" last=\"7\" join=\"1\" colour=\"FFFFFFFF\"/>");
    EXPECT_GT (arcCovered (joined), 0);
    Design tooSmall (juce::String (kBlack) + "<SKIRT x=\"100\" y=\"100\" w=\"4\" h=\"4\" join=\"1\"/>");
    EXPECT_FALSE (tooSmall.lit (102, 90));
}

TEST (PanelDesign, LabelAndLogoAlignment)
{
    // LABEL takes a number for align and centres without one, so its text starts left of column
    // 200. LOGO without align starts near the left edge, moved on by x, while align="Left" puts it
    // near the right one.
    const struct
    {
        const char* element;
        int minX, maxX; // where the text starts
    } rows[] = {
        { "<LABEL text=\"WWW\" x=\"0\" y=\"0\" w=\"400\" h=\"40\" fontSz=\"20\" align=\"0\" colour=\"FFFFFFFF\"/>", 0, 10 },
        { "<LABEL text=\"WWW\" x=\"0\" y=\"0\" w=\"400\" h=\"40\" fontSz=\"20\" colour=\"FFFFFFFF\"/>", 150, 199 },
        { "<LABEL text=\"WWW\" x=\"0\" y=\"0\" w=\"400\" h=\"40\" fontSz=\"20\" align=\"2\" colour=\"FFFFFFFF\"/>", 300, 399 },
        { "<LOGO text=\"WWW\" y=\"0\" h=\"40\" fontSz=\"20\" colour=\"FFFFFFFF\"/>", 10, 20 },
        { "<LOGO text=\"WWW\" y=\"0\" h=\"40\" fontSz=\"20\" align=\"Left\" colour=\"FFFFFFFF\"/>", 300, 390 },
        { "<LOGO text=\"WWW\" x=\"30\" y=\"0\" h=\"40\" fontSz=\"20\" colour=\"FFFFFFFF\"/>", 40, 50 },
    };
    for (const auto& r : rows)
    {
        SCOPED_TRACE (r.element);
        Design d (kBlack + juce::String (r.element));
        // The -1 of an element that draws nothing fails the lower bound, since no minX is below 0.
        const int x = d.firstLitColumn (0, 39);
        EXPECT_GE (x, r.minX);
        EXPECT_LE (x, r.maxX);
    }
}

TEST (PanelDesign, ImageKeptUntilGeneratedAgain)
{
    Design d ("<BG/>");
    d.panel.setSize (200, 100);
    EXPECT_EQ (d.image().getWidth(), 400) << "resizing keeps the image";
    // generateBg draws at the panel's present size, so a resize shows in the picture only after
    // this call.
    d.panel.generateBg ("DESIGN");
    EXPECT_EQ (d.image().getWidth(), 200);
    EXPECT_EQ (d.image().getHeight(), 100);

    // A missing section drops the picture made before instead of keeping it.
    d.panel.generateBg ("PPDESIGN");
    EXPECT_EQ (d.panel.generatedBackground, nullptr) << "no such section";
    d.panel.setSize (0, 100);
    d.panel.generateBg ("DESIGN");
    EXPECT_EQ (d.panel.generatedBackground, nullptr) << "nothing to draw at width 0";

    // The preset page reads its own section; the panel's picture shows without one.
    ScopedPrefs pp ("<ORU4PREFS><PPDESIGN><BG colour=\"FF102030\"/></PPDESIGN></ORU4PREFS>");
    // The third argument picks PPDESIGN over DESIGN. pp holds just the former, so this page gets a
    // picture and plain, which asks for DESIGN, gets none.
    PluginViewContainer page (&d.main.component, {}, true, false, 50, 40);
    ASSERT_NE (page.generatedBackground, nullptr);
    EXPECT_EQ (page.generatedBackground->getPixelAt (10, 10), juce::Colour (0xFF102030));
    PluginViewContainer plain (&d.main.component, {}, false, false, 50, 40);
    EXPECT_EQ (plain.generatedBackground, nullptr);
}

TEST (PanelDesign, PreferencesReReadFromThePackedFile)
{
    TempFolder folder;
    const std::string text = "<ORU4PREFS><DESIGN><BG colour=\"FF00FF00\"/></DESIGN></ORU4PREFS>";
    const auto pack = folder.dir.getChildFile ("pack.bin");
    ASSERT_TRUE (pack.replaceWithData (text.data(), text.size()));

    std::string error;
    auto* store = DiskImageStore::instance (error);
    ASSERT_NE (store, nullptr);
    DiskImage image;
    image.imageFile = std::fopen (pack.getFullPathName().toRawUTF8(), "rb");
    ASSERT_NE (image.imageFile, nullptr);
    image.isOpen = true;
    image.fileOffsets["gui/prefs.xml"] = 0;
    image.fileLengths["gui/prefs.xml"] = (int32_t) text.size();
    // The store keeps a bare pointer to an image on this stack frame. The assertions that can
    // leave the test stand before this line, so none of them can skip the erase below.
    store->images.push_back (&image);

    const auto savedPath = prefsPath;
    prefsPath = "gui/prefs.xml";
    {
        // The red backdrop given here must lose: with prefsPath set, the panel reads the packed
        // file as it is built, and prefsFile is replaced too.
        Design d ("<BG colour=\"FFFF0000\"/>", 20, 20);
        EXPECT_EQ (d.at (5, 5), juce::Colour (0xFF00FF00)) << "the packed file's design";
        EXPECT_EQ (prefsFile, juce::String (text));
    }
    prefsPath = savedPath;
    store->images.erase (std::find (store->images.begin(), store->images.end(), &image));
    std::fclose (image.imageFile);
    image.imageFile = nullptr;
}

TEST (PanelDesign, ExtremeValuesDrawSomethingBounded)
{
    // Each value goes into every attribute of all five elements at once: the limits of a 32-bit
    // int, non-finite numbers, plain letters and an empty value among them. The test asks for a
    // picture of the panel's width, not for any particular content.
    const char* values[] = { "0", "-5", "100000", "2147483647", "-2147483648", "nan", "inf", "-inf", "zz", "" };
    const char* elements[] = { "BG", "BOX", "LABEL", "SKIRT", "LOGO" };
    const char* attributes[] = { "x", "y", "w", "h", "xd", "yd", "colour", "corner", "alpha", "gradLight", "gradDark",
                                 "outline", "bright", "r1", "fontSz", "dotSz", "first", "last", "join", "align",
                                 "xMargin", "tcol", "title", "text" };
    for (auto* v : values)
    {
        juce::String elementsText;
        for (auto* e : elements)
        {
            elementsText << "<" << e;
            for (auto* a : attributes)
                elementsText << " " << a << "=\"" << v << "\"";
            elementsText << "/>";
        }
        SCOPED_TRACE (v);
        Design d (elementsText, 120, 80);
        ASSERT_NE (d.panel.generatedBackground, nullptr);
        EXPECT_EQ (d.image().getWidth(), 120);
    }

    // A panel wider than any background gets one of the largest size.
    const auto wide = panel_design::render (juce::XmlElement ("DESIGN"), 9000, 4);
    EXPECT_EQ (wide.getWidth(), panel_design::kMaxSide);
    // Height 0 gives an invalid image, not one raised to a single row.
    EXPECT_FALSE (panel_design::render (juce::XmlElement ("DESIGN"), 10, 0).isValid());
}
